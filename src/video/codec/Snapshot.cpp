/*
 * Writes a picture as a PNG through QSaveFile, so the file appears under its timed name only once
 * commit() succeeds.
 */
#include "video/codec/Snapshot.h"

#include "video/VideoText.h"

#include <QDir>
#include <QSaveFile>

namespace video {

SavedSnapshot saveSnapshot(const QImage &picture, const QString &folder, const QDateTime &takenAt)
{
    if (picture.isNull())
        return {{}, QStringLiteral("there is no picture yet")};
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder))};
    const QString path = timedFileName(folder, QStringLiteral("Snapshot"), takenAt, QStringLiteral("png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {path, file.errorString()};
    // A failed save reports the device's own error when there is one, else blames the encoder;
    // cancelWriting() keeps the half-written data from ever taking that name.
    if (!picture.save(&file, "PNG")) {
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : QStringLiteral("the picture cannot be encoded");
        file.cancelWriting();
        return {path, why};
    }
    // Synced, then renamed into place.
    if (!file.commit())
        return {path, file.errorString()};
    return {path, {}};
}

} // namespace video
