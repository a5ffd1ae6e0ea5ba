// The drone's video without a window: the byte stream cut into pictures,
// and into datagrams as the drone and the simulator send it; the pictures
// put back together from the datagrams, each at its last datagram, with
// datagrams lost; the decoder fed whole pictures; the recorder's Matroska
// files as ffprobe reads them (a finished one, one whose writer was
// killed, one on a full disk, one whose index cannot be written); and the
// receiver on a real UDP port, with a decoder slowed on purpose.
//
// The stream is made by ffmpeg (tests/support/VideoStream).

#include "VideoStream.h"

#include "video/AnnexB.h"
#include "video/PictureAssembler.h"
#include "video/codec/Decoder.h"
#include "video/codec/Recorder.h"
#include "video/codec/StreamReceiver.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using videostream::stream;

namespace {

constexpr int kFrames = 60;
constexpr int kKeyInterval = 30;
constexpr qint64 kFrameUs = 33333;   // 30 pictures a second
// A port of the tests' own: nothing else here listens on it.
constexpr quint16 kTestPort = 41111;

// One datagram as the simulator sends it: the unit it belongs to and its
// place among the unit's datagrams.
struct Datagram {
    int unit = 0;
    int index = 0;
    QByteArray bytes;
};

QList<Datagram> packetize(const QList<QByteArray> &units)
{
    QList<Datagram> all;
    for (int u = 0; u < units.size(); ++u) {
        const QList<QByteArray> pieces = video::datagrams(units[u]);
        for (int d = 0; d < pieces.size(); ++d)
            all << Datagram{u, d, pieces[d]};
    }
    return all;
}

// The index (in packetize()'s list) of a unit's last datagram.
int lastDatagram(const QList<Datagram> &datagrams, int unit)
{
    int last = -1;
    for (int i = 0; i < datagrams.size(); ++i)
        if (datagrams[i].unit == unit)
            last = i;
    return last;
}

// What the assembler and the decoder made of a run of datagrams.
struct Received {
    QList<video::AccessUnit> units;
    QList<int> completedBy;   // for each unit, the datagram whose arrival gave it
    QList<QImage> pictures;
    QList<bool> damagedFlags;
    qint64 discarded = 0;
    qint64 damaged = 0;       // by the decoder's count
    bool seenKeyFrame = false;
};

// Feeds the datagrams in order, datagram i arriving at time i, leaving out
// those `lost` names (unit, index among its datagrams; -1 its last), and
// decodes each picture as it comes.
Received receive(const QList<Datagram> &datagrams, const QSet<QPair<int, int>> &lost = {})
{
    Received out;
    video::PictureAssembler assembler;
    video::Decoder decoder;
    for (int i = 0; i < datagrams.size(); ++i) {
        const Datagram &d = datagrams[i];
        const bool last = i + 1 == datagrams.size() || datagrams[i + 1].unit != d.unit;
        if (lost.contains({d.unit, d.index}) || (last && lost.contains({d.unit, -1})))
            continue;
        for (const video::AccessUnit &unit : assembler.feed(d.bytes, i)) {
            out.units << unit;
            out.completedBy << i;
            if (decoder.decode(unit)) {
                out.pictures << decoder.picture();
                out.damagedFlags << decoder.newestDamaged();
            }
        }
    }
    out.discarded = assembler.discarded();
    out.damaged = decoder.damaged();
    out.seenKeyFrame = decoder.seenKeyFrame();
    return out;
}

Received receive(const QList<QByteArray> &units)
{
    return receive(packetize(units));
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

// The unit padded with a filler NAL unit (as a constant-rate encoder adds)
// to an exact multiple of a datagram's size.
QByteArray paddedToDatagrams(const QByteArray &unit)
{
    qsizetype pad = (video::kDatagramBytes - unit.size() % video::kDatagramBytes) % video::kDatagramBytes;
    if (pad < 5)
        pad += video::kDatagramBytes;   // a start code, the header and the closing bit
    return unit + QByteArray("\0\0\1\x0c", 4) + QByteArray(pad - 5, '\xff') + QByteArray("\x80", 1);
}

// The units as the recorder gets them, stamped one picture apart from
// `firstUs` on.
QList<video::AccessUnit> stamped(qint64 firstUs)
{
    QList<video::AccessUnit> units = receive(stream().units).units;
    for (int i = 0; i < units.size(); ++i)
        units[i].arrivalUs = firstUs + i * kFrameUs;
    return units;
}

void send(QUdpSocket &socket, const QList<QByteArray> &datagrams)
{
    for (const QByteArray &datagram : datagrams)
        socket.writeDatagram(datagram, QHostAddress::LocalHost, kTestPort);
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

    // As the drone sends them: the parameter sets each alone in a short
    // datagram, then the picture in full datagrams and a shorter last one.
    void cutsIntoDatagrams_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("parameterSets");
        QTest::newRow("key picture") << kKeyInterval << 2;
        QTest::newRow("other picture") << kKeyInterval + 1 << 0;
    }
    void cutsIntoDatagrams()
    {
        QFETCH(int, unit);
        QFETCH(int, parameterSets);
        const QByteArray &bytes = stream().units[unit];
        const QList<QByteArray> datagrams = video::datagrams(bytes);
        QCOMPARE(datagrams.join(), bytes);
        QVERIFY(datagrams.size() > parameterSets + 2);
        for (int i = 0; i < parameterSets; ++i) {
            QCOMPARE(video::nalTypes(datagrams[i]), QList<int>{i == 0 ? video::kNalSps : video::kNalPps});
            QVERIFY(datagrams[i].size() < video::kDatagramBytes);
        }
        for (int i = parameterSets; i + 1 < datagrams.size(); ++i)
            QCOMPARE(datagrams[i].size(), video::kDatagramBytes);
        QVERIFY(datagrams.last().size() < video::kDatagramBytes);
    }

    // ---- pictures put together ---------------------------------------

    void picturesComeOutAtTheirLastDatagram()
    {
        const QList<Datagram> datagrams = packetize(stream().units);
        const Received out = receive(datagrams);
        QCOMPARE(out.units.size(), kFrames);
        for (int u = 0; u < kFrames; ++u) {
            QCOMPARE(out.units[u].bytes, stream().units[u]);
            // Out with its own last datagram, stamped with its arrival: the
            // next picture's first datagram is not waited for.
            QCOMPARE(out.completedBy[u], lastDatagram(datagrams, u));
            QCOMPARE(out.units[u].arrivalUs, qint64(lastDatagram(datagrams, u)));
            QCOMPARE(out.units[u].key, u % kKeyInterval == 0);
        }
        QCOMPARE(out.pictures.size(), kFrames);
        for (const QImage &picture : out.pictures)
            QCOMPARE(picture.size(), QSize(960, 720));
        QVERIFY(notUniform(out.pictures.first()));
        QVERIFY(!out.damagedFlags.contains(true));
        QCOMPARE(out.discarded, 0);

        // Held back at the end of a picture, the next picture's first
        // datagram is not needed for this one to show.
        const Received held = receive(datagrams.first(lastDatagram(datagrams, 4) + 1));
        QCOMPARE(held.pictures.size(), 5);
        QCOMPARE(held.pictures.last(), out.pictures[4]);
    }

    void aLostDatagramCostsOnePicture_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("datagram");         // among the unit's; -1 its last
        QTest::addColumn<int>("units");            // put together
        QTest::addColumn<int>("discarded");
        QTest::addColumn<int>("damagedPicture");   // -1: none
        QTest::newRow("in a picture's middle") << 10 << 1 << kFrames << 0 << 10;
        QTest::newRow("in the key picture's middle") << kKeyInterval << 3 << kFrames << 0 << kKeyInterval;
        // It ends where the next one begins.
        QTest::newRow("a picture's last") << 14 << -1 << kFrames << 0 << 14;
        // The rest cannot be decoded without its start code and header:
        // thrown away up to its last datagram.
        QTest::newRow("a picture's first") << 12 << 0 << kFrames - 1 << 1 << -1;
        // The decoder still has it from the first key picture.
        QTest::newRow("a parameter set") << kKeyInterval << 0 << kFrames << 0 << -1;
    }
    void aLostDatagramCostsOnePicture()
    {
        QFETCH(int, unit);
        QFETCH(int, datagram);
        QFETCH(int, units);
        QFETCH(int, discarded);
        QFETCH(int, damagedPicture);
        QVERIFY(video::datagrams(stream().units[unit]).size() > datagram + 2);
        const Received out = receive(packetize(stream().units), {{unit, datagram}});
        QCOMPARE(out.units.size(), units);
        QCOMPARE(out.discarded, discarded);
        QCOMPARE(out.pictures.size(), units);
        QCOMPARE(out.damagedFlags.indexOf(true), damagedPicture);
        QCOMPARE(out.damagedFlags.count(true), damagedPicture < 0 ? 0 : 1);
        // The pictures after the loss come out whole.
        for (int u = unit + 1; u < kFrames; ++u)
            QCOMPARE(out.units[u - (kFrames - units)].bytes, stream().units[u]);
    }

