#pragma once
// Driving whole programs on the X server that scripts/test.sh starts in
// its private network namespace: finding top-level windows, clicking and
// typing as a user does (xdotool), and taking screenshots (ffmpeg's X11
// grabber). Linux-only, like the tests that use it.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

namespace xsession {

// The test display, or empty when the test must be skipped (no X server,
// or not inside the private network namespace).
QString display();
// Why display() is empty, for QSKIP.
const char *skipReason();

// The environment of a program shown on the test display: the X platform,
// real SDL video (ffplay shows a window), no sound device.
QProcessEnvironment environment();

struct Window {
    QRect geometry;   // on the screen, without any frame
    bool found = false;
};

// The top-level window whose title is exactly `title` (the largest of
// that title, Qt's helper windows of a few pixels left out).
Window findWindow(const QString &title);

// Runs xdotool with the arguments; false when it fails.
bool xdotool(const QStringList &arguments);
// Moves the pointer to `at` (screen coordinates) and clicks the left button.
bool clickAt(QPoint at);
// Selects all text of the focused field and types `text` in its place.
bool replaceFocusedText(const QString &text);

// Switches the X server's key auto-repeat on (as it is by default) in
// case something switched it off: a held key is then repeated. False when
// the server cannot be reached or keeps it off.
bool keyRepeatOn();

// The whole screen; a null image when it could not be taken.
QImage screenshot();

// The horizontal centres of the runs of dark (text) pixels along a row, a
// gap of more than gapPx ending a run: the menu titles of a menu bar.
QList<int> textRuns(const QImage &screen, int y, int left, int right, int gapPx = 12);

// The controls' places in the controller window (left, top, width, height).
namespace controls {
inline const QRect kAddressField(73, 8, 107, 22);
inline const QRect kConnect(310, 8, 100, 28);
inline const QRect kDisconnect(310, 35, 100, 28);
inline const QRect kCommand(406, 8, 100, 28);
inline const QRect kStreamOn(600, 8, 100, 28);
inline const QRect kStreamOff(600, 35, 100, 28);
inline const QRect kCommandField(75, 343, 341, 22);
inline const QRect kSend(421, 343, 80, 20);
} // namespace controls

class Child;

// Moves and sizes the window of that title (every one of that name) until
// it stands there: the program may still be placing a window it has just
// shown. Not found when it does not get there.
Window placeWindow(const QString &title, const QRect &place);

// The program's controller pointed at the simulator on 127.0.0.2 (nothing
// is sent before the address field holds it), Connect and "command";
// false, with why, when the simulator did not answer it.
bool connectToSimulator(const Window &controller, Child &sim, QString *why);
// Window > Video from the Record & Play window's menu bar (its third
// menu, its fifth item), moved below the controller, whose
// buttons it would cover (there is no window manager to place it), `width`
// wide and down to `bottom`; not found when it did not open.
Window openVideoWindow(const Window &controller, const Window &recplay, int width, int bottom);

// A program started by a test, its output collected as it comes; killed
// when it goes.
class Child {
public:
    ~Child();
    QString output();
    // Waits up to patienceMs for the text in its output; false when it
    // does not come or the program ends.
    bool waitForOutput(const QString &text, int patienceMs = 20000);
    QProcess &process() { return mProcess; }

private:
    QProcess mProcess;
    QString mOutput;
};

} // namespace xsession
