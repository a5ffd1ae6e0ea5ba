#include "link/Fence.h"

#include <cmath>
#include <numbers>

namespace fence {

namespace {

enum class Limit { Ceiling, Front, Back, Left, Right };

// How far a point lies past each limit (negative: inside it).
struct Excess {
    double by[5] = {-1e300, -1e300, -1e300, -1e300, -1e300};
};

Excess excessOf(const plan::Point &p, const plan::CheckSettings &limits)
{
    Excess e;
    e.by[int(Limit::Ceiling)] = p.z - limits.ceilingCm;
    if (limits.room) {
        const plan::RoomBox &r = *limits.room;
        e.by[int(Limit::Front)] = p.x - r.maxXCm;
        e.by[int(Limit::Back)] = r.minXCm - p.x;
        e.by[int(Limit::Left)] = p.y - r.maxYCm;
        e.by[int(Limit::Right)] = r.minYCm - p.y;
    }
    return e;
}

QString metres(double cm)
{
    // Less than a tenth still counts: it is said as one.
    return QString::number(std::max(cm, 10.0) / 100, 'f', 1) + QStringLiteral(" m");
}

QString past(Limit limit, double cm)
{
    static const char *const kWalls[] = {"", "front", "back", "left", "right"};
    if (limit == Limit::Ceiling)
        return QStringLiteral("%1 above the ceiling").arg(metres(cm));
    return QStringLiteral("%1 past the room's %2 wall").arg(metres(cm), QLatin1String(kWalls[int(limit)]));
}

plan::Point placeOf(const plan::Pose &p)
{
    return {p.x, p.y, p.z};
}

} // namespace

std::optional<QString> refusal(const QString &command, const plan::Pose &from, int speedCmPerS,
                               const plan::CheckSettings &limits)
{
    const plan::Command c = plan::readCommand(command, limits.sdk);
    if (!c.ok() || c.action == plan::Action::Rc)
        return std::nullopt;
    const plan::Motion motion = plan::motionOf(c, from, speedCmPerS);
    if (motion.way.isEmpty())
        return std::nullopt;
    // A drone already past a limit may come back; it may not go further.
    const Excess start = excessOf(placeOf(from), limits);
    double worst = 0;
    int worstLimit = -1;
    bool atEnd = false;
    for (qsizetype i = 0; i < motion.way.size(); ++i) {
        const Excess e = excessOf(motion.way[i], limits);
        for (int l = 0; l < 5; ++l) {
            const double beyond = e.by[l] - std::max(0.0, start.by[l]);
            if (e.by[l] > 0 && beyond > 0 && e.by[l] > worst) {
                worst = e.by[l];
                worstLimit = l;
                atEnd = i == motion.way.size() - 1;
            }
        }
    }
    if (worstLimit < 0)
        return std::nullopt;
    return QStringLiteral("%1: would %2 %3%4; not sent")
        .arg(command.trimmed(), atEnd ? QStringLiteral("end") : QStringLiteral("pass"),
             past(Limit(worstLimit), worst), atEnd ? QString() : QStringLiteral(" on its way"));
}

std::optional<QString> outside(const plan::Pose &at, const plan::CheckSettings &limits)
{
    const Excess e = excessOf(placeOf(at), limits);
    int worst = -1;
    for (int l = 0; l < 5; ++l) {
        if (e.by[l] > 0 && (worst < 0 || e.by[l] > e.by[worst]))
            worst = l;
    }
    if (worst < 0)
        return std::nullopt;
    return QStringLiteral("The drone is %1").arg(past(Limit(worst), e.by[worst]));
}

stick::Sticks cutSticks(const stick::Sticks &asked, std::optional<double> heightCm,
                        const std::optional<plan::Pose> &padPlace, const plan::CheckSettings &limits)
{
    stick::Sticks s = asked;
    if (s.upDown > 0 && heightCm && *heightCm >= limits.ceilingCm - kMarginCm)
        s.upDown = 0;
    if (!padPlace || !limits.room)
        return s;
    const plan::RoomBox &r = *limits.room;
    const plan::Pose &p = *padPlace;
    // Each horizontal stick's push across the floor, in the take-off frame:
    // forward along the heading, right across it (y points left).
    const double h = p.heading * std::numbers::pi / 180;
    const double forward[2] = {std::cos(h), -std::sin(h)};
    const double right[2] = {-std::sin(h), -std::cos(h)};
    // The walls close by, each as the way out through it.
    QList<std::array<double, 2>> near;
    if (p.x >= r.maxXCm - kMarginCm)
        near.append({1, 0});
    if (p.x <= r.minXCm + kMarginCm)
        near.append({-1, 0});
    if (p.y >= r.maxYCm - kMarginCm)
        near.append({0, 1});
    if (p.y <= r.minYCm + kMarginCm)
        near.append({0, -1});
    for (const auto &out : near) {
        if (s.forwardBack * (forward[0] * out[0] + forward[1] * out[1]) > 1e-9)
            s.forwardBack = 0;
        if (s.leftRight * (right[0] * out[0] + right[1] * out[1]) > 1e-9)
            s.leftRight = 0;
    }
    return s;
}

void Whereabouts::commandSent(const QString &command, qint64 nowMs)
{
    // The way the held sticks flew up to now, 15 s at the most (the drone
    // lands by itself after that without a command).
    const qint64 held = std::min(nowMs - mSticksSinceMs, plan::kIdleLandMs);
    if (!mSticks.centred() && held > 0) {
        const int values[4] = {mSticks.leftRight, mSticks.forwardBack, mSticks.upDown, mSticks.yaw};
        mCommanded = plan::stickMotion(values, mCommanded, held).end;
    }
    mSticksSinceMs = nowMs;
    const plan::Command c = plan::readCommand(command);
    if (!c.ok())
        return;
    if (c.action == plan::Action::Rc) {
        mSticks = {c.numbers[0], c.numbers[1], c.numbers[2], c.numbers[3]};
        return;
    }
    if (c.action == plan::Action::Takeoff) {
        // The take-off spot is the room's origin, the nose its x axis.
        mCommanded = {};
        mSticks = {};
    } else if (c.action != plan::Action::Query && c.action != plan::Action::Setting
               && c.action != plan::Action::CommandMode) {
        // A manoeuvre of its own ends the stick flight.
        mSticks = {};
    }
    if (c.action == plan::Action::Speed)
        mSpeedCmPerS = c.numbers.first();
    mCommanded = plan::motionOf(c, mCommanded, mSpeedCmPerS).end;
}

void Whereabouts::stateReceived(const telemetry::KeyTable &state, qint64 nowMs)
{
    bool ok = false;
    const double h = state.value(QStringLiteral("h")).toDouble(&ok);
    if (ok) {
        mHeightCm = h;
        mHeightAtMs = nowMs;
    }
    bool okPad = false, okX = false, okY = false, okZ = false;
    const int pad = state.value(QStringLiteral("mid")).toInt(&okPad);
    const double x = state.value(QStringLiteral("x")).toDouble(&okX);
    const double y = state.value(QStringLiteral("y")).toDouble(&okY);
    const double z = state.value(QStringLiteral("z")).toDouble(&okZ);
    if (okPad && okX && okY && okZ && pad >= 1 && pad <= plan::kPadCount) {
        // The heading the commands gave it: the pad's own yaw is read
        // differently by drones and libraries.
        mPad = {x, y, std::abs(z), at(nowMs).heading};
        mPadAtMs = nowMs;
        // The commands' way goes on from where the pad saw it.
        mCommanded = mPad;
        mSticksSinceMs = nowMs;
    }
}

std::optional<plan::Pose> Whereabouts::padPlace(qint64 nowMs) const
{
    if (mPadAtMs < 0 || nowMs - mPadAtMs > kPadFreshMs)
        return std::nullopt;
    return mPad;
}

std::optional<double> Whereabouts::height(qint64 nowMs) const
{
    if (mHeightAtMs < 0 || nowMs - mHeightAtMs > kPadFreshMs)
        return std::nullopt;
    return mHeightCm;
}

plan::Pose Whereabouts::at(qint64 nowMs) const
{
    if (const auto pad = padPlace(nowMs))
        return *pad;
    plan::Pose p = mCommanded;
    const qint64 held = std::min(nowMs - mSticksSinceMs, plan::kIdleLandMs);
    if (!mSticks.centred() && held > 0) {
        const int values[4] = {mSticks.leftRight, mSticks.forwardBack, mSticks.upDown, mSticks.yaw};
        p = plan::stickMotion(values, p, held).end;
    }
    return p;
}

} // namespace fence
