// Every way stick values reach the drone (a pad dragged, a gamepad held, a
// key held, a typed "rc", a played "rc") against every command that takes
// over from the sticks, and against PAUSE, STOP and Disconnect, on a peer
// that loses chosen datagrams: the same rules for all, from the link.
//
// - A take-over ends the repeats at once: no stick value follows it.
// - Values of a hand that still holds them count only when they change.
// - PAUSE and STOP of a played "rc" centre the sticks (STOP then lands),
//   Disconnect centres whatever set them; the centring survives a loss.

#include "Fixture.h"
#include "PadMouse.h"
#include "SticksFixture.h"
#include "VirtualPad.h"

#include "link/DroneLink.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"
#include "ui/sticks/KeyArea.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>
#include <optional>

namespace {

enum class Source { Pad, Gamepad, Keys, Typed, Played };

const QString kCentred = QStringLiteral("rc 0 0 0 0");

// The stick values each source holds, and what it changes them to.
QString heldValues(Source source)
{
    switch (source) {
    case Source::Pad:
        return QStringLiteral("rc 80 0 0 0");
    case Source::Gamepad:
        return QStringLiteral("rc 0 0 100 0");
    case Source::Keys:
        return QStringLiteral("rc 0 80 0 0");
    case Source::Typed:
    case Source::Played:
        return QStringLiteral("rc 0 50 0 0");
    }
    return {};
}

bool isHand(Source source)
{
    return source == Source::Pad || source == Source::Gamepad || source == Source::Keys;
}

// What a test holds while a source flies.
struct Flight {
    std::unique_ptr<SticksFixture> sticks;   // gamepad and keys
    std::unique_ptr<WindowFixture> windows;  // the others
    std::unique_ptr<VirtualPad> pad;
    std::optional<PadMouse> mouse;

    WindowFixture &f() { return sticks ? sticks->f : *windows; }
};

int rcAfter(const QStringList &payloads, qsizetype from)
{
    int n = 0;
    for (qsizetype i = from; i < payloads.size(); ++i)
        n += payloads[i].startsWith(QLatin1String("rc "));
    return n;
}

} // namespace

class TestSenders : public QObject {
    Q_OBJECT

    // Starts the source flying with its held values, repeated.
    void startFlying(Source source, Flight &flight)
    {
        if (source == Source::Gamepad || source == Source::Keys)
            flight.sticks = std::make_unique<SticksFixture>();
        else
            flight.windows = std::make_unique<WindowFixture>();
        WindowFixture &f = flight.f();
        if (flight.windows)
            f.connect();
        switch (source) {
        case Source::Pad:
            f.cnt.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
            flight.mouse.emplace(PadMouse{f.cnt, f.cnt.acv[0]});
            flight.mouse->press({50, 50});
            flight.mouse->move({99, 50});
            break;
        case Source::Gamepad:
            flight.pad = std::make_unique<VirtualPad>();
            QTRY_VERIFY(flight.sticks->pilot.hasPad());
            QTest::mouseClick(flight.sticks->win.FlyCheck, Qt::LeftButton);
            flight.pad->setStick(VirtualPad::LeftY, 1);
            break;
        case Source::Keys:
            QVERIFY(QTest::qWaitForWindowActive(&flight.sticks->win));
            flight.sticks->win.DeflectionSpin->setValue(80);
            flight.sticks->win.Keys->setFocus();
            QTest::keyPress(flight.sticks->win.Keys, Qt::Key_Up);
            break;
        case Source::Typed:
            f.cnt.CmdEF->setText(heldValues(source));
            QTest::mouseClick(f.cnt.PushButton1, Qt::LeftButton);
            break;
        case Source::Played:
            f.rec.setMjText(0, heldValues(source) + QStringLiteral(":WAIT600\r\nland\r\n"));
            QTest::mouseClick(f.rec.PlayBB, Qt::LeftButton);
            break;
        }
        // In force: sent, and repeated.
        QTRY_VERIFY(f.peer.payloads().count(heldValues(source)) >= 3);
    }

    // Sends a command the way a user would: its button when there is one,
    // else typed into the command field. Clicked without the mouse, which
    // holds a pad in some rows (the button's own mouse click would take the
    // pad's grab, and the pad would spring back first).
    static void sendCommand(WindowFixture &f, const QString &command)
    {
        for (QPushButton *b : f.cnt.ComPB) {
            if (b->text() == command) {
                b->click();
                return;
            }
        }
        f.cnt.CmdEF->setText(command);
        f.cnt.PushButton1->click();
    }

