/*
 * Reads Linux /proc text files to answer questions about processes: stat parses one process's stat
 * line into name, state and parent, children runs stat on every numeric /proc entry to find a
 * parent's children, and statusKiB picks one kB field out of a status file.
 */
#include "Proc.h"

#include <QDir>
#include <QFile>

namespace proc {

std::optional<Stat> stat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid ...": the name runs to the last ")".
    const QByteArray line = file.readAll();
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    // Skipping ") " leaves the state as the first field and the parent pid as the second; a name
    // that holds ")" still works because close is the last one.
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest[0].isEmpty())
        return std::nullopt;
    return Stat{line.mid(open + 1, close - open - 1), rest[0].at(0), rest[1].toLongLong()};
}

QList<qint64> children(qint64 parent)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const std::optional<Stat> s = stat(pid);
        if (s && s->parent == parent)
            found << pid;
    }
    return found;
}

qint64 statusKiB(qint64 pid, const char *key)
{
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status")
                          : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace proc
