// The Video window on the offscreen platform, fed the test stream over
// real UDP on loopback: nothing before the key frame, then the picture at
// its own aspect ratio, made at the size shown; snapshots (saved off the
// GUI thread) and recordings in the folders it was given, each named in
// one log line, and a snapshot that cannot be saved; a port held by
// another program, and the retry; a stream that stops; the overlay; full
// screen. And the window's texts, which need no window.

#include "VideoStream.h"

#include "ui/video/VideoView.h"
#include "ui/video/VideoWin.h"
#include "video/codec/StreamReceiver.h"
#include "video/AnnexB.h"
#include "video/VideoText.h"

#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using videostream::stream;

namespace {

// Port given to every window through setup() and the one send() writes to, so sender and window
// meet on loopback.
constexpr quint16 kTestPort = 41112;
// Timeout in milliseconds for the QTRY_*_WITH_TIMEOUT waits; those macros return as soon as the
// condition holds, so it only bounds a wait that fails.
constexpr int kPatience = 20000;
// Index that the first test treats as the next key frame in stream().units: units 1 to 29 cannot
// give a picture without unit 0's, and the units from 30 on are enough for one.
constexpr int kKeyInterval = 30;

// Splits each access unit into datagrams with video::datagrams and writes them in order to the
// test port on loopback; with pauseMs it waits between units through QTest::qWait, which keeps
// this thread's event loop turning, so the window can take units as they come instead of all at
// once.
void send(const QList<QByteArray> &units, int pauseMs = 0)
{
    QUdpSocket socket;
    for (const QByteArray &unit : units) {
        for (const QByteArray &datagram : video::datagrams(unit))
            socket.writeDatagram(datagram, QHostAddress::LocalHost, kTestPort);
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
    }
}

// Compares captions with the '&' mnemonic markers removed, so "&Snapshot" matches "Snapshot"; the
// first match in findChildren order wins, and nullptr comes back when none matches.
QPushButton *button(QWidget &window, const QString &text)
{
    for (QPushButton *b : window.findChildren<QPushButton *>())
        if (b->text().remove(u'&') == text)
            return b;
    return nullptr;
}

// The log lines seen so far.
QStringList lines(const QSignalSpy &spy)
{
    // One entry per logLine emission, in emission order, taken from the signal's first argument.
    QStringList all;
    for (const QList<QVariant> &args : spy)
        all << args.at(0).toString();
    return all;
}

} // namespace

// mHome is one temporary folder for the whole class; each window here is set up with folders
// inside it, so files written by different tests land in the same places.
class TestVideoWin : public QObject {
    Q_OBJECT

    QTemporaryDir mHome;

    // Each call builds the same setup: a pictures and a videos folder inside the temporary home,
    // which nothing here creates, and the test port.
    VideoWinSetup setup() const
    {
        return {mHome.filePath(QStringLiteral("Pictures/Flitbench")),
                mHome.filePath(QStringLiteral("Videos/Flitbench")), kTestPort};
    }

private slots:
    void initTestCase()
    {
        // A QFAIL in initTestCase stops every test function of the class, so a missing tool is
        // reported once.
        if (!videostream::toolsFound())
            QFAIL("ffmpeg and ffprobe must be installed (scripts/install-deps.sh)");
        // An empty stream means it could not be produced; its error text becomes the failure
        // message.
        QVERIFY2(!stream().bytes.isEmpty(), qPrintable(stream().error));
    }

