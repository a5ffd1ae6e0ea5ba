// The flight review's timeline: pictures, commands, places and gaps at a
// time.

#include "review/FlightReview.h"

#include "record/Recorder.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace review {

namespace {

// The "no such time" answer of logEndS and of the picture and command stepping functions; callers
// test it with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The index of the last time at or before t in rising times; -1 when none.
qsizetype lastAtOrBefore(const QList<double> &times, double t)
{
    // upper_bound gives the first time strictly after t, so the one before it is the last at or
    // before t; with times {1, 2, 3}, t = 2 gives 1 and t = 0.5 gives -1. The times must be
    // rising.
    const auto after = std::upper_bound(times.begin(), times.end(), t);
    return qsizetype(after - times.begin()) - 1;
}

// The commands' times in order (answers to no command left out), with
// their indices.
QList<std::pair<double, qsizetype>> commandTimes(const Flight &flight)
{
    QList<std::pair<double, qsizetype>> times;
    // Kept in list order; commandAt stops at the first later time and previousCommandTime takes
    // the last earlier one, so both rely on sent times rising in this order.
    for (qsizetype i = 0; i < flight.commands.size(); ++i)
        if (!flight.commands[i].unmatched && !std::isnan(flight.commands[i].sentS))
            times.append({flight.commands[i].sentS, i});
    return times;
}

void addGap(QList<flightlog::TimeRange> &gaps, double from, double to)
{
    // Empty or reversed stretches are dropped, so callers may pass one that covers nothing, such
    // as 0 to 0 or a recording starting inside an earlier one.
    if (to > from)
        gaps.append({from, to});
}

} // namespace

double Flight::logEndS() const
{
    return hasStates() ? states.lastTime() : kNaN;
}

double Flight::endS() const
{
    // Starts at 0 without states, so an empty flight has length 0; missing (NaN) sent or answer
    // times are skipped.
    double end = hasStates() ? states.lastTime() : 0;
    for (const flightlog::CommandRecord &c : commands) {
        for (const double t : {c.sentS, c.answerS})
            if (!std::isnan(t))
                end = std::max(end, t);
    }
    // A recording without pictures counts with its startS.
    for (const Recording &r : recordings)
        end = std::max(end, r.endS());
    return end;
}

QList<flightlog::TimeRange> Flight::stateGaps() const
{
    QList<flightlog::TimeRange> gaps;
    const QList<double> &times = states.rowTimes();
    // Without states the whole flight, 0 to endS, is one gap.
    if (times.isEmpty()) {
        addGap(gaps, 0, endS());
        return gaps;
    }
    // A first state within kStateGapS of 0 counts as covered from 0 (the 0-to-0 range is dropped);
    // a later one leaves a gap: first state at 0.4 s gives none, at 2.5 s gives 0 to 2.5.
    addGap(gaps, 0, times.first() > kStateGapS ? times.first() : 0);
    for (qsizetype i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] > kStateGapS)
            addGap(gaps, times[i - 1], times[i]);
    // The log ends before the flight's other parts do.
    addGap(gaps, times.last(), endS());
    return gaps;
}

QList<flightlog::TimeRange> Flight::videoGaps() const
{
    QList<flightlog::TimeRange> gaps;
    // The end of the latest picture so far; max keeps an earlier, longer recording's end when a
    // later one lies inside it, and the reversed range addGap then drops.
    double covered = 0;
    for (const Recording &r : recordings) {
        // A recording without pictures neither covers time nor opens a gap.
        if (r.timesS.isEmpty())
            continue;
        addGap(gaps, covered, r.timesS.first());
        gaps += r.gaps;
        covered = std::max(covered, r.endS());
    }
    addGap(gaps, covered, endS());
    return gaps;
}

PictureAt pictureAt(const Flight &flight, double t)
{
    // From the last recording back: where recordings overlap, the one later in the list (sorted by
    // start in finish) wins.
    for (int r = int(flight.recordings.size()) - 1; r >= 0; --r) {
        const Recording &rec = flight.recordings[r];
        // Checking t against the first picture makes lastAtOrBefore below at least 0.
        if (rec.timesS.isEmpty() || t < rec.timesS.first())
            continue;
        const qsizetype at = lastAtOrBefore(rec.timesS, t);
        // Past its last picture, or in a stretch where the stream stopped,
        // the picture before is no picture of that moment.
        if (t - rec.timesS[at] > kVideoGapS)
            continue;
        return {r, at};
    }
    // The default PictureAt, recording -1: no picture.
    return {};
}

