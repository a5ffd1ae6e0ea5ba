#pragma once
// What /proc tells about processes: parents, names, states and memory.
// Linux-only, like the tests and benchmarks that use it.

#include <QByteArray>
#include <QList>
#include <optional>

namespace proc {

struct Stat {
    QByteArray name;   // the command name, which may hold blanks and brackets
    char state = 0;    // 'R', 'S', ..., 'Z' for a child not yet reaped
    qint64 parent = 0;
};

// The process's /proc/<pid>/stat; nothing once it is gone.
std::optional<Stat> stat(qint64 pid);

// Every process whose parent is `parent`, those not yet reaped included.
QList<qint64> children(qint64 parent);

// A field of /proc/<pid>/status given in kB, such as "VmRSS:" or
// "VmHWM:"; pid 0 is this process. -1 when unknown.
qint64 statusKiB(qint64 pid, const char *key);

} // namespace proc
