#pragma once
// Everything that differs between the platforms Flitbench runs on.

#include <QString>

class QAbstractSocket;
class QProcess;

namespace platform {

// The line end that recorded texts and flight plan files use on every
// platform (they travel between machines).
inline const QString kCrLf = QStringLiteral("\r\n");

// The platform's own line end, used where text is only shown: status
// labels and the message log.
QString lineEnd();

// File name of the video player inside the "ffmpeg" folder beside the
// program.
QString playerFileName();

// ---- sockets ---------------------------------------------------------------

// Stops the system from failing a read on this UDP socket because an
// earlier datagram from it was answered with ICMP "port unreachable".
// Windows reports that answer as an error of the socket's next read, so a
// command sent where nothing listens yet (a simulator not started, a drone
// rebooting) breaks the read of the replies that follow; other systems do
// not report it on unconnected UDP sockets.
//
// Call right after each successful bind(): the setting belongs to the
// descriptor that the bind creates, and a socket closed and bound again
// has a new one. True when the socket now reports no such errors (always,
// for a bound socket, where the system never reports them); false when
// the socket has no descriptor (not bound) or the system refused.
bool stopPortUnreachableErrors(QAbstractSocket &socket);

// ---- the video player --------------------------------------------------------

// Which files may be chosen as the video player.
enum class PlayerRule {
    AnyFile,   // whatever the user picks; starting it is the judge
    ExeOnly,   // only a name ending in ".exe", in any letter case: a batch
               // file (.bat, .cmd) runs through the command interpreter,
               // whose quoting the argument list does not protect, so a
               // frame-rate text could start another program
};

// This platform's rule: ExeOnly on Windows, AnyFile elsewhere.
PlayerRule playerRule();

// Empty when `path` may be the video player under `rule`; otherwise one
// plain sentence for the message log saying why it is refused. Only the
// name is judged, not whether the file exists or runs; an empty path is
// the caller's to handle (a cancelled dialog).
QString playerRefusal(const QString &path, PlayerRule rule = playerRule());

// ---- child processes ---------------------------------------------------------

// Ties the life of `process`'s child to this program's, so that the child
// never outlives it, even when the program crashes or is killed.
//
// Call once on the QProcess, before its first start(), on the thread that
// lives as long as the program (the GUI thread); it holds for every later
// start() of the same QProcess. Nothing needs to be called after start().
// The child is still ended as before (terminate, kill, finished); this
// only covers the program ending first.
//
// Linux: the child asks for SIGKILL when the thread that started it ends
// (the parent-death signal, set between fork and exec), and ends itself at
// once if the program is already gone by then.
// Windows: when the process has started (its `started` signal, which
// start() emits), the child is put into a job object that the program
// holds open until it ends and that kills its processes when it closes;
// the system closes it however the program ends. Whatever the child starts
// in the moment before that is not in the job (the player starts nothing).
// Elsewhere: nothing is done; the child may outlive the program.
void bindToProgramLife(QProcess &process);

} // namespace platform
