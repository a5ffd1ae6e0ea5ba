// The platform layer: which files may be the video player, UDP sockets
// that a "port unreachable" does not break, and children that end with the
// program that started them.

#include "LoopbackPeer.h"

#include "common/Platform.h"

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#ifdef Q_OS_LINUX
#include "Proc.h"

#include <QProcess>
#include <QScopeGuard>

#include <csignal>
#endif

using platform::PlayerRule;

namespace {

#ifdef Q_OS_LINUX
// Running, or asleep: not gone and not a corpse waiting to be reaped.
bool alive(qint64 pid)
{
    const std::optional<proc::Stat> s = proc::stat(pid);
    return s && s->state != 'Z' && s->state != 'X';
}
#endif

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void playerChoice_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<PlayerRule>("rule");
        QTest::addColumn<bool>("taken");
        const PlayerRule exe = PlayerRule::ExeOnly;
        const PlayerRule any = PlayerRule::AnyFile;
        QTest::newRow("a program ending in .exe") << "C:/ffmpeg/bin/ffplay.exe" << exe << true;
        QTest::newRow("the suffix in capitals") << "C:/FFMPEG/FFPLAY.EXE" << exe << true;
        QTest::newRow("the suffix in mixed case") << "D:/tools/ffplay.Exe" << exe << true;
        QTest::newRow("a batch file") << "C:/Users/pat/play.bat" << exe << false;
        QTest::newRow("a command script") << "C:/Users/pat/play.CMD" << exe << false;
        QTest::newRow(".exe inside the name only") << "C:/x/ffplay.exe.bat" << exe << false;
        QTest::newRow("a folder named like a program") << "C:/tools.exe/ffplay" << exe << false;
        QTest::newRow("no suffix") << "C:/ffmpeg/ffplay" << exe << false;
        QTest::newRow("a blank after the suffix") << "C:/ffmpeg/ffplay.exe " << exe << false;
        QTest::newRow("any file where any may be: a script") << "/home/pat/play.sh" << any << true;
        QTest::newRow("any file where any may be: a batch file") << "/home/pat/play.bat" << any << true;
    }
    void playerChoice()
    {
        QFETCH(QString, path);
        QFETCH(PlayerRule, rule);
        QFETCH(bool, taken);
        const QString refusal = platform::playerRefusal(path, rule);
        QCOMPARE(refusal.isEmpty(), taken);
        if (!taken) {
            // One line that names the file and says what would do.
            QVERIFY2(refusal.contains(path.section(u'/', -1)), qPrintable(refusal));
            QVERIFY2(refusal.contains(QLatin1String(".exe")), qPrintable(refusal));
            QVERIFY(!refusal.contains(u'\n'));
        }
    }

    // The line end the log and the labels show, with which the other tests
    // build the texts they expect.
    void lineEndIsThePlatforms()
    {
#ifdef Q_OS_WIN
        QCOMPARE(platform::lineEnd(), QStringLiteral("\r\n"));
#else
        QCOMPARE(platform::lineEnd(), QStringLiteral("\n"));
#endif
    }

    // A datagram sent to a port where nothing listens must not break the
    // reading of what arrives next.
    void portUnreachableIsNoError()
    {
        const QHostAddress here(QHostAddress::LocalHost);
        quint16 closedPort = 0;
        {
            QUdpSocket gone;
            QVERIFY(gone.bind(here, 0));
            closedPort = gone.localPort();
        }
        QUdpSocket socket;
        QVERIFY(!platform::stopPortUnreachableErrors(socket));   // no descriptor before a bind
        QVERIFY(socket.bind(here, 0));
        QVERIFY(platform::stopPortUnreachableErrors(socket));
        QSignalSpy errors(&socket, &QAbstractSocket::errorOccurred);

        requireLoopback(here);
        QCOMPARE(socket.writeDatagram("command", here, closedPort), qint64(7));
        // The system answers in order: once a datagram sent after it to the
        // same port is refused, the answer to this one has come back too.
        // A connected socket is told of the refusal on every system: it
        // turns readable, with nothing to read but the failure.
        QUdpSocket probe;
        probe.connectToHost(here, closedPort);
        QVERIFY(probe.waitForConnected(3000));
        QCOMPARE(probe.write("probe"), qint64(5));
        QVERIFY(probe.waitForReadyRead(3000));
        char byte = 0;
        QCOMPARE(probe.read(&byte, 1), qint64(-1));
        LoopbackPeer peer;
        peer.sendTo(here, socket.localPort(), "ok");
        QDeadlineTimer deadline(3000);
        while (!socket.hasPendingDatagrams() && !deadline.hasExpired())
            QTest::qWait(5);
        const QNetworkDatagram got = socket.receiveDatagram();
        QCOMPARE(got.data(), QByteArray("ok"));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(socket.state(), QAbstractSocket::BoundState);
    }

    // A helper starts a sleeping child and is then killed: a tied child
    // ends with it, an untied one lives on (so the check can see a
    // survivor).
    void childEndsWithTheProgram_data()
    {
        QTest::addColumn<bool>("tied");
        QTest::newRow("tied to the program's life") << true;
        QTest::newRow("untied: outlives the killed program") << false;
    }
    void childEndsWithTheProgram()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads /proc");
#else
        QFETCH(bool, tied);
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(LIFECHILD_BINARY),
                     tied ? QStringList() : QStringList{QStringLiteral("--untied")});
        QVERIFY(helper.waitForStarted());
        QDeadlineTimer started(30000);
        while (!helper.canReadLine() && !started.hasExpired())
            helper.waitForReadyRead(100);
        const QByteArray line = helper.readLine().trimmed();
        QVERIFY2(line.startsWith("sleeper "), line.constData());
        const qint64 sleeper = line.mid(8).toLongLong();
        const auto cleanUp = qScopeGuard([sleeper] {
            if (alive(sleeper))
                ::kill(pid_t(sleeper), SIGKILL);
        });
        QVERIFY(alive(sleeper));
        QCOMPARE(proc::stat(sleeper)->parent, helper.processId());

        helper.kill();   // SIGKILL: nothing of the helper runs any more
        QVERIFY(helper.waitForFinished(10000));
        QDeadlineTimer second(1000);
        while (alive(sleeper) && !second.hasExpired())
            QTest::qWait(10);
        QCOMPARE(!alive(sleeper), tied);
#endif
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
