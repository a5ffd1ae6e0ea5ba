// A child that records an H.264 file's access units into a Matroska file,
// one every 33 ms over and over, saying "written N" after each, until the
// recorder test kills it; not a test of its own.
//
//     videorecchild <stream.h264> <out.mkv>

#include "video/AnnexB.h"
#include "video/codec/Recorder.h"

#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    video::AccessUnitSplitter splitter;
    QList<QByteArray> units = splitter.feed(in.readAll());
    units << splitter.finish();
    video::Recorder recorder;
    if (!recorder.start(QString::fromLocal8Bit(argv[2])))
        return 1;
    constexpr qint64 kFrameUs = 33333;
    for (qint64 n = 0;; ++n) {
        video::AccessUnit unit;
        unit.bytes = units.at(n % units.size());
        unit.key = video::isKeyUnit(unit.bytes);
        unit.arrivalUs = n * kFrameUs;
        if (!recorder.add(unit))
            return 1;
        std::printf("written %lld\n", static_cast<long long>(recorder.units()));
        std::fflush(stdout);
        QThread::msleep(33);
    }
}
