/*
 * Runs X tools as child processes on the test display and reads their output. run starts each tool
 * with environment() and a 15 s limit; findWindow parses xwininfo's tree, xdotool moves, clicks
 * and types, and ffmpeg takes screenshots. connectToSimulator and openVideoWindow click at fixed
 * offsets from a window found earlier. openVideoWindow also finds menu titles in a screenshot with
 * textRuns, and placeWindow keeps moving a window until findWindow reports the wanted corner.
 * Child collects a started program's output as it is read.
 */
#include "XSession.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QRegularExpression>

#include <X11/Xlib.h>


namespace xsession {

namespace {

bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, arguments);
    // A tool that hangs is killed and waited for, so it does not outlive the call. Success also
    // needs a normal exit with code 0.
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

QString display()
{
    // Empty unless FLITBENCH_PRIVATE_NETNS is exactly "1"; then the name comes from
    // FLITBENCH_TEST_DISPLAY, which may itself be empty.
    if (qgetenv("FLITBENCH_PRIVATE_NETNS") != "1")
        return {};
    return qEnvironmentVariable("FLITBENCH_TEST_DISPLAY");
}

const char *skipReason()
{
    return "needs the X server that scripts/test.sh starts in its private network namespace";
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("x11"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    return env;
}

Window findWindow(const QString &title)
{
    QByteArray tree;
    if (!run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, &tree))
        return {};
    // e.g.  0x200007 "Flitbench": ("Flitbench" "Flitbench")  780x550+0+0  +0+0
    // The second pair is the position on the screen.
    const QRegularExpression line(
        QStringLiteral("\"%1\": \\(.*\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+(-?\\d+)\\+(-?\\d+)")
            .arg(QRegularExpression::escape(title)));
    // Qt makes helper windows of a few pixels under the program's name (the
    // client leader): the window is the largest of that title, and none of
    // those helpers.
    constexpr int kSmallestWindowPx = 50;
    Window found;
    QRegularExpressionMatchIterator matches = line.globalMatch(QString::fromUtf8(tree));
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        // Captures 1 and 2 are the width and height; 5 and 6 are the second pair, used as the
        // position.
        const QRect geometry(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(1).toInt(),
                             m.captured(2).toInt());
        if (geometry.width() < kSmallestWindowPx || geometry.height() < kSmallestWindowPx)
            continue;
        // Among windows at least 50 px each way, the largest area wins; on a tie the first one
        // listed is kept.
        if (!found.found || geometry.width() * geometry.height() > found.geometry.width() * found.geometry.height())
            found = {geometry, true};
    }
    return found;
}

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

bool clickAt(QPoint at)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool replaceFocusedText(const QString &text)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")})
           && xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool keyRepeatOn()
{
    ::Display *x = XOpenDisplay(qPrintable(display()));
    if (!x)
        return false;
    XAutoRepeatOn(x);
    XKeyboardState state;
    XGetKeyboardControl(x, &state);
    // The setting is read back after the change, and false comes back if the server still reports
    // auto-repeat off.
    XCloseDisplay(x);
    return state.global_auto_repeat == AutoRepeatModeOn;
}

QImage screenshot()
{
    QByteArray png;
    if (!run(QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
              QStringLiteral("x11grab"), QStringLiteral("-i"), display(),
              QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
              QStringLiteral("image2pipe"), QStringLiteral("-vcodec"), QStringLiteral("png"),
              QStringLiteral("-")},
             &png))
        return {};
    return QImage::fromData(png, "PNG");
}

