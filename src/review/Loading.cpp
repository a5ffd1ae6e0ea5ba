// Bringing a flight's parts together from its files.

#include "review/FlightReview.h"

#include "flightlog/Columns.h"
#include "flightlog/Csv.h"
#include "video/codec/VideoFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace review {

namespace {

// A recording whose name's time lies this far outside a flight without
// tags to say otherwise is another flight's.
constexpr double kNameSlackS = 5;

// The local time in a file name such as "Flight 2026-12-13 18-45-02.csv"
// or "Video 2026-12-13 18-45-02.mkv"; invalid when there is none.
QDateTime nameTime(const QString &path)
{
    // Static so the pattern is built once; matched against the file name alone, so dates in folder
    // names do not count. A name with no such stamp, or an impossible date, gives an invalid
    // QDateTime.
    static const QRegularExpression stamp(QStringLiteral("(\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)"));
    const QRegularExpressionMatch match = stamp.match(QFileInfo(path).fileName());
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH-mm-ss"))
                            : QDateTime();
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The measured positions over mission pads in the log's rows: the pad's
// id 1 to 8 with x, y and z; a repeat of the last point left out.
QList<TrackPoint> measuredTrack(const QByteArray &bytes)
{
    QList<TrackPoint> track;
    flightlog::LogHeader header;
    bool cutOff = false;
    QString reason;
    // Where mid, x, y and z sit in a row; looked up by name on the first row and kept for the
    // rest, -1 when the log lacks one.
    int at[4] = {-1, -1, -1, -1};
    bool known = false;
    flightlog::readLogRows(
        bytes, &header,
        [&](const QList<QByteArrayView> &cells, QByteArrayView) {
            if (!known) {
                const char *names[4] = {"mid", "x", "y", "z"};
                for (int k = 0; k < 4; ++k)
                    at[k] = int(header.columns.indexOf(QLatin1String(names[k])));
                known = true;
            }
            // v[0] is the time from the first cell; a missing column gives NaN, so such a log
            // yields no track at all.
            double v[5];
            v[0] = flightlog::cellNumber(cells.value(0));
            for (int k = 0; k < 4; ++k)
                v[k + 1] = at[k] >= 0 ? flightlog::cellNumber(cells.value(at[k])) : qQNaN();
            // NaN in mid becomes 0, so rows without a pad fail the 1 to 8 check like any other id
            // out of range.
            const int pad = std::isnan(v[1]) ? 0 : int(v[1]);
            if (pad < 1 || pad > 8 || std::isnan(v[0]) || std::isnan(v[2]) || std::isnan(v[3]) || std::isnan(v[4]))
                return;
            const TrackPoint p{v[0], pad, plan::Point{v[2], v[3], v[4]}};
            // Only an exact repeat of the last point at the same pad is dropped; the same point
            // after another pad is kept.
            if (!track.isEmpty() && track.last().pad == p.pad && track.last().point.x == p.point.x
                && track.last().point.y == p.point.y && track.last().point.z == p.point.z)
                return;
            track << p;
        },
        &cutOff, &reason);
    return track;
}

// A recording opened and placed with its first picture at startS.
Recording placed(const QString &path, std::shared_ptr<video::VideoFile> file, double startS,
                                Placement placement)
{
    Recording r;
    r.path = path;
    r.file = std::move(file);
    r.startS = startS;
    r.placement = placement;
    // Picture times in ms from the file, moved onto the flight's clock: startS 12.5 and 40 ms
    // gives 12.54 s.
    for (const qint64 ms : r.file->info().timesMs)
        r.timesS << startS + double(ms) / 1000;
    // The stream's stops, found once here for videoGaps: pictures 0.8 s apart give a gap, 0.04 s
    // apart do not.
    for (qsizetype i = 1; i < r.timesS.size(); ++i)
        if (r.timesS[i] - r.timesS[i - 1] > kVideoGapS)
            r.gaps.append({r.timesS[i - 1], r.timesS[i]});
    return r;
}

std::shared_ptr<video::VideoFile> openVideo(const QString &path, QString *reason)
{
    auto file = std::make_shared<video::VideoFile>();
    // open fills reason; a null result tells the caller the recording cannot be used.
    if (!file->open(path, reason))
        return nullptr;
    return file;
}

bool loadLog(Flight &flight, const QString &path, QString *reason)
{
    QByteArray bytes;
    qsizetype rows = 0;
    bool cutOff = false;
    // The states come from the same bytes as the track, so the file is read once; failing here is
    // the only way loadLog returns false.
    if (!flightlog::readLogBytes(path, &bytes, reason) || !flight.states.loadBytes(bytes, &rows, &cutOff, reason))
        return false;
    flight.logPath = path;
    flight.track = measuredTrack(bytes);
    if (rows == 0)
        flight.notes << QStringLiteral("The flight log holds no states.");
    if (cutOff)
        flight.notes << QStringLiteral("The flight log ends inside a row (the program ended while writing it): "
                                       "that row is left out.");
    // A missing or unreadable commands file only adds a note: the log still counts as loaded.
    const QString commands = flightlog::commandsPathFor(path);
    QString why;
    if (!QFileInfo::exists(commands))
        flight.notes << QStringLiteral("No commands were kept beside this flight log (it was written before "
                                       "Flitbench kept them): the list of commands is empty.");
    else if (!flightlog::readCommandsFile(commands, &flight.commands, &why))
        flight.notes << QStringLiteral("The commands \"%1\" could not be read (%2).").arg(native(commands), why);
    return true;
}

// The flight's recordings in these folders: those whose tag names its
// log, and those without tags whose names' times lie within it.
void findRecordings(Flight &flight, const QStringList &folders, const QString &alreadyOpen)
{
    const QString logName = QFileInfo(flight.logPath).fileName();
    const QDateTime logStart = nameTime(flight.logPath);
    const double span = flight.endS();
    // Starts with the recording already open, so it is not added twice, and a file met in both
    // folders (when they are the same) is handled once.
    QSet<QString> seen{QFileInfo(alreadyOpen).absoluteFilePath()};
    for (const QString &folder : folders) {
        for (const QFileInfo &entry : QDir(folder).entryInfoList({QStringLiteral("*.mkv")}, QDir::Files, QDir::Name)) {
            const QString path = entry.absoluteFilePath();
            if (seen.contains(path))
                continue;
            seen.insert(path);
            video::FileInfo tags;
            // A file whose tags cannot be read is passed over without a note.
            if (!video::VideoFile::readTags(path, &tags))
                continue;
            double startS = qQNaN();
            Placement placement = Placement::Tag;
            if (!tags.flightLog.isEmpty()) {
                // A tag naming another log rules the recording out; one naming this log places it
                // by its tagged start.
                if (tags.flightLog != logName)
                    continue;   // another flight's
                startS = tags.flightStartS;
            }
            // Also reached when the tag names this log but gives no start.
            if (std::isnan(startS)) {
                // No tags (a recording from before they were written): its
                // name's time against the log's, to the second.
                const QDateTime videoStart = nameTime(path);
                if (!logStart.isValid() || !videoStart.isValid())
                    continue;
                // Seconds from the log's name time to the recording's: log 18-45-02, recording
                // 18-46-10 gives 68 s.
                startS = double(logStart.secsTo(videoStart));
                // Only recordings with no log named are held to the flight's span, widened by
                // kNameSlackS: at 68 s it is kept when endS is at least 63.
                if (tags.flightLog.isEmpty() && (startS < -kNameSlackS || startS > span + kNameSlackS))
                    continue;
                placement = Placement::FileName;
            }
            QString why;
            const std::shared_ptr<video::VideoFile> file = openVideo(path, &why);
            if (!file) {
                flight.notes << QStringLiteral("The recording \"%1\" could not be read (%2).").arg(native(path), why);
                continue;
            }
            if (placement == Placement::FileName)
                flight.notes << QStringLiteral("The recording \"%1\" does not say where it starts in the flight: it is "
                                               "placed by the time in its name, to the second.")
                                    .arg(entry.fileName());
            // Added in folder and name order; finish sorts them by start.
            flight.recordings << placed(path, file, startS, placement);
        }
    }
}

void finish(Flight &flight)
{
    // pictureAt and videoGaps rely on recordings being in order of start.
    std::sort(flight.recordings.begin(), flight.recordings.end(),
              [](const Recording &a, const Recording &b) { return a.startS < b.startS; });
    // The commands laid out as a plan: where they bring the drone when no
    // pad measures it.
    flight.path = plan::layOut(commandsAsPlan(flight.commands));
    for (const flightlog::CommandRecord &c : std::as_const(flight.commands))
        if (!c.unmatched && !std::isnan(c.sentS)) {
            // The first command sent is time 0 of the plan, as it is the first line commandsAsPlan
            // writes.
            flight.pathStartS = c.sentS;
            break;
        }
}

} // namespace

std::shared_ptr<Flight> load(const QString &path, const Folders &folders, QString *reason)
{
    auto flight = std::make_shared<Flight>();
    // Any path not ending in .csv is taken for a recording.
    const bool isVideo = !path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    if (!isVideo) {
        if (!loadLog(*flight, path, reason))
            return nullptr;
        // Recordings are looked for in the videos folder and beside the log.
        findRecordings(*flight, {folders.videos, QFileInfo(path).absolutePath()}, QString());
        if (flight->recordings.isEmpty())
            flight->notes << QStringLiteral("No recording of this flight was found in \"%1\".").arg(native(folders.videos));
        finish(*flight);
        return flight;
    }

    // A recording: its own flight, when it names one that is found.
    const std::shared_ptr<video::VideoFile> file = openVideo(path, reason);
    if (!file)
        return nullptr;
    const video::FileInfo &info = file->info();
    QString logPath;
    // The named log is looked for beside the recording first, then in the logs folder; with no log
    // named, logPath stays empty.
    for (const QString &folder : {QFileInfo(path).absolutePath(), folders.flightLogs}) {
        const QString candidate = QDir(folder).filePath(info.flightLog);
        if (!info.flightLog.isEmpty() && QFileInfo::exists(candidate)) {
            logPath = candidate;
            break;
        }
    }
    QString why;
    // A named log that fails to load goes to the else branch, where why is put in the note.
    if (!logPath.isEmpty() && loadLog(*flight, logPath, &why)) {
        const bool tagged = !std::isnan(info.flightStartS);
        if (!tagged)
            flight->notes << QStringLiteral("The recording does not say where it starts in the flight: it is shown "
                                            "from 0 s.");
        // A recording without a tagged start is shown from 0.
        flight->recordings << placed(path, file, tagged ? info.flightStartS : 0, tagged ? Placement::Tag : Placement::None);
        // Passing this recording's path keeps findRecordings from adding it again.
        findRecordings(*flight, {folders.videos, QFileInfo(path).absolutePath()}, path);
    } else {
        if (info.flightLog.isEmpty())
            flight->notes << QStringLiteral("This recording does not say which flight it belongs to (it was made "
                                            "before recordings named their flight, or without one): it is shown "
                                            "alone, from 0 s.");
        else if (logPath.isEmpty())
            flight->notes << QStringLiteral("The flight log \"%1\" this recording names was not found in \"%2\": the "
                                            "recording is shown alone.")
                                 .arg(info.flightLog, native(folders.flightLogs));
        else
            flight->notes << QStringLiteral("The flight log \"%1\" could not be read (%2): the recording is shown "
                                            "alone.")
                                 .arg(native(logPath), why);
        const bool tagged = !std::isnan(info.flightStartS);
        // Alone, on its tagged start when it has one, else from 0.
        flight->recordings << placed(path, file, tagged ? info.flightStartS : 0, tagged ? Placement::Tag : Placement::None);
    }
    // Run on every path that returns a flight: with no commands the plan is laid out from empty
    // text and pathStartS stays 0.
    finish(*flight);
    return flight;
}

} // namespace review