    void waitsForTheKeyFrameThenShowsThePicture()
    {
        VideoWin window(setup());
        window.resize(800, 400);
        window.show();
        VideoView *view = window.view();
        const auto *receiver = window.findChild<video::StreamReceiver *>();
        QVERIFY(receiver);
        // Before any datagram arrives, the view shows the waiting message and Snapshot is off,
        // since there is nothing to save.
        QCOMPARE(view->message(), QStringLiteral("Waiting for the first picture…"));
        QVERIFY(!button(window, QStringLiteral("Snapshot"))->isEnabled());
        // Joined after the key frame, with only its parameter sets: the
        // decoder can read every picture after it, but they lean on a
        // picture it never had. Every unit through the decoder, and still
        // nothing to show.
        QUdpSocket socket;
        for (const QByteArray &set : video::datagrams(stream().units.first()).first(2))
            socket.writeDatagram(set, QHostAddress::LocalHost, kTestPort);
        send(stream().units.mid(1, kKeyInterval - 1));
        // Waits until the decoder has taken all 29 units, so the checks below see the final state;
        // pictures staying 0 shows that none of them could be shown.
        QTRY_COMPARE_WITH_TIMEOUT(receiver->stats().decoded, qint64(kKeyInterval - 1), kPatience);
        QCOMPARE(receiver->stats().pictures, 0);
        // Delivers any picture already queued for the view before the null check, so one still in
        // flight cannot slip past it.
        QCoreApplication::processEvents();
        QVERIFY(view->picture().isNull());
        // From the key frame on, a picture must reach the view, and only then does Snapshot turn
        // on.
        send(stream().units.mid(kKeyInterval));
        QTRY_VERIFY_WITH_TIMEOUT(!view->picture().isNull(), kPatience);
        // The size check below expects 960x720 scaled into the view's device pixels; for example,
        // a 780x360 view at ratio 1 gives 480x360.
        QVERIFY(button(window, QStringLiteral("Snapshot"))->isEnabled());
        // Made at the size it is shown at, on the receiver's threads.
        QCOMPARE(view->picture().size(), QSize(960, 720).scaled(view->size() * view->devicePixelRatio(),
                                                                 Qt::KeepAspectRatio));
        // Its own aspect ratio, centred, as large as the view allows.
        const QRect shown = view->pictureRect();
        QCOMPARE(shown.height(), view->height());
        QVERIFY2(qAbs(shown.width() - view->height() * 4 / 3) <= 1, qPrintable(QString::number(shown.width())));
        QVERIFY(qAbs(shown.center().x() - view->rect().center().x()) <= 1);
        // The line under the picture counts the pictures.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<QLabel *>().first()->text().contains(QStringLiteral("fps")),
                                 kPatience);
    }

    void snapshotsAndRecordingsGoToTheirFolders()
    {
        VideoWin window(setup());
        window.resize(640, 400);
        // The spy is attached before show(), so no log line from opening is missed.
        QSignalSpy log(&window, &VideoWin::logLine);
        window.show();
        // Key clicks reach the window's shortcuts only once it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto *receiver = window.findChild<video::StreamReceiver *>();
        QVERIFY(receiver);
        send(stream().units, 10);
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->picture().isNull(), kPatience);
        // Every unit is counted by the receiver before the snapshots, so no datagram of this first
        // send is still arriving when the recording below starts.
        QTRY_COMPARE_WITH_TIMEOUT(receiver->stats().units, qint64(stream().units.size()), kPatience);

        // Saved off the GUI thread: the log and the picture say so when done.
        QTest::mouseClick(button(window, QStringLiteral("Snapshot")), Qt::LeftButton);
        // P takes a second snapshot, like the button; the two saves run off the GUI thread.
        QTest::keyClick(&window, Qt::Key_P);
        // One log line per saved snapshot; the count is the only sign that both background saves
        // have finished.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 2, kPatience);
        // Two files must exist even if both snapshots fall in the same second, because timed names
        // add a suffix instead of overwriting.
        const QStringList shots = QDir(setup().picturesFolder).entryList({QStringLiteral("Snapshot *.png")});
        QCOMPARE(shots.size(), 2);
        for (const QString &shot : shots)
            QVERIFY2(lines(log).contains(QStringLiteral("Snapshot saved: ")
                                         + QDir::toNativeSeparators(QDir(setup().picturesFolder).filePath(shot))),
                     qPrintable(lines(log).join(u'\n')));
        // The view's notice repeats the latest log line.
        QCOMPARE(window.view()->notice(), lines(log).last());
        // At the stream's own size, whatever the size shown.
        QVERIFY(window.view()->picture().width() < 960);
        // The view is only 640 wide, so a 960x720 file shows the snapshot is taken from the full
        // decoded picture and not from the scaled one on screen.
        QCOMPARE(QImage(QDir(setup().picturesFolder).filePath(shots.first())).size(), QSize(960, 720));

        // R starts a recording, which waits for the key frame, and R ends it.
        QTest::keyClick(&window, Qt::Key_R);
        // Recording is on as soon as R is pressed, before any key frame has come; the stop button
        // and the view's note show it.
        QVERIFY(window.isRecording());
        QCOMPARE(button(window, QStringLiteral("Stop recording"))->isEnabled(), true);
        QVERIFY(!window.view()->recordingNote().isEmpty());
        // The whole stream again, from unit 0, so the recording gets its key frame first.
        send(stream().units, 10);
        QTest::keyClick(&window, Qt::Key_R);
        // The third log line comes when the file is finished; only then are the folder and the
        // frame count checked.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 3, kPatience);
        QVERIFY(!window.isRecording());
        QVERIFY(window.view()->recordingNote().isEmpty());
        const QStringList videos = QDir(setup().videosFolder).entryList({QStringLiteral("Video *.mkv")});
        QVERIFY2(videos.size() == 1, qPrintable(lines(log).join(u'\n')));
        QCOMPARE(lines(log).last(), QStringLiteral("Recording saved: ")
                                        + QDir::toNativeSeparators(QDir(setup().videosFolder).filePath(videos.first())));
        // Reads the finished file back; a failed read fails the test with the probe's output.
        const videostream::Probe probe = videostream::probe(QDir(setup().videosFolder).filePath(videos.first()));
        QVERIFY2(probe.read, qPrintable(probe.output));
        // Every unit sent while it recorded, the last one too.
        QCOMPARE(probe.frames, qint64(stream().units.size()));
    }

    void aSnapshotThatCannotBeSavedSaysWhy()
    {
        // The pictures folder would have to be made inside a file.
        QFile blocker(mHome.filePath(QStringLiteral("not-a-folder")));
        // A plain file stands where a folder of the path should be, so the pictures folder beneath
        // it cannot be made.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        VideoWinSetup blocked = setup();
        blocked.picturesFolder = QDir(blocker.fileName()).filePath(QStringLiteral("Flitbench"));
        VideoWin window(blocked);
        QSignalSpy log(&window, &VideoWin::logLine);
        window.show();
        // The first three units, starting at the key frame, are enough for a picture, so there is
        // something to save.
        send(stream().units.mid(0, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->picture().isNull(), kPatience);
        // Called directly, not through the button or key.
        window.snapshot();
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 1, kPatience);
        // The failure names the folder that could not be made, with native separators, and the
        // view shows it just as it shows a successful save.
        QCOMPARE(lines(log).first(), QStringLiteral("Snapshot not saved: the folder %1 cannot be made")
                                         .arg(QDir::toNativeSeparators(blocked.picturesFolder)));
        QCOMPARE(window.view()->notice(), lines(log).first());
    }

    void aHeldPortIsSaidAndRetried()
    {
        QUdpSocket holder;
        // Bound before the window opens, so the window's own bind on the same port fails.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, kTestPort));
        VideoWin window(setup());
        QSignalSpy log(&window, &VideoWin::logLine);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->message().contains(QStringLiteral("in use by another program")),
                                 kPatience);
        // Exactly one log line for the held port.
        QCOMPARE(log.size(), 1);
        QPushButton *retry = button(window, QStringLiteral("Retry"));
        QVERIFY(retry->isVisible());
        // Not receiving while the port is held.
        QVERIFY(!window.isReceiving());
        holder.close();
        // Retry after the port is freed: the checks right after the click show the button hides
        // and the waiting message returns without any wait.
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(!retry->isVisible());
        QCOMPARE(window.view()->message(), QStringLiteral("Waiting for the first picture…"));
        send(stream().units.mid(0, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->picture().isNull(), kPatience);
    }

    void stoppingFreesThePort()
    {
        VideoWin window(setup());
        window.show();
        send(stream().units.mid(0, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->picture().isNull(), kPatience);
        // Stopping drops the last picture at once.
        window.stopReception();
        QVERIFY(window.view()->picture().isNull());
        QUdpSocket other;
        // This bind succeeds only if the window let go of the port; the socket is closed again so
        // that startReception can take it.
        QVERIFY(other.bind(QHostAddress::AnyIPv4, kTestPort));
        other.close();
        window.startReception();
        QVERIFY(window.isReceiving());
        // Closing the window frees it too.
        window.close();
        QVERIFY(!window.isReceiving());
        // The same socket binds again after close(), which proves closing the window released the
        // port.
        QVERIFY(other.bind(QHostAddress::AnyIPv4, kTestPort));
    }

    void aStoppedStreamDimsTheLastPicture()
    {
        VideoWin window(setup());
        window.show();
        send(stream().units.mid(0, 3));
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->picture().isNull(), kPatience);
        // Empty right after a picture arrives.
        QCOMPARE(window.view()->staleNote(), QString());
        // After a second without units the note appears, while the last picture stays on the view.
        QTRY_COMPARE_WITH_TIMEOUT(window.view()->staleNote(), QStringLiteral("No video for 1 s"), kPatience);
        QVERIFY(!window.view()->picture().isNull());
        // Units 3 and 4 carry on the stream where it stopped; they are enough to clear the note.
        send(stream().units.mid(3, 2));
        QTRY_COMPARE_WITH_TIMEOUT(window.view()->staleNote(), QString(), kPatience);
    }

    void showsTheTelemetryWhenAsked()
    {
        VideoWin window(setup());
        window.show();
        // The state is given while the overlay is still off.
        const telemetry::KeyTable state{{"bat", "87"}, {"h", "120"}, {"time", "42"},
                                        {"vgx", "3"}, {"vgy", "4"}, {"vgz", "0"}};
        window.showState(state);
        // Hidden by default; ticking the box shows the text for the state given earlier, so the
        // window keeps the last state even while the overlay is off.
        QCOMPARE(window.view()->overlay(), QString());
        window.findChild<QCheckBox *>()->click();
        QCOMPARE(window.view()->overlay(), video::overlayText(state));
        window.findChild<QCheckBox *>()->click();
        QCOMPARE(window.view()->overlay(), QString());
    }

    void togglesFullScreen()
    {
        VideoWin window(setup());
        window.show();
        // Keys reach the window's shortcuts once it is the active one.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_F11);
        // QTRY because the window state may change only after the window system answers.
        QTRY_VERIFY(window.windowState() & Qt::WindowFullScreen);
        QTest::mouseDClick(window.view(), Qt::LeftButton);
        QTRY_VERIFY(!(window.windowState() & Qt::WindowFullScreen));
    }

    // ---- the texts ---------------------------------------------------

    void overlayText_data()
    {
        QTest::addColumn<telemetry::KeyTable>("state");
        QTest::addColumn<QString>("text");
        // bat 87 gives "87 %"; h 120 is shown as 1.20 m; time 75 s is 1:15; the speed is the
        // length of (3, -4, 0) = 5, shown as 0.5 m/s.
        QTest::newRow("all") << telemetry::KeyTable{{"bat", "87"}, {"h", "120"}, {"time", "75"},
                                                    {"vgx", "3"}, {"vgy", "-4"}, {"vgz", "0"}}
                             << "Battery 87 %   Height 1.20 m   Flight time 1:15   Speed 0.5 m/s";
        // With vgx as the only speed value no speed part appears, and the missing height and time
        // are left out.
        QTest::newRow("some") << telemetry::KeyTable{{"bat", "5"}, {"vgx", "3"}}
                              << "Battery 5 %";
        // Values that are not numbers, the empty one included, drop out, which leaves no text at
        // all.
        QTest::newRow("not numbers") << telemetry::KeyTable{{"bat", "x"}, {"h", ""}} << "";
    }
    void overlayText()
    {
        QFETCH(telemetry::KeyTable, state);
        QFETCH(QString, text);
        QCOMPARE(video::overlayText(state), text);
    }

    void runningTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Whole seconds, cut not rounded: 9999 ms is 0:09; 754000 ms is 754 s, 12:34; 3723000 ms
        // is 3723 s, 1 h 2 min 3 s, the only row with an hours field.
        QTest::newRow("start") << qint64(0) << "0:00";
        QTest::newRow("seconds") << qint64(9999) << "0:09";
        QTest::newRow("minutes") << qint64(754000) << "12:34";
        QTest::newRow("hours") << qint64(3723000) << "1:02:03";
    }
    void runningTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(video::runningTime(ms), text);
    }

    void statusLine()
    {
        // fps with one decimal (29.96 becomes 30.0), bitrate whole (2210.4 becomes 2210), decode
        // time with one decimal (3.14 becomes 3.1), and "frame" for 1 but "frames" for 3.
        QCOMPARE(video::statusLine(29.96, 2210.4, 1, 3.14),
                 QStringLiteral("30.0 fps · 2210 kbit/s · 1 frame damaged · decode 3.1 ms"));
        QCOMPARE(video::statusLine(0, 0, 3, 0), QStringLiteral("0.0 fps · 0 kbit/s · 3 frames damaged · decode 0.0 ms"));
    }

    // The name carries the time to the second, with dashes in place of colons; a second name for
    // the same time, while the first file exists, gets " (2)" before the extension.
    void timedNamesNeverOverwrite()
    {
        QTemporaryDir dir;
        const QDateTime at(QDate(2026, 12, 13), QTime(18, 45, 2));
        const QString first = video::timedFileName(dir.path(), QStringLiteral("Snapshot"), at, QStringLiteral("png"));
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("Snapshot 2026-12-13 18-45-02.png"));
        // Opening for writing creates the empty file, so the second call finds the first name
        // taken.
        QFile(first).open(QIODevice::WriteOnly);
        const QString second = video::timedFileName(dir.path(), QStringLiteral("Snapshot"), at, QStringLiteral("png"));
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("Snapshot 2026-12-13 18-45-02 (2).png"));
    }
};

QTEST_MAIN(TestVideoWin)
#include "test_videowin.moc"
