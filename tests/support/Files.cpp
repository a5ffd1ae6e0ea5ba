/*
 * Reads or writes a file whole; a failed read gives placeholder bytes, not an empty array, so it
 * cannot match empty content.
 */
#include "Files.h"

#include <QFile>

namespace files {

QByteArray bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace files