double previousPictureTime(const Flight &flight, double t)
{
    // The last picture before the one showing at t (before t when none is).
    const PictureAt shown = pictureAt(flight, t);
    // Stepping back starts from the shown picture's time, so a t between two pictures still goes
    // to the one before the picture on screen; without one it starts from t.
    const double before = shown.recording >= 0 ? flight.recordings[shown.recording].timesS[shown.picture] : t;
    double best = kNaN;
    for (const Recording &rec : flight.recordings) {
        // lower_bound minus one is the last picture strictly before `before` in this recording;
        // the latest of these over all recordings wins.
        const qsizetype at = qsizetype(std::lower_bound(rec.timesS.begin(), rec.timesS.end(), before)
                                       - rec.timesS.begin()) - 1;
        if (at >= 0 && (std::isnan(best) || rec.timesS[at] > best))
            best = rec.timesS[at];
    }
    return best;
}

double nextPictureTime(const Flight &flight, double t)
{
    double best = kNaN;
    for (const Recording &rec : flight.recordings) {
        // The first picture strictly after t in this recording; the earliest of these over all
        // recordings wins.
        const qsizetype next = lastAtOrBefore(rec.timesS, t) + 1;
        if (next < rec.timesS.size() && (std::isnan(best) || rec.timesS[next] < best))
            best = rec.timesS[next];
    }
    return best;
}

qsizetype commandAt(const Flight &flight, double t)
{
    qsizetype found = -1;
    for (const auto &[sent, index] : commandTimes(flight)) {
        // Stops at the first command sent after t, so found is the last at or before t; commands
        // sent at the same time give the later index.
        if (sent > t)
            break;
        found = index;
    }
    return found;
}

double previousCommandTime(const Flight &flight, double t)
{
    // A little before: pressed twice, it goes on to the one before.
    double best = kNaN;
    for (const auto &[sent, index] : commandTimes(flight))
        if (sent < t - 1e-3)
            best = sent;
    return best;
}

double nextCommandTime(const Flight &flight, double t)
{
    for (const auto &[sent, index] : commandTimes(flight))
        if (sent > t + 1e-3)
            return sent;
    return kNaN;
}

std::optional<plan::Pose> poseAt(const Flight &flight, double t, bool *measured)
{
    // Cleared first so it is false on every path that does not use a fresh measurement.
    if (measured)
        *measured = false;
    // The last measurement at or before t, when it is fresh.
    const auto after = std::upper_bound(flight.track.begin(), flight.track.end(), t,
                                        [](double time, const TrackPoint &p) { return time < p.t; });
    if (after != flight.track.begin()) {
        const TrackPoint &p = *(after - 1);
        // Measured at 12.0 s: t = 12.8 uses it, t = 13.2 falls through to the plan.
        if (t - p.t <= kTrackStaleS) {
            if (measured)
                *measured = true;
            double heading = 0;
            // The heading is not measured: it is taken from the plan's step at t, in ms since
            // pathStartS; 0 when no step holds there.
            const qsizetype step = flight.path.stepAt(qint64((t - flight.pathStartS) * 1000));
            if (step >= 0)
                heading = flight.path.steps[step].pose.heading;
            return plan::Pose{p.point.x, p.point.y, p.point.z, heading};
        }
    }
    // Before the first command, or with no plan laid out, there is no pose.
    if (flight.path.steps.isEmpty() || t < flight.pathStartS)
        return std::nullopt;
    return flight.path.poseAt(qint64((t - flight.pathStartS) * 1000));
}

qsizetype nearestTrackPoint(const Flight &flight, bool top, QPointF cm, double *distanceCm)
{
    qsizetype best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < flight.track.size(); ++i) {
        const plan::Point &p = flight.track[i].point;
        // The top view projects onto x and y, the other onto x and z.
        const QPointF at = top ? QPointF(p.x, p.y) : QPointF(p.x, p.z);
        const double d = QLineF(at, cm).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // Infinity when the track is empty.
    if (distanceCm)
        *distanceCm = bestDistance;
    return best;
}

QString commandsAsPlan(const QList<flightlog::CommandRecord> &commands)
{
    QList<const flightlog::CommandRecord *> sent;
    // The same commands as commandTimes counts, less those with no text.
    for (const flightlog::CommandRecord &c : commands)
        if (!c.unmatched && !std::isnan(c.sentS) && !c.command.isEmpty())
            sent << &c;
    QString text;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        // The last command is its own next, so it waits 0.
        const double next = i + 1 < sent.size() ? sent[i + 1]->sentS : sent[i]->sentS;
        // Rounded to the millisecond and never below 0: sent at 3.2 and 4.75 s gives 1550 ms,
        // which ticksFromMs turns into the WAIT count.
        const qint64 waitMs = std::max<qint64>(0, qint64(std::llround((next - sent[i]->sentS) * 1000)));
        text += QStringLiteral("%1:WAIT%2\r\n").arg(sent[i]->command).arg(record::ticksFromMs(waitMs));
    }
    return text;
}

} // namespace review
