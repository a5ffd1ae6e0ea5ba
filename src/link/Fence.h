#pragma once
// The room fence in flight: the ceiling and the room box that the plan
// check keeps (CheckSettings) hold the drone while it flies. A command
// whose way (its end, or any point of it: curves, jumps) would leave the
// room or pass the ceiling is not sent; stick values that push towards the
// ceiling or a wall close by are cut; a drone found past the fence is
// stopped. Pure logic over the path model of the plan check and the
// Flight Path window (motionOf, stickMotion); the link applies it to every
// command that leaves.
//
// The room box is in the take-off frame: x along the drone's nose at
// take-off (the front wall at maxXCm), y to its left (the left wall at
// maxYCm). A mission pad's position counts in that frame, as the Flight
// Path window draws it: the pad lies at the take-off spot, its x axis
// along the drone's nose.

#include "link/StickMath.h"
#include "link/TelemetryDecoder.h"
#include "plan/PlanCheck.h"

#include <QString>

#include <array>
#include <optional>

namespace fence {

// How close to the ceiling or a wall the sticks stop pushing towards it.
inline constexpr double kMarginCm = 50;
// A pad position this old no longer says where the drone is.
inline constexpr qint64 kPadFreshMs = 1000;

// Why a command would break the fence: "forward 200: would end 1.20 m past
// the room's front wall; not sent". None when its whole way stays inside
// (or it flies nowhere).
std::optional<QString> refusal(const QString &command, const plan::Pose &from, int speedCmPerS,
                               const plan::CheckSettings &limits);

// Whether the drone is past the fence where it is, as a sentence ("The
// drone is 0.30 m past the room's left wall"); none when it is inside.
std::optional<QString> outside(const plan::Pose &at, const plan::CheckSettings &limits);

// The stick values the fence lets through: no climbing within kMarginCm of
// the ceiling (by the height the drone measures), and, where the drone's
// place is measured (a mission pad), no horizontal push towards a wall
// within kMarginCm. `padPlace` carries the heading the sticks fly by.
stick::Sticks cutSticks(const stick::Sticks &asked, std::optional<double> heightCm,
                        const std::optional<plan::Pose> &padPlace, const plan::CheckSettings &limits);

// Where the drone is, for the fence: from a mission pad's position while
// one is seen, else along the commands sent since take-off (stick values
// flown for as long as they were held), as the plan check lays them out.
class Whereabouts {
public:
    // A command left at nowMs (one the fence let through).
    void commandSent(const QString &command, qint64 nowMs);
    // A state: a pad's position (mid 1 to 8, x, y, z in cm) and the height.
    void stateReceived(const telemetry::KeyTable &state, qint64 nowMs);

    // Where the drone is at nowMs.
    plan::Pose at(qint64 nowMs) const;
    // Where a pad measured it, while that is fresh.
    std::optional<plan::Pose> padPlace(qint64 nowMs) const;
    // The height the drone last measured, while fresh.
    std::optional<double> height(qint64 nowMs) const;
    int speed() const { return mSpeedCmPerS; }

private:
    plan::Pose mCommanded;          // at mSticksSinceMs
    int mSpeedCmPerS = plan::kDefaultSpeedCmPerS;
    stick::Sticks mSticks;          // the values flown since mSticksSinceMs
    qint64 mSticksSinceMs = 0;
    plan::Pose mPad;
    qint64 mPadAtMs = -1;
    double mHeightCm = 0;
    qint64 mHeightAtMs = -1;
};

} // namespace fence
