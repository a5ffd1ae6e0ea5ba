// Saving and opening flight plan files.

#include "record/FlightPlanFile.h"

#include <QFile>
#include <QSaveFile>

namespace fp = record::flightplan;

namespace flightplan {

bool saveFile(const QString &path, const std::array<QString, fp::kForms> &texts, QString *reason)
{
    const QByteArray bytes = fp::build(texts);
    // Written beside the old file and put in its place only when complete:
    // a failed save leaves the old flight plan as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool readFile(const QString &path, QByteArray *bytes, QString *reason)
{
    const QString tooLarge =
        QStringLiteral("The file is larger than %1 MiB.").arg(kMaxFileSize / (1024 * 1024));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    // The size refuses a large file before anything is read; reading at
    // most one byte past the limit catches what reports no size (a pipe, a
    // device). Small pieces keep a small file's buffer small.
    if (file.size() > kMaxFileSize) {
        *reason = tooLarge;
        return false;
    }
    QByteArray read;
    while (read.size() <= kMaxFileSize) {
        const QByteArray piece = file.read(qMin<qint64>(64 * 1024, kMaxFileSize + 1 - read.size()));
        if (piece.isEmpty())
            break;
        read += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    if (read.size() > kMaxFileSize) {
        *reason = tooLarge;
        return false;
    }
    *bytes = std::move(read);
    return true;
}

} // namespace flightplan
