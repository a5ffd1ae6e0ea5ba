// The video viewer: choosing the player, and streamon / streamoff starting
// and ending the real ffplay on the stream's port.
//
// The players' own processes are inspected through /proc, and their output
// goes to files of the test's: POSIX in this test only.

#include "Fixture.h"
#include "Proc.h"

#include "app/App.h"
#include "common/Platform.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kFFplay = QStringLiteral("/usr/bin/ffplay");
const QString kFFmpeg = QStringLiteral("/usr/bin/ffmpeg");
constexpr quint16 kVideoPort = 11111;
constexpr int kPatience = 20000;   // ms a player or a stream may take to show up

// Sends this process's own output (and so the output of every child started
// meanwhile) to a file for as long as it lives.
class OutputToFile {
public:
    explicit OutputToFile(const QString &path)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        mOut = ::dup(1);
        mErr = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~OutputToFile()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(mOut, 1);
        ::dup2(mErr, 2);
        ::close(mOut);
        ::close(mErr);
    }
    OutputToFile(const OutputToFile &) = delete;
    OutputToFile &operator=(const OutputToFile &) = delete;

private:
    int mOut;
    int mErr;
};

QString procFile(qint64 pid, const char *name)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name));
}

// The arguments a process was started with, its program first.
QStringList commandLine(qint64 pid)
{
    QFile file(procFile(pid, "cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    if (all.endsWith('\0'))
        all.chop(1);
    QStringList args;
    for (const QByteArray &arg : all.split('\0'))
        args << QString::fromLocal8Bit(arg);
    return args;
}

bool processExists(qint64 pid)
{
    return QFileInfo::exists(procFile(pid, "stat"));
}

// The processes this test started that still exist, reaped or not.
QList<qint64> childProcesses()
{
    return proc::children(::getpid());
}

// Whether some socket on this machine is bound to the UDP port.
bool udpPortBound(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QString local = QStringLiteral(":%1 ").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    return QString::fromLatin1(table.readAll()).contains(local);
}

QStringList playerArguments(const QString &program, const QString &frameRate)
{
    return {program, QStringLiteral("-probesize"), QStringLiteral("32"), QStringLiteral("-i"),
            QStringLiteral("udp://0.0.0.0:11111"), QStringLiteral("-framerate"), frameRate};
}

// Makes the Select button choose the file (empty: the dialog is cancelled).
void choosePlayer(CntWin &cnt, const QString &file)
{
    dialogs::setOpenDialog(
        [file](QWidget *, const FileType &, const QString &) { return file; });
    QTest::mouseClick(cnt.PushButton2, Qt::LeftButton);
    dialogs::setOpenDialog({});
}

// Presses streamon with the player's output going to the file; the id of the
// started player, or 0 when none started.
qint64 streamOn(CntWin &cnt, const QString &outputFile)
{
    {
        OutputToFile output(outputFile);
        QTest::mouseClick(cnt.StreamOnPM, Qt::LeftButton);
    }
    if (cnt.vss->state() == QProcess::NotRunning || !cnt.vss->waitForStarted(kPatience))
        return 0;
    return cnt.vss->processId();
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace

class TestVideo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The player needs neither a screen nor a sound card.
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        if (!QFileInfo(kFFplay).isExecutable() || !QFileInfo(kFFmpeg).isExecutable())
            QFAIL("ffplay and ffmpeg must be installed (scripts/install-deps.sh)");
        QVERIFY(mScratch.isValid());
    }

    void cleanup()
    {
        App::DestroyWindows();
        dialogs::setOpenDialog({});
        const QList<qint64> left = childProcesses();
        for (qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
        QCOMPARE(left, QList<qint64>());
    }

    // The player gets its arguments one by one, the frame rate exactly as
    // typed; no command interpreter stands between.
    void startsPlayerWithArguments_data()
    {
        QTest::addColumn<QString>("folder");      // where the player lies
        QTest::addColumn<QString>("frameRate");
        QTest::newRow("90") << QString() << QStringLiteral("90");
        QTest::newRow("empty frame rate") << QString() << QString();
        QTest::newRow("spaces and shell characters")
            << QStringLiteral("my player's \"dir\" & $(co)")
            << QStringLiteral("90; touch %1 \" `touch %1` $(touch %1)");
    }
    void startsPlayerWithArguments()
    {
        QFETCH(QString, folder);
        QFETCH(QString, frameRate);
        const QString marker = mScratch.filePath(QStringLiteral("ran-%1").arg(QTest::currentDataTag()));
        frameRate.replace(QStringLiteral("%1"), marker);

        QString player = kFFplay;
        if (!folder.isEmpty()) {
            QVERIFY(QDir(mScratch.path()).mkpath(folder));
            player = QDir(mScratch.filePath(folder)).filePath(QStringLiteral("ffplay"));
            QVERIFY(QFile::link(kFFplay, player));
        }

        WindowFixture f;
        choosePlayer(f.cnt, player);
        // The path field only shows the choice: typing into it changes nothing.
        f.cnt.ffplayEF->setText(mScratch.filePath(QStringLiteral("elsewhere")));
        f.cnt.frEF->setText(frameRate);
        const qint64 pid = streamOn(f.cnt, mScratch.filePath(QStringLiteral("player.log")));
        QVERIFY(pid > 0);

        // The process counts as started before it has taken on the player.
        QTRY_COMPARE_WITH_TIMEOUT(commandLine(pid),
                                  playerArguments(QDir::toNativeSeparators(player), frameRate),
                                  kPatience);
        QCOMPARE(QFileInfo(procFile(pid, "exe")).canonicalFilePath(),
                 QFileInfo(kFFplay).canonicalFilePath());

        QTest::mouseClick(f.cnt.StreamOffPB, Qt::LeftButton);
        QTRY_COMPARE(f.cnt.vss->state(), QProcess::NotRunning);
        QVERIFY(!processExists(pid));
        QVERIFY(!QFileInfo::exists(marker));
        QVERIFY(f.peer.waitFor(2));
        QCOMPARE(f.peer.payloads(), (QStringList{"streamon", "streamoff"}));
    }

    void select_data()
    {
        QTest::addColumn<QString>("chosen");   // empty: cancelled
        QTest::newRow("chosen") << QStringLiteral("/opt/video tools/ffplay");
        QTest::newRow("cancelled") << QString();
    }
    void select()
    {
        QFETCH(QString, chosen);
        WindowFixture f;
        choosePlayer(f.cnt, QStringLiteral("/earlier/ffplay"));
        QString askedFor;
        QWidget *parent = nullptr;
        dialogs::setOpenDialog([&](QWidget *p, const FileType &type, const QString &) {
            parent = p;
            askedFor = type.name;
            return chosen;
        });
        QTest::mouseClick(f.cnt.PushButton2, Qt::LeftButton);

        QCOMPARE(askedFor, FileTypes1::anytype.name);
        QCOMPARE(parent, &f.cnt);
        QCOMPARE(f.cnt.mFFplay, chosen);
        QCOMPARE(f.cnt.ffplayEF->text(), QDir::toNativeSeparators(chosen));
    }

    // Without a player both buttons only log, send and echo (and
    // "streamon"'s answer says where to see the picture); neither hands
    // its command to the recorder.
    void streamButtonsWithoutPlayer_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("cancelledSelect");
        QTest::newRow("streamon, none found") << QStringLiteral("streamon") << false;
        QTest::newRow("streamon, Select cancelled") << QStringLiteral("streamon") << true;
        QTest::newRow("streamoff") << QStringLiteral("streamoff") << false;
    }
    void streamButtonsWithoutPlayer()
    {
        QFETCH(QString, command);
        QFETCH(bool, cancelledSelect);
        WindowFixture f;
        if (cancelledSelect) {
            choosePlayer(f.cnt, kFFplay);
            choosePlayer(f.cnt, QString());
        }
        QSignalSpy handedOver(&f.rec, &RecWin::handedOver);
        f.connect();
        QPushButton *button = command == u"streamon" ? f.cnt.StreamOnPM : f.cnt.StreamOffPB;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        f.answer("ok");
        QVERIFY(f.waitForLog(command + ": ok"));

        QCOMPARE(f.peer.payloads(), QStringList{command});
        QCOMPARE(f.cnt.CmdEF->text(), command);
        // With nothing to show the picture, "streamon"'s "ok" says where it
        // can be seen.
        const QString hint = command == u"streamon"
                                 ? QStringLiteral("The drone sends its picture: see it in Window > Video (in the "
                                                  "menus of the Record & Play window), or choose a player with "
                                                  "\"Select\" and press streamon again.")
                                       + platform::lineEnd()
                                 : QString();
        QTRY_COMPARE(f.cnt.logText(),
                     "Connect to 127.0.0.2" + platform::lineEnd() + command + ": ok" + platform::lineEnd() + hint);
        QCOMPARE(handedOver.count(), 0);
        QCOMPARE(f.cnt.vss->state(), QProcess::NotRunning);
        QCOMPARE(childProcesses(), QList<qint64>());
    }

    void secondStreamonReplacesPlayer()
    {
        WindowFixture f;
        choosePlayer(f.cnt, kFFplay);
        const QString log = mScratch.filePath(QStringLiteral("player.log"));
        const qint64 first = streamOn(f.cnt, log);
        QVERIFY(first > 0);
        f.cnt.frEF->setText(QStringLiteral("30"));
        QTest::mouseClick(f.cnt.StreamOnPM, Qt::LeftButton);
        // The first one ends, then the second one starts.
        QTRY_VERIFY_WITH_TIMEOUT(f.cnt.vss->processId() != first, kPatience);
        QVERIFY(f.cnt.vss->waitForStarted(kPatience));
        const qint64 second = f.cnt.vss->processId();
        QVERIFY(second > 0);
        QVERIFY(!processExists(first));
        QCOMPARE(childProcesses(), QList<qint64>{second});
        QTRY_COMPARE_WITH_TIMEOUT(commandLine(second), playerArguments(kFFplay, QStringLiteral("30")),
                                  kPatience);
    }

    // The player started by streamon shows what arrives on the stream's
    // port: a short H.264 test pattern, sent as the drone sends its video.
    void playerReceivesStream()
    {
        WindowFixture f;
        choosePlayer(f.cnt, kFFplay);
        const QString log = mScratch.filePath(QStringLiteral("stream.log"));
        const qint64 player = streamOn(f.cnt, log);
        QVERIFY(player > 0);
        // Whatever is sent before the player listens is lost.
        QTRY_VERIFY_WITH_TIMEOUT(udpPortBound(kVideoPort), kPatience);

        QProcess camera;
        const auto endCamera = qScopeGuard([&camera] {
            camera.kill();
            camera.waitForFinished();
        });
        camera.setStandardOutputFile(QProcess::nullDevice());
        camera.setStandardErrorFile(QProcess::nullDevice());
        camera.start(kFFmpeg, {"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                               "testsrc=size=160x120:rate=25", "-t", "20", "-c:v", "libx264",
                               "-pix_fmt", "yuv420p", "-f", "h264",
                               QStringLiteral("udp://127.0.0.1:%1").arg(kVideoPort)});
        QVERIFY(camera.waitForStarted());

        const QRegularExpression input(QStringLiteral(
            R"(Input #0, h264, from 'udp://0\.0\.0\.0:11111':[\s\S]*Stream #0:0: Video: h264)"));
        QTRY_VERIFY_WITH_TIMEOUT(input.match(readAll(log)).hasMatch(), kPatience);
        QVERIFY(processExists(player));

        QTest::mouseClick(f.cnt.StreamOffPB, Qt::LeftButton);
        QTRY_VERIFY(!processExists(player));
    }

    // A player that does not end when asked: the window is never held up
    // waiting for it (replies are still handled), it is killed after its
    // grace time, and a new player starts only once it is gone.
    void stubbornPlayerIsKilledWithoutBlocking_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("streamoff") << false;
        QTest::newRow("a second streamon") << true;
    }
    void stubbornPlayerIsKilledWithoutBlocking()
    {
        QFETCH(bool, restart);
        const QString stubborn = mScratch.filePath(QStringLiteral("stubborn"));
        QFile script(stubborn);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntrap '' TERM\nexec sleep 60\n");
        script.close();
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner));

        WindowFixture f;
        f.connect();
        choosePlayer(f.cnt, stubborn);
        const qint64 first = streamOn(f.cnt, mScratch.filePath(QStringLiteral("player.log")));
        QVERIFY(first > 0);
        QTRY_VERIFY(commandLine(first).contains(QStringLiteral("sleep")));
        f.cnt.PushButton3_Action();
        if (restart) {
            choosePlayer(f.cnt, kFFplay);
            QTest::mouseClick(f.cnt.StreamOnPM, Qt::LeftButton);
        } else {
            QTest::mouseClick(f.cnt.StreamOffPB, Qt::LeftButton);
        }
        // Back in the event loop at once, with the player still there.
        QVERIFY(processExists(first));
        QVERIFY(f.peer.waitFor(2));
        f.answer("ok");
        QVERIFY(f.waitForLog(": ok"));
        QVERIFY(processExists(first));
        QCOMPARE(childProcesses(), QList<qint64>{first});

        QTRY_VERIFY_WITH_TIMEOUT(!processExists(first), kPatience);
        if (restart) {
            QVERIFY(f.cnt.vss->waitForStarted(kPatience));
            QCOMPARE(childProcesses(), QList<qint64>{f.cnt.vss->processId()});
            QTRY_COMPARE_WITH_TIMEOUT(commandLine(f.cnt.vss->processId()),
                                      playerArguments(kFFplay, QStringLiteral("90")), kPatience);
        } else {
            QCOMPARE(f.cnt.vss->state(), QProcess::NotRunning);
        }
    }

    // No player the program started outlives its window.
    void playerEndsWithWindow_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("window closed") << true;
        QTest::newRow("window destroyed") << false;
    }
    void playerEndsWithWindow()
    {
        QFETCH(bool, closeBox);
        WindowFixture f;
        choosePlayer(f.cnt, kFFplay);
        const qint64 player = streamOn(f.cnt, mScratch.filePath(QStringLiteral("player.log")));
        QVERIFY(player > 0);
        if (closeBox)
            f.cnt.close();
        else
            App::DestroyWindows();
        QVERIFY(!processExists(player));
    }

private:
    QTemporaryDir mScratch;
};

QTEST_MAIN(TestVideo)
#include "test_video.moc"
