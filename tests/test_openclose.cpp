// The controller window's open handler (finding the player beside the
// program, placing the Record & Play window) and its close handler (the
// last "land", releasing the sockets, ending the program).

#include "Fixture.h"
#include "LoopbackPeer.h"

#include "app/App.h"
#include "common/Platform.h"
#include "link/SafetyRules.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

constexpr quint16 kTelemetryPort = 8890;

// Whether a socket of our own could take the port on loopback, which it
// cannot while the controller holds the port on every address.
bool portFree(quint16 port)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), port,
                      QAbstractSocket::DontShareAddress);
}

void makeExecutable(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

} // namespace

class TestOpenClose : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        App::DestroyWindows();
        App::setProgramFolder(QString());
    }

    void open_data()
    {
        QTest::addColumn<QString>("playerAt");   // relative to the program folder; empty: none
        QTest::addColumn<bool>("folder");        // an "ffmpeg" folder lies beside the program
        QTest::addColumn<bool>("found");
        const QString player = platform::playerFileName();
        QTest::newRow("folder holding the player") << "ffmpeg/" + player << true << true;
        QTest::newRow("folder without the player") << QString() << true << false;
        QTest::newRow("folder holding a folder named like the player")
            << "ffmpeg/" + player + "/" << true << false;
        QTest::newRow("no folder, player loose beside the program") << player << false << false;
    }
    void open()
    {
        QFETCH(QString, playerAt);
        QFETCH(bool, folder);
        QFETCH(bool, found);

        QTemporaryDir programFolder;
        QVERIFY(programFolder.isValid());
        const QDir dir(programFolder.path());
        if (folder)
            QVERIFY(dir.mkpath(QStringLiteral("ffmpeg")));
        if (playerAt.endsWith(u'/'))
            QVERIFY(dir.mkpath(playerAt));
        else if (!playerAt.isEmpty())
            makeExecutable(dir.filePath(playerAt));
        if (QTest::currentTestFailed())
            return;

        App::DestroyWindows();
        App::setProgramFolder(programFolder.path());
        LoopbackPeer peer;
        CntWin &cnt = App::CntWin();
        pointAt(cnt, peer);

        const QString player = found ? dir.filePath(playerAt) : QString();
        QCOMPARE(cnt.mFFplay, player);
        QCOMPARE(cnt.ffplayEF->text(), QDir::toNativeSeparators(player));
        // Only the open handler could have made the Record & Play window
        // by now, and it does so exactly when the folder is there.
        QCOMPARE(App::hasRecWin(), folder);
        if (folder) {
            RecWin &rec = App::RecWin();
            QVERIFY(rec.isVisible());
            QCOMPARE(rec.x(), cnt.x() + cnt.frameGeometry().width() + 8);
            QCOMPARE(rec.y(), cnt.y());
        }
        peer.settle(50);
        QCOMPARE(peer.payloads(), QStringList());   // opening sends nothing
    }

    void closeLandsAndReleases()
    {
        WindowFixture f;
        f.connect();
        const quint16 commandPort = f.cnt.udps->localPort();
        QCOMPARE(f.cnt.udpr->state(), QAbstractSocket::BoundState);
        // The probe does see ports the controller holds.
        QVERIFY(!portFree(commandPort));
        QVERIFY(!portFree(kTelemetryPort));
        QSignalSpy handedOver(&f.rec, &RecWin::handedOver);

        // The drone answers "land" as soon as it arrives, and the user
        // presses the close box once more while the window is closing.
        QTimer drone;
        drone.setInterval(1);
        QObject::connect(&drone, &QTimer::timeout, &drone, [&] {
            if (f.peer.received().isEmpty())
                return;
            drone.stop();
            f.answer("ok");
            f.cnt.close();
        });
        drone.start();

        f.cnt.close();

        QVERIFY(!drone.isActive());
        const QString le = platform::lineEnd();
        QCOMPARE(f.cnt.logText(), "Connect to 127.0.0.2" + le + "land: ok" + le);
        QCOMPARE(f.cnt.CmdEF->text(), QStringLiteral("land"));
        f.peer.settle(50);
        QCOMPARE(f.peer.payloads(), QStringList{QStringLiteral("land")});
        QCOMPARE(handedOver.count(), 1);
        QCOMPARE(handedOver.first(), (QVariantList{QStringLiteral("land"), QString()}));
        QVERIFY(portFree(commandPort));
        QVERIFY(portFree(kTelemetryPort));
        QVERIFY(!f.rec.isVisible());
        QVERIFY(!f.cnt.isVisible());
    }

    void closeHaltsPlayback()
    {
        WindowFixture f;
        // "takeoff" falls due 170 ms after "command": well after the close
        // begins even on a slow machine, and well within the close's own
        // waits, during which nothing queued may leave.
        f.rec.setMjText(0, "command:WAIT10\r\ntakeoff:WAIT1\r\nup 20:WAIT1\r\nflip f\r\n");
        QTest::mouseClick(f.rec.PlayBB, Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        f.cnt.close();
        f.peer.settle(100);
        // Unanswered, the landing goes out on its whole schedule.
        QStringList expected{"command"};
        expected += QStringList(int(safety::kLandingCopyAtMs.size()), QStringLiteral("land"));
        QCOMPARE(f.peer.payloads(), expected);
        QVERIFY(!f.rec.mIsPlay);
        QVERIFY(!f.rec.PlayTimer->isActive());
    }

    // During closing's waits the user may still click: PLAY, a command
    // button, a stick pad, while the windows are there and while the
    // program waits, windowless, for the landing. Nothing but the landing
    // leaves, and nothing at all once the socket is released (a send would
    // bind it again).
    void closeLetsNothingButTheLandingLeave()
    {
        WindowFixture f;
        f.connect();
        f.rec.setMjText(0, "takeoff:WAIT1\r\nup 20\r\n");
        QVERIFY(f.rec.PlayBB->isEnabled());
        int clicksShown = 0;
        int clicksHidden = 0;
        QTimer user;
        user.setInterval(100);
        const auto click = [&] {
            f.rec.PlayBB_Action();
            f.cnt.ComPB_Action(1);
            f.cnt.acv_MouseDrag(0, 99, 50);
            f.cnt.acv_MouseUp(0, 99, 50);
        };
        QObject::connect(&user, &QTimer::timeout, &user, [&] {
            ++(f.cnt.isVisible() ? clicksShown : clicksHidden);
            QVERIFY(!f.rec.PlayBB->isEnabled());
            click();
        });
        user.start();
        f.cnt.close();
        user.stop();
        QVERIFY(clicksShown >= 1);
        QVERIFY(clicksHidden >= 1);
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        click();
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        f.peer.settle(100);
        QCOMPARE(f.peer.payloads(), QStringList(int(safety::kLandingCopyAtMs.size()), QStringLiteral("land")));
        QVERIFY(!f.rec.mIsPlay);
        QVERIFY(!f.rec.PlayBB->isEnabled());
    }

    void closeEndsTheProgram()
    {
        WindowFixture f;
        // The close handler itself ends the program, not the toolkit's
        // habit of quitting when the last window goes.
        QApplication::setQuitOnLastWindowClosed(false);
        const auto restore = qScopeGuard([] { QApplication::setQuitOnLastWindowClosed(true); });
        QTimer::singleShot(0, &f.cnt, [&] { f.cnt.close(); });
        // A close that never ends the program fails here instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(60000);

        QCOMPARE(QApplication::exec(), 0);

        QVERIFY(!f.cnt.isVisible());
        QVERIFY(!f.rec.isVisible());
        const int copies = int(safety::kLandingCopyAtMs.size());
        QVERIFY(f.peer.waitFor(copies));
        QCOMPARE(f.peer.payloads(), QStringList(copies, QStringLiteral("land")));
    }
};

QTEST_MAIN(TestOpenClose)
#include "test_openclose.moc"
