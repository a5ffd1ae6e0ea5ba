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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    // In pieces: a pipe or a device reports no size.
    QByteArray read;
    for (;;) {
        const QByteArray piece = file.read(1024 * 1024);
        if (piece.isEmpty())
            break;
        read += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    *bytes = std::move(read);
    return true;
}

} // namespace flightplan
