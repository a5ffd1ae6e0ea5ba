// Flying with a gamepad and the keys, end to end: a virtual SDL gamepad
// (no hardware), the Sticks window, the controller and a loopback peer
// that may lose chosen datagrams. The stick values and commands that
// arrive at the peer, the log, the recording, and each safety rule: a pad
// unplugged mid-flight, a stick held still, a driver that stops
// answering, the keys' window losing the focus, Disconnect and closing.

#include "Fixture.h"
#include "SticksFixture.h"
#include "VirtualPad.h"

#include "app/App.h"
#include "input/Gamepads.h"
#include "input/Pilot.h"
#include "link/DroneLink.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StickPad.h"
#include "ui/recplay/RecWin.h"
#include "ui/sticks/KeyArea.h"
#include "ui/sticks/SticksWin.h"
#include "ui/sticks/ValueBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

using input::PadButton;

namespace {

const QString kCentred = QStringLiteral("rc 0 0 0 0");

int received(const LoopbackPeer &peer, const QString &payload)
{
    return int(peer.payloads().count(payload));
}

int rcAfter(const LoopbackPeer &peer, const QString &payload)
{
    const QStringList p = peer.payloads();
    const qsizetype at = p.indexOf(payload);
    if (at < 0)
        return -1;
    int n = 0;
    for (qsizetype i = at + 1; i < p.size(); ++i)
        n += p[i].startsWith(QLatin1String("rc "));
    return n;
}

// A key event as a platform delivers it, auto-repeat flag and all.
void sendKey(QWidget *to, QEvent::Type type, Qt::Key key, bool autoRepeat)
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    QCoreApplication::sendEvent(to, &event);
}

} // namespace

