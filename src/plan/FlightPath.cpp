#include "plan/FlightPath.h"

#include "common/Platform.h"
#include "record/PlayQueue.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace plan {

namespace {

// The drone as the plan leaves it after each step.
struct DroneState {
    bool listening = false;   // "command" seen
    bool flying = false;
    int speedCmPerS = kDefaultSpeedCmPerS;
    qint64 quietFromMs = 0;   // see Step::quietFromMs
    Pose pose;
};

Refusal refusalOf(const Step &step, const DroneState &drone)
{
    if (!step.command.ok())
        return Refusal::Unreadable;
    const Action a = step.command.action;
    if (a == Action::Takeoff && drone.flying)
        return Refusal::Flying;
    if (needsFlight(a) && !drone.flying)
        return Refusal::NotFlying;
    return Refusal::None;
}

// An accepted step: what it does to the drone. It may still be refused
// where the drone is (a curve over a pad with no arc through the drone).
void apply(Step &step, DroneState &drone)
{
    const Command &c = step.command;
    if (c.action == Action::Rc) {
        // Held no longer than the drone waits for its next command.
        const int sticks[4] = {c.numbers[0], c.numbers[1], c.numbers[2], c.numbers[3]};
        step.motion = stickMotion(sticks, drone.pose, std::min(step.waitMs, kIdleLandMs));
        step.approximate = true;
    } else if (c.action != Action::Emergency || drone.pose.z > 0) {
        Motion motion = motionOf(c, drone.pose, step.speedCmPerS);
        if (!motion.refusal.isEmpty()) {
            step.command.fault = Command::Fault::Geometry;
            step.command.problem = motion.refusal;
            step.refusal = Refusal::Unreadable;
            return;
        }
        step.motion = std::move(motion);
        step.approximate = c.relativeToPad();
    }
    switch (c.action) {
    case Action::CommandMode: drone.listening = true; break;
    case Action::Takeoff: drone.flying = true; break;
    case Action::Land:
    case Action::Emergency: drone.flying = false; break;
    case Action::Speed: drone.speedCmPerS = c.numbers[0]; break;
    default: break;
    }
    drone.pose = step.motion.end;
}

// Where a layout goes on: the drone after the steps laid out so far, the
// due time of the next line, the lines read and where the next one starts.
struct Resume {
    DroneState drone;
    qint64 dueNs = 0;
    int line = 0;
    qsizetype from = 0;
};

Resume after(const Step &s, int line, qsizetype from)
{
    Resume r;
    r.drone.listening = !s.beforeCommand || (s.accepted() && s.command.action == Action::CommandMode);
    r.drone.flying = s.flying;
    r.drone.speedCmPerS = s.accepted() && s.command.action == Action::Speed ? s.command.numbers[0] : s.speedCmPerS;
    r.drone.quietFromMs = s.quietFromMs;
    r.drone.pose = s.pose;
    r.dueNs = record::addWait(s.dueNs, s.waitNs);
    r.line = line;
    r.from = from;
    return r;
}

void layOutFrom(FlightPath &path, QStringView text, Resume at)
{
    DroneState &drone = at.drone;
    // Room for a whole text at once; a layout that goes on grows as lists
    // grow, or every added line would move all the steps.
    if (path.steps.isEmpty()) {
        const qsizetype lines = text.mid(at.from).count(platform::kCrLf) + 1;
        path.steps.reserve(lines);
        path.points.reserve(lines + 1);
    }
    // Split as playback splits, counting every line.
    qsizetype from = at.from;
    int line = at.line;
    qint64 dueNs = at.dueNs;
    while (from <= text.size()) {
        qsizetype end = text.indexOf(platform::kCrLf, from);
        if (end < 0)
            end = text.size();
        ++line;
        const QStringView piece = text.mid(from, end - from);
        from = end + platform::kCrLf.size();
        if (piece.isEmpty())
            continue;
        const record::PlayLine played = record::parsePlayLine(piece.toString());
        Step step;
        step.line = line;
        step.text = played.command;
        step.dueNs = dueNs;
        step.dueMs = record::msAtOrAfter(dueNs);
        step.waitNs = played.waitNs;
        step.waitMs = played.waitMs;
        const qint64 dueMs = step.dueMs;
        step.command = readCommand(played.command, path.sdk);
        step.firstPoint = int(path.points.size()) - 1;
        // Left alone in the air, it has landed by itself before this line.
        if (drone.flying && dueMs - drone.quietFromMs > kIdleLandMs) {
            step.idleLandingMs = drone.quietFromMs + kIdleLandMs;
            drone.flying = false;
            drone.pose.z = 0;
            path.points << Point{drone.pose.x, drone.pose.y, 0};
        }
        step.speedCmPerS = drone.speedCmPerS;
        step.refusal = refusalOf(step, drone);
        step.beforeCommand = !drone.listening;
        step.motion.end = drone.pose;
        step.motion.lowestAskedCm = drone.pose.z;
        if (step.accepted())
            apply(step, drone);
        step.pose = drone.pose;
        step.flying = drone.flying;
        // A datagram the drone cannot read is no command: the quiet time
        // runs on. A move counts from its end.
        if (step.command.fault != Command::Fault::Unreadable) {
            const qint64 busyMs = step.accepted() && step.command.action != Action::Rc ? step.motion.durationMs : 0;
            drone.quietFromMs = std::max(drone.quietFromMs, record::addWait(dueMs, busyMs));
        }
        step.quietFromMs = drone.quietFromMs;
        // A long recording keeps 20,000 steps: each keeps only what is read
        // later (its way moves into the path's points, its words are done with).
        path.points << step.motion.way;
        step.motion.way = {};
        step.command.words = {};
        step.lastPoint = int(path.points.size()) - 1;
        path.steps << std::move(step);
        dueNs = record::addWait(dueNs, played.waitNs);
    }
}

} // namespace

