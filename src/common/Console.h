#pragma once
// What console programs need of the platform: whether output goes to a
// terminal, writing to an output that may be closed, and hearing that the
// user wants the program to end (Ctrl+C, a termination request, the
// terminal or console window closing).

#include <functional>

class QByteArray;
class QCoreApplication;

namespace console {

// True when standard output is a terminal (not a pipe or a file).
bool stdoutIsTerminal();

// From now on a closed standard output (a pipe whose reader has ended, a
// terminal that is gone) never ends the program: writing to it fails, and
// writeOut() tells that once. On POSIX systems the signal such a write
// raises is ignored; Windows raises none. Call once, before writing.
void keepRunningWithoutOutput();

// Writes bytes to standard output and flushes them. Once a write fails
// (the output is closed), says so once on standard error, if that can
// still be written, and writes nothing more; false then. While a stop
// request is being answered (onStopRequest), the bytes are held back and
// written once the answer is complete, so that the program's answer to
// the request comes before anything that could fail or block.
bool writeOut(const QByteArray &bytes);

// Calls onStop on the event loop's thread once the user asks the program
// to end (within the timer's 50 ms). The answer to the request is complete
// when onStop returns, or, when onStop calls answerGoesOn(), once the
// program calls stopAnswered() (a landing that is sent again). Requests
// that arrive before it is complete are part of the first (a closing
// terminal sends two hang-ups a few ms apart); a request after it ends the
// program at once, with exit code 130. So onStop does first what must not
// be missed (a landing); what follows runs on the event loop. The program
// must call finished() when it is done, so that a closing console (which
// Windows ends a few seconds after asking) waits for it. Install once.
void onStopRequest(QCoreApplication &app, std::function<void()> onStop);
// From within onStop: the answer goes on after onStop returns.
void answerGoesOn();
// The answer that answerGoesOn() announced is complete.
void stopAnswered();
// Writes what output is still held.
void finished();

} // namespace console