class TestGamepad : public QObject {
    Q_OBJECT
private slots:
    // Axes through dead band, expo, maximum, mode and reverse, to the
    // values the peer receives.
    void axesToDatagrams_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("deadBand");
        QTest::addColumn<int>("expo");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("reversed");   // a channel, or -1
        QTest::addColumn<int>("axis");
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mode 2 left stick up is throttle") << 2 << 10 << 0 << 100 << -1 << int(VirtualPad::LeftY) << 1.0 << "rc 0 0 100 0";
        QTest::newRow("mode 1 left stick up is pitch") << 1 << 10 << 0 << 100 << -1 << int(VirtualPad::LeftY) << 1.0 << "rc 0 100 0 0";
        QTest::newRow("mode 1 right stick down is throttle down") << 1 << 10 << 0 << 100 << -1 << int(VirtualPad::RightY) << -1.0 << "rc 0 0 -100 0";
        QTest::newRow("right stick right is roll") << 2 << 10 << 0 << 100 << -1 << int(VirtualPad::RightX) << 1.0 << "rc 100 0 0 0";
        QTest::newRow("left stick left is yaw") << 2 << 10 << 0 << 100 << -1 << int(VirtualPad::LeftX) << -1.0 << "rc 0 0 0 -100";
        QTest::newRow("halfway past the dead band") << 2 << 10 << 0 << 100 << -1 << int(VirtualPad::RightY) << 0.55 << "rc 0 50 0 0";
        QTest::newRow("expo 100 softens half a stick") << 2 << 0 << 100 << 100 << -1 << int(VirtualPad::RightX) << 0.5 << "rc 13 0 0 0";
        QTest::newRow("maximum 30") << 2 << 10 << 0 << 30 << -1 << int(VirtualPad::LeftY) << 1.0 << "rc 0 0 30 0";
        QTest::newRow("throttle reversed") << 2 << 10 << 0 << 100 << 2 << int(VirtualPad::LeftY) << 1.0 << "rc 0 0 -100 0";
    }
    void axesToDatagrams()
    {
        QFETCH(int, mode);
        QFETCH(int, deadBand);
        QFETCH(int, expo);
        QFETCH(int, maximum);
        QFETCH(int, reversed);
        QFETCH(int, axis);
        QFETCH(double, position);
        QFETCH(QString, expected);
        SticksFixture s;
        VirtualPad pad;
        QVERIFY2(pad.attached(), qPrintable(pad.error()));
        QTRY_VERIFY(s.pilot.hasPad());
        input::StickSettings set;
        set.mode = mode;
        set.deadBandPercent = deadBand;
        set.expoPercent = expo;
        set.maximum = maximum;
        if (reversed >= 0)
            set.reverse[reversed] = true;
        s.pilot.setPadSettings(set);
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        QVERIFY(s.pilot.gamepadFlying());
        pad.setStick(VirtualPad::Axis(axis), position);
        QTRY_VERIFY(s.f.peer.payloads().contains(expected));
        // Quiet: the values are not logged as they move.
        QVERIFY(!s.f.cnt.logText().contains(expected));
    }

    // A pad moves nothing until "Fly with gamepad" is switched on in this
    // run, which needs a pad and a connected link.
    void nothingFliesUntilSwitchedOn()
    {
        SticksFixture s;
        QVERIFY(!s.win.FlyCheck->isEnabled());
        QCOMPARE(s.win.PadLabel->text(), SticksWin::noPadText());
        VirtualPad pad("First Pad");
        QTRY_COMPARE(s.win.PadLabel->text(), QStringLiteral("Gamepad: First Pad"));
        pad.setStick(VirtualPad::LeftY, 1);
        QTRY_COMPARE(s.win.AxisBar[1]->value(), 100);   // shown, not flown
        pad.setButton(PadButton::A, true);
        s.f.peer.settle(300);
        QCOMPARE(s.f.peer.payloads(), QStringList());
        pad.setButton(PadButton::A, false);
        s.f.cnt.LeavePM->click();
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);   // not connected: refused
        QVERIFY(!s.win.FlyCheck->isChecked());
        QVERIFY(!s.pilot.gamepadFlying());
        s.f.connect();
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        QVERIFY(s.win.FlyCheck->isChecked());
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 100 0")));
        QVERIFY(!s.f.peer.payloads().contains(QStringLiteral("takeoff")));
    }

    // Each action through its button: logged, sent, recorded as the
    // controller's button does.
    void buttonPerAction_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("A takes off") << int(input::Action::Takeoff) << int(PadButton::A) << "takeoff" << true;
        QTest::newRow("B lands") << int(input::Action::Land) << int(PadButton::B) << "land" << true;
        QTest::newRow("X stops") << int(input::Action::Stop) << int(PadButton::X) << "stop" << true;
        QTest::newRow("flip f") << int(input::Action::FlipForward) << int(PadButton::DPadUp) << "flip f" << true;
        QTest::newRow("flip b") << int(input::Action::FlipBack) << int(PadButton::DPadDown) << "flip b" << true;
        QTest::newRow("flip l") << int(input::Action::FlipLeft) << int(PadButton::DPadLeft) << "flip l" << true;
        QTest::newRow("flip r") << int(input::Action::FlipRight) << int(PadButton::DPadRight) << "flip r" << true;
        QTest::newRow("battery?") << int(input::Action::Battery) << int(PadButton::Y) << "battery?" << true;
        // As the controller's streamon and streamoff: logged and sent, not recorded.
        QTest::newRow("streamon") << int(input::Action::StreamOn) << int(PadButton::LeftShoulder) << "streamon" << false;
        QTest::newRow("streamoff") << int(input::Action::StreamOff) << int(PadButton::RightShoulder) << "streamoff" << false;
    }
    void buttonPerAction()
    {
        QFETCH(int, action);
        QFETCH(int, button);
        QFETCH(QString, command);
        QFETCH(bool, recorded);
        SticksFixture s;
        QSignalSpy handed(&s.f.rec, &RecWin::handedOver);
        VirtualPad pad;
        QTRY_VERIFY(s.pilot.hasPad());
        QComboBox *box = s.win.ButtonBox[action];
        box->setCurrentIndex(box->findData(input::bit(PadButton(button))));
        QCOMPARE(s.pilot.bindings()[action], input::bit(PadButton(button)));
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        pad.setButton(PadButton(button), true);
        QVERIFY(s.f.peer.waitFor(1));
        pad.setButton(PadButton(button), false);
        s.f.peer.settle(100);
        QCOMPARE(s.f.peer.payloads(), QStringList{command});
        QVERIFY(s.f.cnt.logText().contains(command + QStringLiteral(": ")));
        QCOMPARE(s.f.cnt.CmdEF->text(), command);
        QCOMPARE(handed.count(), recorded ? 1 : 0);
    }

    // "emergency" stops the motors in the air: only Start and Back held
    // together for a second send it.
    void emergencyNeedsAHeldSecond()
    {
        SticksFixture s;
        VirtualPad pad;
        QTRY_VERIFY(s.pilot.hasPad());
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        pad.setButton(PadButton::Start, true);
        pad.setButton(PadButton::Back, true);
        s.f.peer.settle(600);
        pad.setButton(PadButton::Back, false);
        s.f.peer.settle(800);
        QCOMPARE(s.f.peer.payloads(), QStringList());
        pad.setButton(PadButton::Back, true);
        QVERIFY(s.f.peer.waitFor(1));
        s.f.peer.settle(1200);
        QCOMPARE(s.f.peer.payloads(), QStringList{QStringLiteral("emergency")});
    }

    // Unplugged mid-flight (or its battery dead): the centring at once,
    // with copies (the first is lost here), one "stop" after it, one log
    // line; flying with a gamepad is off until switched on again.
    void unpluggedMidFlight()
    {
        SticksFixture s;
        auto pad = std::make_unique<VirtualPad>("Unplugged Pad");
        QTRY_VERIFY(s.pilot.hasPad());
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        pad->setStick(VirtualPad::RightY, 1);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 100 0 0")));
        s.f.peer.drop(kCentred.toUtf8());
        pad->detach();
        QTRY_COMPARE(received(s.f.peer, kCentred), StickRepeater::kCentredRepeats);
        QCOMPARE(s.f.peer.lost(), 1);
        QCOMPARE(received(s.f.peer, QStringLiteral("stop")), 1);
        // The lost first centring left before "stop"; only its copies after.
        const QStringList p = s.f.peer.payloads();
        for (const QString &after : p.mid(p.indexOf(QStringLiteral("stop"))))
            QVERIFY2(!after.startsWith(QLatin1String("rc ")) || after == kCentred, qPrintable(after));
        QCOMPARE(s.notes(QStringLiteral("The gamepad \"Unplugged Pad\" is gone")), 1);
        QVERIFY(!s.win.FlyCheck->isChecked());
        QCOMPARE(s.win.PadLabel->text(), SticksWin::noPadText());
        // A pad plugged in again flies nothing until switched on.
        VirtualPad again("Unplugged Pad");
        QTRY_VERIFY(s.pilot.hasPad());
        s.f.peer.clear();
        again.setStick(VirtualPad::RightY, 1);
        again.setButton(PadButton::A, true);
        s.f.peer.settle(400);
        QCOMPARE(s.f.peer.payloads(), QStringList());
    }

    // A stick held still at its end stop sends no event: the pad is read
    // all the same, and the stick flies on, deflected, for as long as it
    // is held.
    void heldStickStaysDeflected()
    {
        SticksFixture s;
        VirtualPad pad;
        QTRY_VERIFY(s.pilot.hasPad());
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        pad.setStick(VirtualPad::LeftY, 1);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 100 0")));
        s.f.peer.clear();
        s.f.peer.settle(2000);
        const QStringList held = s.f.peer.payloads();
        QVERIFY(held.size() >= 2);
        for (const QString &p : held)
            QCOMPARE(p, QStringLiteral("rc 0 0 100 0"));
        QCOMPARE(s.notes(QStringLiteral("No answer from the gamepad")), 0);
        QCOMPARE(s.win.AxisBar[1]->value(), 100);
    }

    // The pad's driver stops answering (SDL held up, the pads' thread
    // waiting on it) while a stick is off centre: centred with its copies
    // (one lost), one log line. Answering again, the stick still where it
    // froze flies nothing; moved, it flies again.
    void silentDriverIsCentred()
    {
        SticksFixture s;
        VirtualPad pad;
        QTRY_VERIFY(s.pilot.hasPad());
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        s.f.peer.drop(kCentred.toUtf8());
        pad.setStick(VirtualPad::LeftX, 1);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 0 100")));
        {
            SdlStall stall;
            QTRY_COMPARE(received(s.f.peer, kCentred), StickRepeater::kCentredRepeats);
            QCOMPARE(s.notes(QStringLiteral("No answer from the gamepad \"Virtual Pad\"")), 1);
            s.f.peer.settle(800);
        }
        s.f.peer.settle(300);
        QCOMPARE(s.notes(QStringLiteral("No answer from the gamepad")), 1);
        QCOMPARE(rcAfter(s.f.peer, kCentred), StickRepeater::kCentredRepeats - 1);
        QVERIFY(s.win.FlyCheck->isChecked());
        pad.setStick(VirtualPad::LeftX, -1);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 0 -100")));
    }

    // Held keys fly, ramped in; losing the focus centres at once.
    void keysLetGoWithTheFocus_data()
    {
        QTest::addColumn<bool>("otherWindow");
        QTest::newRow("another control takes the focus") << false;
        QTest::newRow("another window becomes active") << true;
    }
    void keysLetGoWithTheFocus()
    {
        QFETCH(bool, otherWindow);
        SticksFixture s;
        App::Show(s.win);
        QVERIFY(QTest::qWaitForWindowActive(&s.win));
        s.win.Keys->setFocus();
        QTest::keyPress(s.win.Keys, Qt::Key_W);
        QTest::keyPress(s.win.Keys, Qt::Key_Right);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 50 0 50 0")));
        // Ramped in: smaller values went first.
        QVERIFY(s.f.peer.payloads().first() != QStringLiteral("rc 50 0 50 0"));
        s.f.peer.drop(kCentred.toUtf8());
        QWidget other;
        if (otherWindow) {
            other.show();
            QApplication::setActiveWindow(&other);
        } else {
            s.win.MaximumSpin[1]->setFocus();
        }
        QTRY_COMPARE(received(s.f.peer, kCentred), StickRepeater::kCentredRepeats);
        s.f.peer.settle(300);
        QCOMPARE(rcAfter(s.f.peer, kCentred), StickRepeater::kCentredRepeats - 1);
    }

    void keyReleaseCentresItsAxis()
    {
        SticksFixture s;
        App::Show(s.win);
        QVERIFY(QTest::qWaitForWindowActive(&s.win));
        s.win.Keys->setFocus();
        s.win.DeflectionSpin->setValue(80);
        s.win.Keys->setFocus();
        QTest::keyPress(s.win.Keys, Qt::Key_Up);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 80 0 0")));
        QTest::keyRelease(s.win.Keys, Qt::Key_Up);
        QTRY_VERIFY(s.f.peer.payloads().contains(kCentred));
    }

    // A held key's auto-repeat as it reaches the window: presses alone,
    // flagged as repeats (Windows), or a release and a press for each
    // repeat, flagged (Qt telling them apart) or not. The stick holds
    // steady; the real release centres it.
    void heldKeyRepeatsHoldSteady_data()
    {
        QTest::addColumn<bool>("releases");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("presses only, flagged") << false << true;
        QTest::newRow("release and press pairs, flagged") << true << true;
        QTest::newRow("release and press pairs, not flagged") << true << false;
    }
    void heldKeyRepeatsHoldSteady()
    {
        QFETCH(bool, releases);
        QFETCH(bool, flagged);
        SticksFixture s;
        App::Show(s.win);
        QVERIFY(QTest::qWaitForWindowActive(&s.win));
        s.win.Keys->setFocus();
        sendKey(s.win.Keys, QEvent::KeyPress, Qt::Key_Up, false);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 50 0 0")));
        s.f.peer.clear();
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(33);
            if (releases)
                sendKey(s.win.Keys, QEvent::KeyRelease, Qt::Key_Up, flagged);
            sendKey(s.win.Keys, QEvent::KeyPress, Qt::Key_Up, flagged);
        }
        const QStringList held = s.f.peer.payloads();
        QVERIFY(held.size() >= 2);
        for (const QString &p : held)
            QCOMPARE(p, QStringLiteral("rc 0 50 0 0"));
        sendKey(s.win.Keys, QEvent::KeyRelease, Qt::Key_Up, false);
        QTRY_VERIFY(s.f.peer.payloads().contains(kCentred));
    }

    // Space held through its auto-repeat takes off once.
    void heldSpaceTakesOffOnce()
    {
        SticksFixture s;
        App::Show(s.win);
        s.win.Keys->setFocus();
        sendKey(s.win.Keys, QEvent::KeyPress, Qt::Key_Space, false);
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(33);
            sendKey(s.win.Keys, QEvent::KeyRelease, Qt::Key_Space, false);
            sendKey(s.win.Keys, QEvent::KeyPress, Qt::Key_Space, false);
        }
        sendKey(s.win.Keys, QEvent::KeyRelease, Qt::Key_Space, false);
        s.f.peer.settle(200);
        QCOMPARE(s.f.peer.payloads(), QStringList{QStringLiteral("takeoff")});
    }

    // Space takes off, or lands a drone that flies; Esc stops.
    void spaceAndEscape()
    {
        SticksFixture s;
        App::Show(s.win);
        s.win.Keys->setFocus();
        QTest::keyClick(s.win.Keys, Qt::Key_Space);
        QVERIFY(s.f.peer.waitFor(1));
        QCOMPARE(s.f.peer.payloads().last(), QStringLiteral("takeoff"));
        s.f.answer("ok");
        QTRY_VERIFY(s.f.cnt.link().flying());
        // A second tap, as a hand makes it: no auto-repeat comes that late.
        QTest::qWait(input::HeldKeys::kReleaseGraceMs);
        QTest::keyClick(s.win.Keys, Qt::Key_Space);
        QVERIFY(s.f.peer.waitFor(2));
        QCOMPARE(s.f.peer.payloads().last(), QStringLiteral("land"));
        QTest::keyClick(s.win.Keys, Qt::Key_Escape);
        QVERIFY(s.f.peer.waitFor(3));
        QCOMPARE(s.f.peer.payloads().last(), QStringLiteral("stop"));
        QVERIFY(s.f.cnt.logText().contains(QStringLiteral("takeoff: ok")));
    }

    // Disconnect and closing stop the gamepad and the keys before anything
    // else. Disconnect centres the sticks first, and the centring survives
    // the loss of one datagram; closing lands. Nothing of the pad leaves
    // after.
    void disconnectAndClosingStopAll_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("Disconnect") << false;
        QTest::newRow("closing the controller") << true;
    }
    void disconnectAndClosingStopAll()
    {
        QFETCH(bool, close);
        SticksFixture s;
        VirtualPad pad;
        QTRY_VERIFY(s.pilot.hasPad());
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        pad.setStick(VirtualPad::LeftY, 1);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 100 0")));
        s.f.peer.settle(50);
        const qsizetype before = s.f.peer.payloads().size();
        s.f.peer.drop(kCentred.toUtf8());
        if (close)
            s.f.cnt.close();
        else
            s.f.cnt.LeavePM->click();
        QVERIFY(!s.win.FlyCheck->isChecked());
        pad.setStick(VirtualPad::LeftY, -1);
        pad.setButton(PadButton::A, true);
        s.f.peer.settle(500);
        const QStringList after = s.f.peer.payloads().mid(before);
        if (close) {
            // The landing is the last word.
            QVERIFY2(!after.isEmpty() && after.first() == u"land", qPrintable(after.join(u", ")));
            QCOMPARE(QSet<QString>(after.begin(), after.end()), QSet<QString>{QStringLiteral("land")});
        } else {
            // The centring, its first copy lost, and nothing else.
            QCOMPARE(s.f.peer.lost(), 1);
            QCOMPARE(after, QStringList(DroneLink::kClosingCentrings - 1, kCentred));
            QCOMPARE(s.f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        }
    }

    // The mouse wins for the pad it holds; the gamepad flies the rest, in
    // one stream.
    void mouseWinsForItsPad()
    {
        SticksFixture s;
        s.f.cnt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.f.cnt));
        VirtualPad pad;
        QTRY_VERIFY(s.pilot.hasPad());
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        pad.setStick(VirtualPad::LeftY, 0.55);   // throttle 50
        pad.setStick(VirtualPad::RightX, -1);     // roll -100
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc -100 0 50 0")));
        StickPad *right = s.f.cnt.acv[0];
        const auto at = [&](QPoint p) { return right->mapTo(&s.f.cnt, p); };
        QTest::mousePress(s.f.cnt.windowHandle(), Qt::LeftButton, {}, at({50, 50}));
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 50 0")));
        QTest::mouseMove(s.f.cnt.windowHandle(), at({50, 0}));
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 100 50 0")));
        pad.setStick(VirtualPad::LeftY, 1);
        pad.setStick(VirtualPad::RightX, 1);   // the mouse holds roll
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 100 100 0")));
        QTest::mouseRelease(s.f.cnt.windowHandle(), Qt::LeftButton, {}, at({50, 0}));
        QTRY_COMPARE(s.f.peer.payloads().last(), QStringLiteral("rc 100 0 100 0"));
        for (const QString &p : s.f.peer.payloads())
            QVERIFY2(!p.startsWith(QLatin1String("rc 100 100")), qPrintable(p));
    }

    // A recording gets the rounded values once they held still, logged
    // alike; the datagrams carry the values as flown.
    void settledValuesAreRecorded()
    {
        SticksFixture s;
        QSignalSpy handed(&s.f.rec, &RecWin::handedOver);
        VirtualPad pad;
        QTRY_VERIFY(s.pilot.hasPad());
        input::StickSettings set;
        set.deadBandPercent = 0;
        s.pilot.setPadSettings(set);
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        pad.setStick(VirtualPad::LeftY, 0.2);
        pad.setStick(VirtualPad::LeftY, 0.33);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 33 0")));
        QTRY_COMPARE(handed.count(), 1);
        QCOMPARE(handed.first().first().toString(), QStringLiteral("rc 0 0 30 0"));
        QVERIFY(s.f.cnt.logText().contains(QStringLiteral("rc 0 0 30 0: ")));
        QVERIFY(!s.f.cnt.logText().contains(QStringLiteral("rc 0 0 20 0")));
        pad.setStick(VirtualPad::LeftY, 0.0);
        QTRY_COMPARE(handed.count(), 2);
        QCOMPARE(handed.last().first().toString(), kCentred);
        // Recorded once: it went out already, and is not sent again.
        QCOMPARE(received(s.f.peer, QStringLiteral("rc 0 0 30 0")), 0);
    }

    // The pad touched last flies; its model's settings come with it.
    void lastTouchedPadFliesWithItsSettings()
    {
        SticksFixture s;
        VirtualPad first("First Pad", 0x1209, 0x0001);
        QTRY_VERIFY(s.pilot.hasPad());
        s.win.ModeBox[0]->setCurrentIndex(s.win.ModeBox[0]->findData(1));
        QCOMPARE(s.pilot.padSettings().mode, 1);
        VirtualPad second("Second Pad", 0x1209, 0x0002);
        s.f.peer.settle(100);
        QCOMPARE(s.pilot.pad().name, QStringLiteral("First Pad"));
        QTest::mouseClick(s.win.FlyCheck, Qt::LeftButton);
        second.setStick(VirtualPad::LeftY, 1);
        QTRY_COMPARE(s.pilot.pad().name, QStringLiteral("Second Pad"));
        QCOMPARE(s.win.ModeBox[0]->currentData().toInt(), 2);
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 0 100 0")));
        first.setStick(VirtualPad::LeftY, 1);
        QTRY_COMPARE(s.pilot.pad().name, QStringLiteral("First Pad"));
        QTRY_VERIFY(s.f.peer.payloads().contains(QStringLiteral("rc 0 100 0 0")));
    }

    // Settings are kept between runs, per pad model.
    void settingsKeptBetweenRuns()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kept.ini"));
        for (int run = 0; run < 2; ++run) {
            App::setSticksSettingsFile(file);
            WindowFixture f;
            SticksWin &win = App::SticksWin();
            QVERIFY(QTest::qWaitFor([] { return App::gamepads()->isReady(); }, 5000));
            VirtualPad pad("Kept Pad", 0x1209, 0x0042);
            QTRY_VERIFY(App::pilot()->hasPad());
            if (run == 0) {
                win.ExpoSpin->setValue(40);
                win.ReverseCheck[0][3]->setChecked(true);
                win.DeflectionSpin->setValue(70);
            } else {
                QCOMPARE(win.ExpoSpin->value(), 40);
                QVERIFY(win.ReverseCheck[0][3]->isChecked());
                QCOMPARE(win.DeflectionSpin->value(), 70);
            }
            App::setSticksSettingsFile(QString());
        }
    }
};

QTEST_MAIN(TestGamepad)
#include "test_gamepad.moc"
