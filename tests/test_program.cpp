// The built program as a user starts it, under a real X server: both
// windows appear with their titles and sizes, the Record & Play window
// stands beside the controller. Needs the X server that scripts/test.sh
// starts inside its private network namespace.

#include "XSession.h"

#include <QProcess>
#include <QTest>

using xsession::findWindow;
using xsession::Window;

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
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