    void anExactMultipleEndsWhereTheNextBegins()
    {
        constexpr int kPadded = 5;
        QList<QByteArray> units = stream().units;
        units[kPadded] = paddedToDatagrams(units[kPadded]);
        QCOMPARE(units[kPadded].size() % video::kDatagramBytes, 0);
        const QList<Datagram> datagrams = packetize(units);
        const Received out = receive(datagrams);
        QCOMPARE(out.units.size(), kFrames);
        QCOMPARE(out.units[kPadded].bytes, units[kPadded]);
        // Known whole once the next picture begins, and stamped with its own
        // last datagram's arrival.
        QCOMPARE(out.completedBy[kPadded], lastDatagram(datagrams, kPadded) + 1);
        QCOMPARE(out.units[kPadded].arrivalUs, qint64(lastDatagram(datagrams, kPadded)));
        QCOMPARE(out.pictures.size(), kFrames);
        QVERIFY(!out.damagedFlags.contains(true));
        QCOMPARE(out.pictures[kPadded], receive(stream().units).pictures[kPadded]);
    }

    // Joining a stream: the parameter sets' short datagrams wait for their
    // key picture and go out at its front; nothing is shown before it.
    void joinsAtAKeyPicture_data()
    {
        QTest::addColumn<int>("startAt");
        QTest::newRow("at the key picture") << kKeyInterval;
        QTest::newRow("after the one before") << 1;
    }
    void joinsAtAKeyPicture()
    {
        QFETCH(int, startAt);
        const Received out = receive(stream().units.mid(startAt));
        QCOMPARE(out.units.size(), kFrames - startAt);
        const video::AccessUnit &key = out.units[kKeyInterval - startAt];
        QCOMPARE(key.bytes, stream().units[kKeyInterval]);
        QVERIFY(key.key);
        QCOMPARE(video::nalTypes(key.bytes).first(2), (QList<int>{video::kNalSps, video::kNalPps}));
        QCOMPARE(out.pictures.size(), kFrames - kKeyInterval);
        QVERIFY(!out.damagedFlags.contains(true));
        QCOMPARE(out.pictures.first(), receive(stream().units).pictures[kKeyInterval]);
    }