    // A hand changes what it holds: that counts, and leaves.
    static void change(Source source, Flight &flight)
    {
        switch (source) {
        case Source::Pad:
            flight.mouse->move({75, 50});
            break;
        case Source::Gamepad:
            flight.pad->setStick(VirtualPad::LeftY, 0.5);
            break;
        case Source::Keys:
            QTest::keyRelease(flight.sticks->win.Keys, Qt::Key_Up);
            break;
        default:
            break;
        }
    }

private slots:
    void takeOverEndsTheSticks_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("command");
        const QList<QPair<const char *, Source>> sources = {{"pad", Source::Pad},
                                                            {"gamepad", Source::Gamepad},
                                                            {"keys", Source::Keys},
                                                            {"typed", Source::Typed},
                                                            {"played", Source::Played}};
        const QStringList commands = {"takeoff",
                                      "land",
                                      "stop",
                                      "emergency",
                                      "forward 50",
                                      "cw 45",
                                      "flip f",
                                      "go 100 0 0 50",
                                      "curve 50 50 80 100 0 80 30 m1",
                                      "jump 100 0 100 50 0 m1 m2"};
        for (const auto &[name, source] : sources) {
            for (const QString &command : commands)
                QTest::addRow("%s, then %s", name, qPrintable(command)) << int(source) << command;
        }
    }
    void takeOverEndsTheSticks()
    {
        QFETCH(int, source);
        QFETCH(QString, command);
        const Source from = Source(source);
        Flight flight;
        startFlying(from, flight);
        if (QTest::currentTestFailed())
            return;
        WindowFixture &f = flight.f();
        sendCommand(f, command);
        QTRY_VERIFY(f.peer.payloads().contains(command));
        const qsizetype after = f.peer.payloads().lastIndexOf(command) + 1;
        // Three repeat periods without a stick value.
        f.peer.settle(3 * StickRepeater::kRepeatMs + 50);
        QVERIFY2(rcAfter(f.peer.payloads(), after) == 0, qPrintable(f.peer.payloads().mid(after).join(u", ")));
        if (!isHand(from))
            return;
        // The hand's next change leaves.
        change(from, flight);
        QTRY_VERIFY(rcAfter(f.peer.payloads(), after) >= 1);
        if (flight.mouse)
            flight.mouse->release({75, 50});
    }

    // A played "rc" in force: PAUSE holds the drone where it is, STOP
    // centres it before its landing. The first centring lost, the drone
    // still hears one; then nothing repeats.
    void pauseAndStopCentrePlayedSticks_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("PAUSE") << false;
        QTest::newRow("STOP") << true;
    }
    void pauseAndStopCentrePlayedSticks()
    {
        QFETCH(bool, stop);
        Flight flight;
        startFlying(Source::Played, flight);
        if (QTest::currentTestFailed())
            return;
        WindowFixture &f = flight.f();
        f.peer.drop(kCentred.toUtf8());
        const qsizetype before = f.peer.payloads().size();
        (stop ? f.rec.StopBB : f.rec.PlayBB)->click();
        QVERIFY(!f.rec.mIsPlay);
        f.peer.settle(StickRepeater::kCentredRepeats * StickRepeater::kRepeatMs + 200);
        const QStringList after = f.peer.payloads().mid(before);
        QCOMPARE(f.peer.lost(), 1);
        QCOMPARE(int(after.count(kCentred)), StickRepeater::kCentredRepeats);
        QCOMPARE(rcAfter(after, 0), StickRepeater::kCentredRepeats);
        QVERIFY(!after.contains(heldValues(Source::Played)));
        if (stop) {
            // The centring's first copy went first (lost); the landing after it.
            QVERIFY(after.contains(QStringLiteral("land")));
        } else {
            QVERIFY(!after.contains(QStringLiteral("land")));
        }
        QVERIFY(!f.cnt.link().sticks().isRepeating());
    }

    // Disconnect with the sticks off centre, whoever set them: the
    // centring survives a loss, then the socket closes.
    void disconnectCentres_data()
    {
        QTest::addColumn<int>("source");
        QTest::newRow("pad") << int(Source::Pad);
        QTest::newRow("gamepad") << int(Source::Gamepad);
        QTest::newRow("keys") << int(Source::Keys);
        QTest::newRow("typed") << int(Source::Typed);
        QTest::newRow("played") << int(Source::Played);
    }
    void disconnectCentres()
    {
        QFETCH(int, source);
        Flight flight;
        startFlying(Source(source), flight);
        if (QTest::currentTestFailed())
            return;
        WindowFixture &f = flight.f();
        f.peer.drop(kCentred.toUtf8());
        const qsizetype before = f.peer.payloads().size();
        f.cnt.LeavePM->click();
        QTRY_COMPARE(f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        f.peer.settle(3 * StickRepeater::kRepeatMs);
        QCOMPARE(f.peer.lost(), 1);
        QCOMPARE(f.peer.payloads().mid(before), QStringList(DroneLink::kClosingCentrings - 1, kCentred));
        if (flight.mouse)
            flight.mouse->release({99, 50});
    }
};

QTEST_MAIN(TestSenders)
#include "test_senders.moc"
