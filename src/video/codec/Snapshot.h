#pragma once
// A snapshot's file: the picture encoded as PNG and synced to disk before
// it takes its name, so a file by that name is always whole. Encoding a
// picture of the drone's size takes a good part of a second's fifth: this
// runs on a worker thread, never on the GUI thread (StreamReceiver).

#include <QDateTime>
#include <QImage>
#include <QString>

namespace video {

struct SavedSnapshot {
    QString path;    // the file written, or the one that could not be; empty when none was named
    QString error;   // empty when it was written
};

// Writes the picture into folder (made when needed) as "Snapshot <date and
// time>.png" for takenAt, never over another file.
SavedSnapshot saveSnapshot(const QImage &picture, const QString &folder, const QDateTime &takenAt);

} // namespace video
