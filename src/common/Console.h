#pragma once
// What console programs need of the platform: whether output goes to a
// terminal, and hearing that the user wants the program to end (Ctrl+C, a
// termination request, the terminal or console window closing).

#include <functional>

class QCoreApplication;

namespace console {

// True when standard output is a terminal (not a pipe or a file).
bool stdoutIsTerminal();

// Calls onStop on the event loop's thread once the user asks the program
// to end; a second request while the first is being handled ends the
// program at once with exit code 130. The program must call finished()
// when it has done what onStop started, so that a closing console (which
// Windows ends a few seconds after asking) waits for it. Install once.
void onStopRequest(QCoreApplication &app, std::function<void()> onStop);
void finished();

} // namespace console
