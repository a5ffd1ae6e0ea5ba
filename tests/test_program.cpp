// The built program as a user starts it, under a real X server: both
// windows appear with their titles and sizes, the Record & Play window
// stands beside the controller. Needs the X server that scripts/test.sh
// starts inside its private network namespace.

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

struct XWindow {
    QRect geometry;
    bool found = false;
};

// Reads a top-level window's geometry from the X server's own tree.
XWindow findWindow(const QString &display, const QString &title)
{
    QProcess xwininfo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xwininfo.setProcessEnvironment(env);
    xwininfo.start("xwininfo", {"-root", "-tree"});
    if (!xwininfo.waitForFinished(5000))
        return {};
    const QString tree = QString::fromUtf8(xwininfo.readAllStandardOutput());
    // e.g.  0x200007 "Flitbench": ("Flitbench" "Flitbench")  780x550+0+0  +0+0
    const QRegularExpression line(
        QStringLiteral("\"%1\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)")
            .arg(QRegularExpression::escape(title)));
    const QRegularExpressionMatch m = line.match(tree);
    if (!m.hasMatch())
        return {};
    return {QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                  m.captured(2).toInt()),
            true};
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void startsWithBothWindows()
    {
        const QString display = qEnvironmentVariable("FLITBENCH_TEST_DISPLAY");
        if (display.isEmpty())
            QSKIP("needs the X server started by scripts/test.sh");
        if (qgetenv("FLITBENCH_PRIVATE_NETNS") != "1")
            QSKIP("only inside the private network namespace of scripts/test.sh");

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(FLITBENCH_BINARY), {});
        QVERIFY(program.waitForStarted(5000));

        XWindow controller;
        XWindow recorder;
        QTRY_VERIFY_WITH_TIMEOUT(
            (controller = findWindow(display, "Flitbench")).found
                && (recorder = findWindow(display, "Record & Play")).found,
            15000);
        QCOMPARE(controller.geometry.size(), QSize(780, 550));
        QCOMPARE(recorder.geometry.width(), 400);
        QVERIFY(recorder.geometry.height() >= 460);   // the menu bar sits above the content
        QTRY_VERIFY_WITH_TIMEOUT(
            (recorder = findWindow(display, "Record & Play")).geometry.left()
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