    // ---- the decoder -------------------------------------------------

    void convertsToTheSizeShown_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("size");
        QTest::newRow("its own") << QSize() << QSize(960, 720);
        QTest::newRow("smaller") << QSize(480, 360) << QSize(480, 360);
        QTest::newRow("wide") << QSize(800, 400) << QSize(533, 400);
        QTest::newRow("full screen") << QSize(1920, 1080) << QSize(1440, 1080);
    }
    void convertsToTheSizeShown()
    {
        QFETCH(QSize, box);
        QFETCH(QSize, size);
        video::Decoder decoder;
        QVERIFY(decoder.picture().isNull());
        QVERIFY(decoder.decode(receive(stream().units.first(1)).units.first()));
        const QImage picture = decoder.picture(box);
        QCOMPARE(picture.size(), size);
        QVERIFY(notUniform(picture));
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
        const QList<video::AccessUnit> units = stamped(1000 * kFrameUs);
        for (int i = startAt; i < units.size(); ++i)
            QVERIFY2(recorder.add(units[i]), qPrintable(recorder.error()));
        const qint64 written = units.size() - firstWritten;
        QCOMPARE(recorder.units(), written);
        QVERIFY2(recorder.stop(), qPrintable(recorder.error()));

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
        QVERIFY(recorder.add(stamped(0)[1]));
        QVERIFY(recorder.stop());
        QCOMPARE(recorder.units(), 0);
        QVERIFY(!QFile::exists(path));
    }