// The horizontal centres of the runs of dark (text) pixels along a row, a
// gap of more than gapPx ending a run: the menu titles of a menu bar.
QList<int> textRuns(const QImage &screen, int y, int left, int right, int gapPx)
{
    QList<int> centres;
    int start = -1, last = -1;
    for (int x = left; x <= right; ++x) {
        bool dark = false;
        // A column counts as dark when any of the nine pixels from y-4 to y+4 is below gray 110,
        // so text that sits a little above or below the row is still caught.
        for (int dy = -4; dy <= 4 && !dark; ++dy)
            dark = qGray(screen.pixel(x, y + dy)) < 110;
        if (!dark)
            continue;
        // With gapPx 12 and dark columns at 10–20 and 40–50: at x 40 the gap of 20 exceeds 12, so
        // 15 is pushed and a new run starts; 45 is pushed after the loop.
        if (start >= 0 && x - last > gapPx) {
            centres << (start + last) / 2;
            start = -1;
        }
        if (start < 0)
            start = x;
        last = x;
    }
    if (start >= 0)
        centres << (start + last) / 2;
    return centres;
}

bool connectToSimulator(const Window &controller, Child &sim, QString *why)
{
    const QPoint at = controller.geometry.topLeft();
    const bool clicked = clickAt(at + controls::kAddressField.center())
                         && replaceFocusedText(QStringLiteral("127.0.0.2"));
    // Gives the field time to take the typed text before Connect is clicked. The clicks that
    // follow stop at the first one that fails.
    QThread::msleep(300);
    if (!clicked || !clickAt(at + controls::kConnect.center()) || !clickAt(at + controls::kCommand.center())
        || !sim.waitForOutput(QStringLiteral("command -> ok"))) {
        *why = QStringLiteral("the simulator did not answer \"command\":\n") + sim.output();
        return false;
    }
    return true;
}

namespace {
// Waits for a window of that title.
Window waitForWindow(const QString &title)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const Window w = findWindow(title);
        if (w.found)
            return w;
        QThread::msleep(50);
    }
    return {};
}
} // namespace

Window openVideoWindow(const Window &controller, const Window &recplay, int width, int bottom)
{
    // The menu bar is taken to be the top 24 pixels of the Record & Play window. Titles are
    // searched 2 px inside its edges, and the third run found is clicked.
    const QRect bar(recplay.geometry.left(), recplay.geometry.top(), recplay.geometry.width(), 24);
    QThread::msleep(300);
    const QList<int> titles = textRuns(screenshot(), bar.center().y(), bar.left() + 2, bar.right() - 2);
    if (titles.size() < 3 || !clickAt(QPoint(titles.at(2), bar.center().y())))
        return {};
    QThread::msleep(500);
    // The menu's fifth item, counted from the top, where the windows are
    // listed (switches and the language come after them).
    if (!xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")})
        || !waitForWindow(QStringLiteral("Video")).found)
        return {};
    // The Video window goes 10 px below the controller's bottom edge, starting at the screen's
    // left, `width` wide and down to `bottom`.
    const int top = controller.geometry.bottom() + 10;
    return placeWindow(QStringLiteral("Video"), QRect(0, top, width, bottom - top));
}

Window placeWindow(const QString &title, const QRect &place)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const Window w = findWindow(title);
        if (w.found && w.geometry.topLeft() == place.topLeft())
            return w;
        // The name is anchored so that only that exact title matches, and %@ moves and sizes every
        // window the search found.
        xdotool({QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$'),
                 QStringLiteral("windowmove"), QStringLiteral("%@"), QString::number(place.left()),
                 QString::number(place.top()), QStringLiteral("windowsize"), QStringLiteral("%@"),
                 QString::number(place.width()), QString::number(place.height())});
        QThread::msleep(300);
    }
    return {};
}

Child::~Child()
{
    // Killed and waited for, so the program never outlives its Child.
    mProcess.kill();
    mProcess.waitForFinished();
}

QString Child::output()
{
    // Each read is appended to mOutput, since readAllStandardOutput hands out each byte only once.
    mOutput += QString::fromUtf8(mProcess.readAllStandardOutput());
    return mOutput;
}

bool Child::waitForOutput(const QString &text, int patienceMs)
{
    QDeadlineTimer deadline(patienceMs);
    while (!output().contains(text)) {
        if (deadline.hasExpired() || mProcess.state() != QProcess::Running)
            return false;
        // Waits at most 100 ms, so the deadline and the process state are checked at least that
        // often.
        mProcess.waitForReadyRead(100);
    }
    return true;
}

} // namespace xsession