FlightPath layOut(const QString &originalText, Sdk sdk)
{
    FlightPath path;
    path.sdk = sdk;
    path.points << Point{};
    layOutFrom(path, originalText, Resume{});
    return path;
}

FlightPath layOut(const QString &originalText, Sdk sdk, FlightPath previous, const QString &previousText)
{
    if (previous.sdk != sdk)
        return layOut(originalText, sdk);
    // The lines both texts hold whole, line end included, at their start.
    const QStringView text(originalText);
    const qsizetype n = std::min(text.size(), previousText.size());
    const auto differ = std::mismatch(text.begin(), text.begin() + n, previousText.begin());
    const qsizetype same = differ.first - text.begin();
    const qsizetype lastEnd = text.left(same).lastIndexOf(platform::kCrLf);
    if (lastEnd < 0)
        return layOut(originalText, sdk);
    const qsizetype from = lastEnd + platform::kCrLf.size();
    const int lines = int(text.left(from).count(platform::kCrLf));
    while (!previous.steps.isEmpty() && previous.steps.last().line > lines)
        previous.steps.removeLast();
    if (previous.steps.isEmpty())
        return layOut(originalText, sdk);
    previous.points.resize(previous.steps.last().lastPoint + 1);
    layOutFrom(previous, text, after(previous.steps.last(), lines, from));
    return previous;
}

qint64 FlightPath::totalMs() const
{
    return steps.isEmpty() ? 0 : record::msAtOrAfter(record::addWait(steps.last().dueNs, steps.last().waitNs));
}

qsizetype FlightPath::stepAt(qint64 msSincePlay) const
{
    // The last step due by then.
    const auto after = std::upper_bound(steps.cbegin(), steps.cend(), msSincePlay,
                                        [](qint64 t, const Step &s) { return t < s.dueMs; });
    return (after - steps.cbegin()) - 1;
}

qsizetype FlightPath::stepOfLine(int line) const
{
    const auto found = std::lower_bound(steps.cbegin(), steps.cend(), line,
                                        [](const Step &s, int l) { return s.line < l; });
    return found != steps.cend() && found->line == line ? found - steps.cbegin() : -1;
}

Pose FlightPath::poseAt(qint64 msSincePlay) const
{
    const qsizetype k = stepAt(msSincePlay);
    if (k < 0)
        return start;
    const Step &s = steps[k];
    // Left alone after this step, the drone lands by itself before the next.
    if (k + 1 < steps.size() && steps[k + 1].idleLandingMs >= 0 && msSincePlay >= steps[k + 1].idleLandingMs) {
        const double f = std::clamp(double(msSincePlay - steps[k + 1].idleLandingMs) / kLandMs, 0.0, 1.0);
        Pose p = s.pose;
        p.z = s.pose.z * (1 - f);
        return p;
    }
    const double span = double(s.motion.durationMs);
    const double f = span <= 0 ? 1.0 : std::clamp(double(msSincePlay - s.dueMs) / span, 0.0, 1.0);
    if (f >= 1.0)
        return s.pose;
    const Pose before = k > 0 ? steps[k - 1].pose : start;
    Pose p = before;
    p.heading = before.heading + s.motion.turnDeg * f;
    // Its own way, after the landing by itself that may come first.
    const int from = s.firstPoint + (s.idleLandingMs >= 0 ? 1 : 0);
    const Point at = pointAlong(points[from], points.constData() + from + 1, s.lastPoint - from, f);
    p.x = at.x;
    p.y = at.y;
    p.z = at.z;
    return p;
}

} // namespace plan
