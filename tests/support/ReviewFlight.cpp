/*
 * Writes a made-up flight to disk. make starts a flight log with the program's own writer, appends
 * a state every 100 ms outside the shape's gaps and stops the log. It then writes the commands
 * file beside the log and a video recording, each only if the shape asks for it. All times are
 * counted from one fixed Connect moment, so the log, the commands and the recording share a clock.
 * Failures are reported in Made::error, not by throwing, and a later failure overwrites an earlier
 * message.
 */
#include "ReviewFlight.h"

#include "VideoStream.h"

#include "flightlog/Commands.h"
#include "flightlog/Csv.h"
#include "flightlog/Writer.h"
#include "video/AnnexB.h"
#include "video/codec/Recorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace reviewflight {

namespace {

constexpr qint64 kConnectMs = 1000000;   // the flight's Connect on the monotonic clock
const QDateTime kConnectedAt(QDate(2026, 12, 13), QTime(18, 45, 2));
constexpr int kStreamPictures = 300;     // longer recordings repeat the stream

// The bounds are strict: a state exactly at a gap's start or end is still written.
bool inGap(const Shape &shape, double t)
{
    for (const auto &[from, to] : shape.stateGaps)
        if (t > from && t < to)
            return true;
    return false;
}

// Each key is a simple function of t, so tests can predict any state: at t = 2.5 s, h is 50, x is
// round(2.5) = 3, yaw is fmod(round(7.5), 180) = 8 and bat is 100.
telemetry::KeyTable state(const Shape &shape, double t)
{
    // Up to 1 m in the first 5 s.
    const double h = std::min(100.0, t * 20);
    telemetry::KeyTable keys;
    const auto set = [&](const char *key, double value) { keys.insert(QLatin1String(key), QString::number(value)); };
    keys.insert(QStringLiteral("mid"), shape.missionPad ? QStringLiteral("1") : QStringLiteral("-1"));
    set("x", std::round(t));
    set("y", 0);
    set("z", h);
    keys.insert(QStringLiteral("mpry"), QStringLiteral("0,0,0"));
    set("pitch", 0);
    set("roll", 0);
    set("yaw", std::fmod(std::round(t * 3), 180));
    set("vgx", std::round(10 * std::sin(t / 3)));
    set("vgy", 0);
    set("vgz", 0);
    set("templ", 60);
    set("temph", 63);
    set("tof", h + 10);
    set("h", h);
    set("bat", 100 - std::floor(t / 10));
    set("baro", 100.5);
    set("time", std::floor(t));
    set("agx", 0);
    set("agy", 0);
    set("agz", -1000);
    return keys;
}

// After "command" and "takeoff", one cycle command goes out every 4 s from 6 s until 5 s before
// the end, then "land". For lengthS 20: forward 50 at 6 is answered at 8, cw 90 at 10 (k 1) gets
// no answer, back 50 goes at 14, and land at 16 is answered at 19.
void writeCommands(const Shape &shape, const QString &path, Made &made)
{
    const QStringList cycle = {QStringLiteral("forward 50"), QStringLiteral("cw 90"), QStringLiteral("back 50"),
                               QStringLiteral("rc 0 30 0 0"), QStringLiteral("ccw 90")};
    QByteArray bytes = flightlog::commandHeaderRow();
    const auto add = [&](double t, const QString &command, const QString &answer, double answerS) {
        flightlog::CommandRow row;
        row.sentMs = qint64(std::llround(t * 1000));
        row.command = command;
        row.answer = answer;
        // A negative answerS is written as -1, which is how rc commands and unanswered commands
        // are stored.
        row.answerMs = answerS < 0 ? -1 : qint64(std::llround(answerS * 1000));
        row.drone = QStringLiteral("127.0.0.2");
        flightlog::appendCommandRow(bytes, row);
        made.commands << command;
        made.commandTimes << t;
    };
    add(0.5, QStringLiteral("command"), QStringLiteral("ok"), 0.52);
    add(1.0, QStringLiteral("takeoff"), QStringLiteral("ok"), 5.0);
    int k = 0;
    for (double t = 6; t < shape.lengthS - 5; t += 4, ++k) {
        const QString command = cycle[k % cycle.size()];
        if (command.startsWith(u'r'))
            add(t, command, QString(), -1);
        else if (k % 7 == 1)
            add(t, command, flightlog::kNoAnswer, -1);
        else
            add(t, command, QStringLiteral("ok"), t + 2);
    }
    add(shape.lengthS - 4, QStringLiteral("land"), QStringLiteral("ok"), shape.lengthS - 1);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        made.error = QStringLiteral("cannot write %1").arg(path);
}

void writeVideo(const Shape &shape, const QString &logName, Made &made)
{
    // The stream is at most 300 pictures long and is repeated by index, so a long recording does
    // not need a long ffmpeg run.
    const videostream::Made &stream = videostream::stream(std::min(shape.pictures, kStreamPictures), shape.keyInterval);
    if (stream.units.isEmpty()) {
        made.error = stream.error;
        return;
    }
    const QString folder = shape.videoFolder.isEmpty() ? shape.folder : shape.videoFolder;
    QDir().mkpath(folder);
    made.videoPath = QDir(folder).filePath(
        QStringLiteral("Video %1.mkv")
            .arg(kConnectedAt.addSecs(qint64(shape.videoStartS)).toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"))));
    video::RecordingTags tags;
    if (shape.tags) {
        tags.flightLog = logName;
        tags.flightStartUs = kConnectMs * 1000;
    }
    video::Recorder recorder;
    if (!recorder.start(made.videoPath, tags)) {
        made.error = recorder.error();
        return;
    }
    // Arrival times are in microseconds from the same Connect moment as the log. Picture i arrives
    // videoStartS + i/30 s after Connect; with pauseAfter 44 and pauseS 2, picture 45 arrives 1.5
    // + 2 = 3.5 s after the video's start.
    qint64 atUs = kConnectMs * 1000 + qint64(std::llround(shape.videoStartS * 1e6));
    for (int i = 0; i < shape.pictures; ++i) {
        video::AccessUnit unit;
        unit.bytes = stream.units[i % stream.units.size()];
        // The key flag comes from the unit's own bytes, not from i and keyInterval, so it stays
        // right when the stream repeats.
        unit.key = video::isKeyUnit(unit.bytes);
        unit.arrivalUs = atUs + qint64(std::llround(i * 1e6 / 30));
        if (shape.pauseAfter >= 0 && i > shape.pauseAfter)
            unit.arrivalUs += qint64(std::llround(shape.pauseS * 1e6));
        if (!recorder.add(unit)) {
            made.error = recorder.error();
            return;
        }
    }
    // A failure of stop is reported as well, even after every picture was added.
    if (!recorder.stop())
        made.error = recorder.error();
}

} // namespace

Made make(const Shape &shape)
{
    Made made;
    QDir().mkpath(shape.folder);
    made.logPath = QDir(shape.folder).filePath(flightlog::fileName(kConnectedAt));
    flightlog::Writer writer(shape.folder);
    if (!writer.startFile(made.logPath, kConnectMs)) {
        made.error = QStringLiteral("cannot write %1").arg(made.logPath);
        return made;
    }
    // With lengthS 20 the states fall at 100, 200, ..., 20000 ms: 200 of them before gaps are
    // removed, and none at 0.
    for (qint64 ms = 100; ms <= qint64(shape.lengthS * 1000); ms += 100) {
        if (!inGap(shape, double(ms) / 1000))
            writer.append(kConnectMs + ms, state(shape, double(ms) / 1000));
    }
    // The log is closed before the commands file and the recording that refer to it are written.
    writer.stop();
    if (shape.commands) {
        made.commandsPath = flightlog::commandsPathFor(made.logPath);
        writeCommands(shape, made.commandsPath, made);
    }
    if (shape.video)
        writeVideo(shape, QFileInfo(made.logPath).fileName(), made);
    return made;
}

} // namespace reviewflight
