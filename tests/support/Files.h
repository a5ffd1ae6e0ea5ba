#pragma once
// A file's bytes read or written whole, for tests that check files.

#include <QByteArray>
#include <QString>

namespace files {

// The file's bytes; "<unreadable>" when it cannot be read.
QByteArray bytes(const QString &path);

// Creates or replaces the file with these bytes; false when that failed.
bool write(const QString &path, const QByteArray &bytes);

} // namespace files
