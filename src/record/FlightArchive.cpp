// Keeping every recorded flight in the Flights folder.

#include "record/FlightArchive.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <functional>

namespace record {

namespace {
// Flights started within one second get numbers; past this many, the
// later ones of that second share the last name.
constexpr int kMaxFlightsPerSecond = 99;
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss");
} // namespace

void FlightArchive::began(const QDateTime &takeoff)
{
    mTakeoff = takeoff;
    mPath.clear();
    mWritten.clear();
}

void FlightArchive::forget()
{
    mTakeoff = QDateTime();
    mPath.clear();
    mWritten.clear();
}

QString FlightArchive::fileName(const QDateTime &takeoff, int n)
{
    const QString stamp = takeoff.toString(kStampFormat);
    return n <= 1 ? QStringLiteral("Flight %1.txt").arg(stamp) : QStringLiteral("Flight %1 (%2).txt").arg(stamp).arg(n);
}

bool FlightArchive::keep(const Texts &texts, QString *written, QString *reason)
{
    written->clear();
    if (!holdsFlight() || mFolder.isEmpty())
        return true;
    const QByteArray bytes = flightplan::build(texts);
    if (!mPath.isEmpty() && bytes == mWritten)
        return true;
    QDir folder(mFolder);
    if (!folder.mkpath(QStringLiteral("."))) {
        *reason = QStringLiteral("the folder \"%1\" could not be made").arg(QDir::toNativeSeparators(mFolder));
        return false;
    }
    // The flight's own name, chosen once: another flight of the same
    // second keeps its file.
    for (int n = 1; mPath.isEmpty(); ++n) {
        const QString path = folder.filePath(fileName(mTakeoff, n));
        if (!QFileInfo::exists(path) || n == kMaxFlightsPerSecond)
            mPath = path;
    }
    // Put in place only when whole: a crash meanwhile leaves the last one.
    QSaveFile file(mPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *reason = file.errorString();
        return false;
    }
    mWritten = bytes;
    *written = mPath;
    return true;
}

QStringList FlightArchive::recent(const QString &folder, int count)
{
    // The names hold the takeoff time, which sorts as text, and the
    // number of a later flight of the same second.
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\((\\d+)\\)\\.txt$"));
    QList<std::pair<QString, int>> flights;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("Flight *.txt")}, QDir::Files)) {
        const QRegularExpressionMatch match = numbered.match(name);
        flights.append(match.hasMatch() ? std::pair(match.captured(1), match.captured(2).toInt())
                                        : std::pair(name.chopped(4), 1));
    }
    std::sort(flights.begin(), flights.end(), std::greater<>());
    QStringList paths;
    for (const auto &[stem, n] : flights.first(std::min<qsizetype>(count, flights.size())))
        paths << QDir(folder).filePath(n == 1 ? stem + QStringLiteral(".txt") : QStringLiteral("%1 (%2).txt").arg(stem).arg(n));
    return paths;
}

QString flightsFolderBeside(const QString &flightLogFolder)
{
    return QDir(flightLogFolder).filePath(QStringLiteral("Flights"));
}

} // namespace record