#ifdef Q_OS_LINUX
    void aWriteErrorEndsTheRecording()
    {
        video::Recorder recorder;
        QVERIFY2(recorder.start(QStringLiteral("/dev/full")), qPrintable(recorder.error()));
        bool failed = false;
        for (const video::AccessUnit &unit : stamped(0))
            if (!recorder.add(unit)) {
                failed = true;
                break;
            }
        QVERIFY(failed);
        QVERIFY(!recorder.isRecording());
        QVERIFY2(recorder.error().contains(QStringLiteral("write")), qPrintable(recorder.error()));
    }

    // Every unit is in the file, but its end (the index, the length)
    // cannot be written: the recording failed, and says so.
    void anIndexThatCannotBeWrittenFailsTheRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no-index.mkv"));
        video::Recorder recorder;
        QVERIFY(recorder.start(path));
        for (const video::AccessUnit &unit : stamped(0))
            QVERIFY2(recorder.add(unit), qPrintable(recorder.error()));
        // Not a byte more may be written to any file, as on a full disk.
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit full = before;
        full.rlim_cur = rlim_t(QFileInfo(path).size());
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
        const bool finished = recorder.stop();
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!finished);
        QVERIFY(!recorder.isRecording());
        QVERIFY2(recorder.error().contains(QStringLiteral("index")), qPrintable(recorder.error()));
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
            send(sender, video::datagrams(unit));
        // The last picture too: nothing follows it.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.stats().decoded, qint64(kFrames), 20000);
        QCOMPARE(receiver.stats().pictures, qint64(kFrames));
        QCOMPARE(receiver.stats().units, qint64(kFrames));
        // Nobody took a picture: it was announced once, and the newest
        // replaced the others instead of queueing behind them.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(receiver.stats().bytes, stream().bytes.size());
        const video::Picture newest = receiver.takePicture();
        QCOMPARE(newest.image, receive(stream().units).pictures.last());
        QVERIFY(receiver.takePicture().image.isNull());
        // Taken, the next picture is announced again, at the size asked for.
        receiver.setPictureBox(QSize(400, 400));
        send(sender, video::datagrams(stream().units.first()));
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 10000);
        QCOMPARE(receiver.takePicture().image.size(), QSize(400, 300));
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

    // A decoder far slower than the stream: the recording still keeps
    // every datagram that arrived, up to the picture still open when it is
    // stopped, each unit stamped with its own last datagram's arrival.
    void aSlowDecoderRecordsEveryUnit()
    {
        constexpr int kUnits = kKeyInterval;
        constexpr int kSlowMs = 100;
        constexpr int kGapMs = 500;
        const QList<int> gapsAfter{8, 20};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("received.mkv"));
        video::StreamReceiver receiver;
        receiver.setBeforeDecode([] { QThread::msleep(kSlowMs); });
        QSignalSpy receiving(&receiver, &video::StreamReceiver::receiving);
        QSignalSpy stopped(&receiver, &video::StreamReceiver::recordingStopped);
        receiver.start(kTestPort);
        QTRY_COMPARE_WITH_TIMEOUT(receiving.size(), 1, 10000);
        receiver.startRecording(path);
        QUdpSocket sender;
        for (int u = 0; u < kUnits; ++u) {
            QList<QByteArray> datagrams = video::datagrams(stream().units[u]);
            // The last picture still open: its short datagram never comes.
            if (u + 1 == kUnits)
                datagrams.removeLast();
            send(sender, datagrams);
            if (gapsAfter.contains(u))
                QThread::msleep(kGapMs);
        }
        receiver.stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 10000);
        // Far behind when the recording ended.
        QVERIFY2(receiver.stats().decoded < kUnits / 2, qPrintable(QString::number(receiver.stats().decoded)));
        QCOMPARE(stopped.first().at(0).toString(), path);
        QCOMPARE(stopped.first().at(1).toLongLong(), qint64(kUnits));
        QCOMPARE(stopped.first().at(2).toString(), QString());
        receiver.stop();

        const videostream::Probe probe = videostream::probe(path);
        QVERIFY2(probe.read, qPrintable(probe.output));
        QCOMPARE(probe.frames, qint64(kUnits));
        // The pauses in sending are in the file, after the units they
        // followed, and nowhere else (the others were sent back to back).
        const QList<double> times = videostream::packetTimes(path);
        QCOMPARE(times.size(), kUnits);
        for (int u = 0; u + 1 < kUnits; ++u) {
            const double step = times[u + 1] - times[u];
            QVERIFY2((step >= 0.8 * kGapMs / 1000.0) == gapsAfter.contains(u),
                     qPrintable(QStringLiteral("%1 s from unit %2 to the next").arg(step).arg(u)));
        }
    }
};

QTEST_GUILESS_MAIN(TestVideoCodec)
#include "test_videocodec.moc"
