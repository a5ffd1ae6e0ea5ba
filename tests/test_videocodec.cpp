// The drone's video without a window: the byte stream cut into pictures
// and datagrams, the decoder fed datagram by datagram, the recorder's
// Matroska files as ffprobe reads them (a finished one, one whose writer
// was killed, one on a full disk), and the receiver on a real UDP port.
//
// The stream is made by ffmpeg (tests/support/VideoStream).

#include "VideoStream.h"

#include "video/AnnexB.h"
#include "video/codec/Decoder.h"
#include "video/codec/Recorder.h"
#include "video/codec/StreamReceiver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#ifdef Q_OS_LINUX
#include <csignal>
#endif

using videostream::stream;

namespace {

constexpr int kFrames = 60;
constexpr int kKeyInterval = 30;
constexpr qint64 kFrameUs = 33333;   // 30 pictures a second
// A port of the tests' own: nothing else here listens on it.
constexpr quint16 kTestPort = 41111;

// What a decoder handed out.
struct Decoded {
    QList<QImage> pictures;
    QList<bool> damagedFlags;
    QList<video::AccessUnit> units;
};

// Feeds the units, each cut into datagrams as the drone sends them, leaving
// out the datagrams `lost` names (unit index, datagram index).
Decoded decode(const QList<QByteArray> &units, QSet<QPair<int, int>> lost = {},
               video::Decoder **keep = nullptr)
{
    Decoded out;
    auto *decoder = new video::Decoder([&out](const video::AccessUnit &u) { out.units << u; },
                                       [&out](const QImage &p, bool damaged) {
                                           out.pictures << p;
                                           out.damagedFlags << damaged;
                                       });
    for (int u = 0; u < units.size(); ++u) {
        const QList<QByteArray> datagrams = video::datagrams(units[u]);
        for (int d = 0; d < datagrams.size(); ++d)
            if (!lost.contains({u, d}))
                decoder->feed(datagrams[d].constData(), datagrams[d].size());
    }
    if (keep)
        *keep = decoder;
    else
        delete decoder;
    return out;
}

// Whether a picture shows something: its pixels differ.
bool notUniform(const QImage &image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

class TestVideoCodec : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!videostream::toolsFound())
            QFAIL("ffmpeg and ffprobe must be installed (scripts/install-deps.sh)");
        QVERIFY2(!stream(kFrames, kKeyInterval).bytes.isEmpty(), qPrintable(stream(kFrames, kKeyInterval).error));
    }

    // ---- the byte stream ---------------------------------------------

    void splitsIntoPictures_data()
    {
        QTest::addColumn<int>("piece");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("odd pieces") << 7;
        QTest::newRow("datagrams") << video::kDatagramBytes;
        QTest::newRow("whole") << int(stream().bytes.size());
    }
    void splitsIntoPictures()
    {
        QFETCH(int, piece);
        const QByteArray &bytes = stream().bytes;
        video::AccessUnitSplitter splitter;
        QList<QByteArray> units;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            units << splitter.feed(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(piece, bytes.size() - at)));
        // The last picture is known whole only at the stream's end.
        QCOMPARE(units.size(), kFrames - 1);
        units << splitter.finish();
        QCOMPARE(units.join(), bytes);
        QList<int> keys;
        for (int i = 0; i < units.size(); ++i)
            if (video::isKeyUnit(units[i]))
                keys << i;
        QCOMPARE(keys, (QList<int>{0, kKeyInterval}));
        QVERIFY(video::nalTypes(units[0]).startsWith(video::kNalSps) || video::nalTypes(units[0]).contains(video::kNalSps));
    }

    void cutsIntoDatagrams()
    {
        const QByteArray &unit = stream().units.first();
        QVERIFY(unit.size() > 2 * video::kDatagramBytes);
        const QList<QByteArray> datagrams = video::datagrams(unit);
        QCOMPARE(datagrams.size(), (unit.size() + video::kDatagramBytes - 1) / video::kDatagramBytes);
        for (int i = 0; i + 1 < datagrams.size(); ++i)
            QCOMPARE(datagrams[i].size(), video::kDatagramBytes);
        QCOMPARE(datagrams.join(), unit);
    }

    // ---- the decoder -------------------------------------------------

    void decodesEveryPicture()
    {
        const Decoded out = decode(stream().units);
        // Every unit reached the parser's end but the last, which waits for
        // the next one to begin.
        QCOMPARE(out.units.size(), kFrames - 1);
        QCOMPARE(out.pictures.size(), kFrames - 1);
        for (const QImage &picture : out.pictures)
            QCOMPARE(picture.size(), QSize(960, 720));
        QVERIFY(notUniform(out.pictures.first()));
        QVERIFY(!out.damagedFlags.contains(true));
        for (int i = 0; i < out.units.size(); ++i)
            QCOMPARE(out.units[i].bytes, stream().units[i]);
        QCOMPARE(out.units[0].key, true);
        QCOMPARE(out.units[1].key, false);
        QCOMPARE(out.units[0].width, 960);
        QCOMPARE(out.units[0].height, 720);
    }

    // Joining a stream after its key frame: nothing is shown until the
    // next one, which is the first picture shown.
    void showsNothingBeforeTheKeyFrame()
    {
        const QList<QByteArray> units = stream().units.mid(1);
        video::Decoder *decoder = nullptr;
        const Decoded out = decode(units.first(kKeyInterval - 1), {}, &decoder);
        QCOMPARE(out.pictures.size(), 0);
        QVERIFY(!decoder->seenKeyFrame());
        delete decoder;
        const Decoded all = decode(units);
        // Units kKeyInterval-1 .. end-1 of this list, the last one waiting.
        QCOMPARE(all.pictures.size(), units.size() - (kKeyInterval - 1) - 1);
    }

    void goesOnAfterALostDatagram_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("datagram");
        QTest::addColumn<bool>("damages");
        QTest::newRow("inside a picture") << 10 << 1 << true;
        QTest::newRow("inside the key frame") << kKeyInterval << 2 << true;
        // Its start code and header are gone: the rest is taken as the end
        // of the picture before, and the picture is missing, unnoticed.
        QTest::newRow("a picture's first") << 12 << 0 << false;
    }
    void goesOnAfterALostDatagram()
    {
        QFETCH(int, unit);
        QFETCH(int, datagram);
        QFETCH(bool, damages);
        QVERIFY(video::datagrams(stream().units[unit]).size() > datagram + 1);
        video::Decoder *decoder = nullptr;
        const Decoded out = decode(stream().units, {{unit, datagram}}, &decoder);
        if (damages) {
            QVERIFY2(decoder->damaged() > 0, "the loss went unnoticed");
            QCOMPARE(out.damagedFlags.indexOf(true), unit);
            QCOMPARE(out.pictures.size(), kFrames - 1);
        } else {
            // This FFmpeg fills the gap in the pictures' numbers quietly.
            QVERIFY(out.pictures.size() >= kFrames - 2);
        }
        // The decoder goes on: the pictures after the loss are decoded.
        QCOMPARE(out.pictures.last().size(), QSize(960, 720));
        delete decoder;
    }

    // ---- the recorder ------------------------------------------------

    void recordsTheStreamAsItCame_data()
    {
        QTest::addColumn<int>("startAt");
        QTest::addColumn<int>("firstWritten");
        QTest::newRow("from the key frame") << 0 << 0;
        QTest::newRow("joined late: waits for the next key frame") << 3 << kKeyInterval;
    }
    void recordsTheStreamAsItCame()
    {
        QFETCH(int, startAt);
        QFETCH(int, firstWritten);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("flight.mkv"));
        video::Recorder recorder;
        QVERIFY2(recorder.start(path), qPrintable(recorder.error()));
        const QList<video::AccessUnit> units = decode(stream().units).units;
        for (int i = startAt; i < units.size(); ++i)
            QVERIFY2(recorder.add(units[i], (1000 + i) * kFrameUs), qPrintable(recorder.error()));
        const qint64 written = units.size() - firstWritten;
        QCOMPARE(recorder.units(), written);
        recorder.stop();

        const videostream::Probe probe = videostream::probe(path);
        QVERIFY2(probe.read, qPrintable(probe.output));
        QCOMPARE(probe.codec, QStringLiteral("h264"));
        QCOMPARE(probe.width, 960);
        QCOMPARE(probe.height, 720);
        QCOMPARE(probe.frames, written);
        const double expected = written * kFrameUs / 1e6;
        QVERIFY2(qAbs(probe.durationS - expected) <= 0.1 * expected,
                 qPrintable(QStringLiteral("%1 s, expected %2 s").arg(probe.durationS).arg(expected)));
    }

    void stopsBeforeAKeyFrameLeaveNoFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.mkv"));
        video::Recorder recorder;
        QVERIFY(recorder.start(path));
        const QList<video::AccessUnit> units = decode(stream().units).units;
        QVERIFY(recorder.add(units[1], 0));
        recorder.stop();
        QCOMPARE(recorder.units(), 0);
        QVERIFY(!QFile::exists(path));
    }

