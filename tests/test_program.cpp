// The built program as a user starts it, under a real X server: both
// windows appear with their titles and sizes, the Record & Play window
// stands beside the controller; a key held down in the Sticks window
// through the X server's own auto-repeat flies a steady stick. Needs the
// X server that scripts/test.sh starts inside its private network
// namespace.

#include "LoopbackPeer.h"
#include "XSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using xsession::findWindow;
using xsession::Window;

namespace {

constexpr int kPatience = 20000;   // ms a window may take

// The controls' places in the controller window (left, top, width, height).
const QRect kAddressField(73, 8, 107, 22);
const QRect kConnect(310, 8, 100, 28);

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void startsWithBothWindows()
    {
        if (xsession::display().isEmpty())
            QSKIP(xsession::skipReason());

        QProcess program;
        program.setProcessEnvironment(xsession::environment());
        program.start(QStringLiteral(FLITBENCH_BINARY), {});
        QVERIFY(program.waitForStarted(5000));

        Window controller;
        Window recorder;
        QTRY_VERIFY_WITH_TIMEOUT(
            (controller = findWindow("Flitbench")).found
                && (recorder = findWindow("Record & Play")).found,
            15000);
        QCOMPARE(controller.geometry.size(), QSize(780, 550));
        QCOMPARE(recorder.geometry.width(), 400);
        QVERIFY(recorder.geometry.height() >= 460);   // the menu bar sits above the content
        QTRY_VERIFY_WITH_TIMEOUT(
            (recorder = findWindow("Record & Play")).geometry.left()
                == controller.geometry.right() + 1 + 8,
            5000);
        QCOMPARE(recorder.geometry.top(), controller.geometry.top());

        // Ended without closing its window: nothing is sent to the drone.
        program.kill();
        QVERIFY(program.waitForFinished(5000));
    }

    // The arrow key Up held down for 2.5 s in the Sticks window, the X
    // server repeating it: once ramped in, the drone gets a steady 50 until
    // the key goes up, and then the centring.
    void heldKeyFliesSteadily()
    {
        if (xsession::display().isEmpty())
            QSKIP(xsession::skipReason());
        QVERIFY(xsession::keyRepeatOn());
        LoopbackPeer drone(8889);
        QTemporaryDir home;
        QProcessEnvironment env = xsession::environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(FLITBENCH_BINARY), {});
        QVERIFY(program.waitForStarted(5000));

        Window controller, recplay, sticks;
        QTRY_VERIFY_WITH_TIMEOUT((controller = findWindow(QStringLiteral("Flitbench"))).found, kPatience);
        QTRY_VERIFY_WITH_TIMEOUT((recplay = findWindow(QStringLiteral("Record & Play"))).found, kPatience);
        const QPoint at = controller.geometry.topLeft();
        // Nothing is sent before the address field holds the peer's.
        QVERIFY(xsession::clickAt(at + kAddressField.center()));
        QVERIFY(xsession::replaceFocusedText(QStringLiteral("127.0.0.2")));
        QTest::qWait(300);
        QVERIFY(xsession::clickAt(at + kConnect.center()));
        // Window > Sticks: the menu bar's first title, two menus right (the
        // Window menu opens with its first item active), the sixth item.
        QTRY_VERIFY_WITH_TIMEOUT((recplay = findWindow(QStringLiteral("Record & Play"))).found, kPatience);
        QVERIFY(xsession::clickAt(recplay.geometry.topLeft() + QPoint(20, 11)));
        QTest::qWait(500);
        QVERIFY(xsession::xdotool({QStringLiteral("key"), QStringLiteral("Right"), QStringLiteral("Right"),
                                   QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                   QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT((sticks = findWindow(QStringLiteral("Sticks"))).found, kPatience);
        QTest::qWait(500);
        sticks = findWindow(QStringLiteral("Sticks"));
        // The key area is the window's last row.
        QVERIFY(xsession::clickAt(QPoint(sticks.geometry.center().x(), sticks.geometry.bottom() - 20)));
        QTest::qWait(300);

        const QString steady = QStringLiteral("rc 0 50 0 0");
        QVERIFY(xsession::xdotool({QStringLiteral("keydown"), QStringLiteral("Up")}));
        const bool ramped = drone.waitFor(1, 5000)
                            && QTest::qWaitFor([&] { return drone.payloads().contains(steady); }, 5000);
        drone.settle(2500);
        const qsizetype heldUntil = drone.payloads().size();
        QVERIFY(xsession::xdotool({QStringLiteral("keyup"), QStringLiteral("Up")}));
        QVERIFY2(ramped, qPrintable(drone.payloads().join(u',')));
        QTRY_VERIFY_WITH_TIMEOUT(drone.payloads().mid(heldUntil).contains(QStringLiteral("rc 0 0 0 0")), 5000);
        const QStringList p = drone.payloads();
        const QStringList held = p.mid(p.indexOf(steady), heldUntil - p.indexOf(steady));
        QVERIFY(held.size() >= 10);
        QVERIFY2(held.count(steady) == held.size(), qPrintable(held.join(u',')));

        program.kill();
        QVERIFY(program.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
