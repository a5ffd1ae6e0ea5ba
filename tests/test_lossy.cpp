// The controller on a radio link that loses datagrams: sticks that come
// back to the centre although a datagram is lost, a held stick that keeps
// being heard, a pad that lets go when its window does, a landing at
// closing that survives a loss, the silence of an address where no drone
// answers, and the program's own datagrams never taken for answers.

#include "Fixture.h"
#include "PadMouse.h"

#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "link/SafetyRules.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/controller/StickPad.h"
#include "ui/recplay/RecWin.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

const QString kRight = QStringLiteral("rc 80 0 0 0");
const QString kCentred = QStringLiteral("rc 0 0 0 0");

// How often the log holds an entry.
int entries(const CntWin &w, const QString &entry)
{
    return int(w.logText().count(entry));
}

int received(const LoopbackPeer &peer, const QString &payload)
{
    return int(peer.payloads().count(payload));
}

} // namespace

class TestLossy : public QObject {
    Q_OBJECT
private slots:
    // Whichever way the sticks come back to the centre, the centring goes
    // out three more times: the first copy lost, the drone still stops.
    // The repeats are neither logged, shown nor recorded.
    void centringSurvivesALoss_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("released") << true;
        QTest::newRow("dragged back into the centre band") << false;
    }
    void centringSurvivesALoss()
    {
        QFETCH(bool, release);
        WindowFixture f;
        f.cnt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
        QSignalSpy recorded(&f.rec, &RecWin::handedOver);
        PadMouse pad{f.cnt, f.cnt.acv[0]};
        pad.press({50, 50});
        pad.move({99, 50});
        f.peer.drop(kCentred.toUtf8());
        if (release)
            pad.release({99, 50});
        else
            pad.move({52, 48});
        QVERIFY(f.peer.waitFor(1));
        QTRY_COMPARE(received(f.peer, kCentred), 3);
        QCOMPARE(f.peer.lost(), 1);
        // Then the repeating ends: nothing more in several periods.
        f.peer.settle(4 * StickRepeater::kRepeatMs);
        QCOMPARE(received(f.peer, kCentred), 3);
        QVERIFY(!f.cnt.link().sticks().isRepeating());
        QCOMPARE(entries(f.cnt, kCentred + QStringLiteral(": ")), 1);
        QCOMPARE(f.cnt.CmdEF->text(), kCentred);
        QCOMPARE(recorded.count(), 2);   // the deflection and the centring
        if (!release)
            pad.release({52, 48});
    }

    // A stick held still keeps being sent, so the one lost datagram of
    // its band change costs a tenth of a second, and the drone never
    // lands by itself in the middle of the manoeuvre.
    void heldStickKeepsBeingHeard()
    {
        WindowFixture f;
        f.cnt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
        QSignalSpy recorded(&f.rec, &RecWin::handedOver);
        PadMouse pad{f.cnt, f.cnt.acv[0]};
        f.peer.drop(kRight.toUtf8());
        pad.press({50, 50});
        pad.move({99, 50});
        QTRY_VERIFY(received(f.peer, kRight) >= 3);
        QCOMPARE(f.peer.lost(), 1);
        QCOMPARE(entries(f.cnt, kRight + QStringLiteral(": ")), 1);
        QCOMPARE(recorded.count(), 1);
        f.cnt.CmdEF->clear();
        QTRY_VERIFY(received(f.peer, kRight) >= 4);
        QVERIFY(f.cnt.CmdEF->text().isEmpty());   // repeats are not shown
        pad.release({99, 50});
    }

    // A pad whose window loses the mouse without a release springs back.
    void padLetsGoWithItsWindow_data()
    {
        QTest::addColumn<bool>("hide");
        QTest::newRow("another window becomes active") << false;
        QTest::newRow("the pad is hidden") << true;
    }
    void padLetsGoWithItsWindow()
    {
        QFETCH(bool, hide);
        WindowFixture f;
        f.cnt.show();
        QApplication::setActiveWindow(&f.cnt);
        QVERIFY(QTest::qWaitForWindowActive(&f.cnt));
        PadMouse pad{f.cnt, f.cnt.acv[1]};
        pad.press({50, 50});
        pad.move({50, 0});
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads().first(), QStringLiteral("rc 0 0 100 0"));
        QWidget other;
        if (hide) {
            f.cnt.acv[1]->hide();
        } else {
            other.show();
            QApplication::setActiveWindow(&other);
        }
        QTRY_COMPARE(received(f.peer, kCentred), 4);
        QCOMPARE(f.cnt.mY[1], 50);
        QCOMPARE(f.cnt.mSy[1], 0);
        QCOMPARE(entries(f.cnt, kCentred + QStringLiteral(": ")), 1);
    }

    // Closing's landing goes out again while the drone does not answer,
    // so the loss of the first one still lands it.
    void closingLandsAfterALoss()
    {
        WindowFixture f;
        f.connect();
        f.peer.drop("land");
        f.cnt.close();
        // Unanswered, every copy of the schedule leaves before the program
        // ends; only the first is logged.
        const int copies = int(safety::kLandingCopyAtMs.size());
        QVERIFY(f.peer.waitFor(copies - 1));
        QCOMPARE(f.peer.payloads(), QStringList(copies - 1, QStringLiteral("land")));
        QCOMPARE(f.peer.lost(), 1);
        QCOMPARE(entries(f.cnt, QStringLiteral("land: ")), 1);
    }

    // Closing while a move still waits for its answer, the first "land"
    // lost: the move is stopped first, and a late "ok" 50 ms later is not
    // the landing's (a drone cannot land that fast), so the landing's
    // copies go on and the drone hears one.
    void closingDuringAMoveLandsDespiteALateAnswer()
    {
        WindowFixture f;
        f.cnt.link().setDronePace(1);
        f.connect();
        f.cnt.ComPB[8]->click();   // "forward 50"
        QVERIFY(f.peer.waitFor(1));
        f.peer.settle(300);        // longer than a drone could take for it
        f.peer.drop("land");
        QTimer::singleShot(50, &f.cnt, [&] { f.peer.reply("ok"); });
        f.cnt.close();
        const QStringList heard = f.peer.payloads();
        QCOMPARE(heard.mid(0, 2), (QStringList{"forward 50", "stop"}));
        QCOMPARE(f.peer.lost(), 1);
        QCOMPARE(int(heard.count(QStringLiteral("land"))), int(safety::kLandingCopyAtMs.size()) - 1);
        QCOMPARE(entries(f.cnt, QStringLiteral("land: ")), 1);
        QCOMPARE(entries(f.cnt, QStringLiteral("stop")), 0);   // the link's own
    }

    // "command" that no drone answers tells why, once per Connect; an
    // answered one tells nothing.
    void silenceIsToldOncePerConnect_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("no drone answers") << false;
        QTest::newRow("the drone answers") << true;
    }
    void silenceIsToldOncePerConnect()
    {
        QFETCH(bool, answered);
        WindowFixture f;
        f.connect();
        const QString notice = QStringLiteral("No answer to \"command\" from 127.0.0.2 port %1")
                                   .arg(f.peer.port());
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        if (answered)
            f.answer("ok");
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(2));
        if (answered) {
            f.answer("ok");
            QVERIFY(f.waitForLog(QStringLiteral("command: ok")));
            QTest::qWait(DroneLink::kCommandPatienceMs + 500);
            QVERIFY(!f.cnt.logText().contains(notice));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.cnt.logText().contains(notice), DroneLink::kCommandPatienceMs + 3000);
        QTest::qWait(DroneLink::kCommandPatienceMs);
        QCOMPARE(f.cnt.logText().count(notice), 1);
        // The line stands on its own, in front of the command still waiting.
        QVERIFY(f.cnt.logText().endsWith(QStringLiteral("command: command: ")));
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        f.connect();
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.cnt.logText().count(notice) == 2, DroneLink::kCommandPatienceMs + 3000);
    }

    // With a drone address on loopback where nothing listens, a command
    // comes back to the program's own socket: it is no answer.
    void ownDatagramsAreNoAnswers()
    {
        WindowFixture f;
        const quint16 port = f.peer.port();
        f.cnt.AddressEF->setText(QStringLiteral("127.0.0.9"));   // no drone there
        QCOMPARE(f.cnt.mPort, qint64(port));
        f.connect();
        QSignalSpy replies(&f.cnt.link(), &DroneLink::replyReceived);
        // The program's own datagram is read before this stranger's, sent
        // after it to the same socket: once the stranger is named, the
        // echo has been read.
        QTest::mouseClick(f.cnt.ComPB[26], Qt::LeftButton);   // "sdk?"
        LoopbackPeer stranger(0, QHostAddress(QStringLiteral("127.0.0.3")));
        stranger.sendTo(QHostAddress::LocalHost, port, "probe");
        QVERIFY(f.waitForLog(foreignNotice(stranger.address(), stranger.port())));
        QCOMPARE(replies.count(), 0);
        QCOMPARE(statusTexts(f.cnt), QStringList(12, QString()));
        QVERIFY(f.cnt.logText().endsWith(QStringLiteral("sdk?: ")));
    }

    // A flying drone that hears nothing for a while is about to land by
    // itself: said once per quiet stretch.
    void quietFlightIsWarnedOnce()
    {
        WindowFixture f;
        f.cnt.link().setIdleWarningAfter(300);
        f.connect();
        QTest::mouseClick(f.cnt.ComPB[1], Qt::LeftButton);   // takeoff
        QVERIFY(f.peer.waitFor(1));
        f.answer("ok");
        const QString warning = QStringLiteral("it lands by itself 15 s after its last command");
        QTRY_VERIFY(f.cnt.logText().contains(warning));
        QTest::qWait(900);
        QCOMPARE(f.cnt.logText().count(warning), 1);
        QTest::mouseClick(f.cnt.ComPB[17], Qt::LeftButton);   // battery?: a command again
        QTRY_COMPARE(f.cnt.logText().count(warning), 2);
        QTest::mouseClick(f.cnt.ComPB[2], Qt::LeftButton);    // land
        QTest::qWait(900);
        QCOMPARE(f.cnt.logText().count(warning), 2);
    }
};

QTEST_MAIN(TestLossy)
#include "test_lossy.moc"