#ifdef Q_OS_LINUX
    void aWriteErrorEndsTheRecording()
    {
        video::Recorder recorder;
        QVERIFY2(recorder.start(QStringLiteral("/dev/full")), qPrintable(recorder.error()));
        const QList<video::AccessUnit> units = decode(stream().units).units;
        bool failed = false;
        for (const video::AccessUnit &unit : units)
            if (!recorder.add(unit, 0)) {
                failed = true;
                break;
            }
        QVERIFY(failed);
        QVERIFY(!recorder.isRecording());
        QVERIFY2(recorder.error().contains(QStringLiteral("write")), qPrintable(recorder.error()));
    }

    void aKilledRecorderLeavesAPlayableFile()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("stream.h264"));
        const QString path = dir.filePath(QStringLiteral("killed.mkv"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stream().bytes);
        file.close();
        QProcess child;
        child.start(QStringLiteral(VIDEORECCHILD_BINARY), {input, path});
        QVERIFY(child.waitForStarted());
        // Killed mid-file, well past the first cluster.
        QByteArray out;
        QDeadlineTimer deadline(30000);
        while (!out.contains("written 45\n") && !deadline.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        QVERIFY2(out.contains("written 45\n"), out.right(200).constData());
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        out += child.readAllStandardOutput();
        const qint64 written = out.trimmed().split('\n').last().split(' ').last().toLongLong();

        const videostream::Probe probe = videostream::probe(path);
        QVERIFY2(probe.read, qPrintable(probe.output));
        QCOMPARE(probe.width, 960);
        QCOMPARE(probe.frames, written);
    }
#endif

    // ---- the receiver on a real port ---------------------------------

    void receivesAndDropsLatePictures()
    {
        video::StreamReceiver receiver;
        QSignalSpy receiving(&receiver, &video::StreamReceiver::receiving);
        QSignalSpy ready(&receiver, &video::StreamReceiver::pictureReady);
        receiver.start(kTestPort);
        QTRY_COMPARE_WITH_TIMEOUT(receiving.size(), 1, 10000);
        QUdpSocket sender;
        for (const QByteArray &unit : stream().units)
            for (const QByteArray &datagram : video::datagrams(unit))
                sender.writeDatagram(datagram, QHostAddress::LocalHost, kTestPort);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.stats().pictures, qint64(kFrames - 1), 20000);
        // Nobody took a picture: it was announced once, and the newest
        // replaced the others instead of queueing behind them.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(receiver.stats().bytes, stream().bytes.size());
        const video::Picture newest = receiver.takePicture();
        QCOMPARE(newest.image.size(), QSize(960, 720));
        QVERIFY(receiver.takePicture().image.isNull());
        const QImage last = decode(stream().units).pictures.last();
        QCOMPARE(newest.image, last);
        // Taken, the next picture is announced again.
        for (const QByteArray &datagram : video::datagrams(stream().units.first()))
            sender.writeDatagram(datagram, QHostAddress::LocalHost, kTestPort);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 10000);
    }

    void saysWhenThePortIsTaken()
    {
        // Even a holder that allows sharing keeps the receiver out: the
        // datagrams would otherwise be split between the two.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, kTestPort,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        video::StreamReceiver receiver;
        QSignalSpy failed(&receiver, &video::StreamReceiver::bindFailed);
        receiver.start(kTestPort);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        receiver.stop();
        holder.close();
        QSignalSpy receiving(&receiver, &video::StreamReceiver::receiving);
        receiver.start(kTestPort);
        QTRY_COMPARE_WITH_TIMEOUT(receiving.size(), 1, 10000);
        // Stopped, it frees the port at once.
        receiver.stop();
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, kTestPort));
    }

    void recordsFromTheReceiver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("received.mkv"));
        video::StreamReceiver receiver;
        QSignalSpy receiving(&receiver, &video::StreamReceiver::receiving);
        QSignalSpy stopped(&receiver, &video::StreamReceiver::recordingStopped);
        receiver.start(kTestPort);
        QTRY_COMPARE_WITH_TIMEOUT(receiving.size(), 1, 10000);
        receiver.startRecording(path);
        QUdpSocket sender;
        for (const QByteArray &unit : stream().units) {
            for (const QByteArray &datagram : video::datagrams(unit))
                sender.writeDatagram(datagram, QHostAddress::LocalHost, kTestPort);
            QTest::qWait(5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(receiver.stats().pictures, qint64(kFrames - 1), 20000);
        // Stopping the reception ends the file properly.
        receiver.stop();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 10000);
        QCOMPARE(stopped.first().at(0).toString(), path);
        QCOMPARE(stopped.first().at(1).toLongLong(), qint64(kFrames - 1));
        QVERIFY(stopped.first().at(2).toString().isEmpty());
        const videostream::Probe probe = videostream::probe(path);
        QVERIFY2(probe.read, qPrintable(probe.output));
        QCOMPARE(probe.frames, qint64(kFrames - 1));
    }
};

QTEST_GUILESS_MAIN(TestVideoCodec)
#include "test_videocodec.moc"
