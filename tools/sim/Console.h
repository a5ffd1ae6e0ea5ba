#pragma once
// The one thing about the terminal that differs between platforms.

namespace sim {

// True when standard output is a terminal (not a pipe or a file): only
// then is a live status line drawn.
bool stdoutIsTerminal();

} // namespace sim
