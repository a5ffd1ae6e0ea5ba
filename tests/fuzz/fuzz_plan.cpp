// Flight plans of any shape: laid out, checked and reported, for a drone of
// each SDK version. The input is the "Original" form's text; a form cut at
// the input's first byte is laid out first, to lay the whole one out from
// it as a growing form is.

#include "FuzzCheck.h"

#include "plan/FlightPath.h"
#include "plan/PlanCheck.h"

#include <cmath>

namespace {

// True when all four of the pose's fields are finite.
bool finite(const plan::Pose &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.heading);
}

// Walks the steps in order and carries forward the previous step's line, due time and last point;
// because point starts at 0, the first step's way must begin at point 0.
void checkPath(const plan::FlightPath &path)
{
    fuzz::check(!path.points.isEmpty(), "the way starts at the start");
    int line = 0;
    qint64 due = 0;
    int point = 0;
    for (const plan::Step &s : path.steps) {
        fuzz::check(s.line > line, "one step per line, in order");
        fuzz::check(s.dueMs >= due, "due times never go back");
        fuzz::check(s.firstPoint == point && s.lastPoint >= s.firstPoint, "the ways follow each other");
        // A negative idleLandingMs means the drone did not land by itself before this step.
        const bool landedBefore = s.idleLandingMs >= 0;
        // The single extra point of a refused step is the landing that happened before it.
        fuzz::check(s.accepted() || s.lastPoint == s.firstPoint + (landedBefore ? 1 : 0),
                    "a refused step moves nothing (but for a landing by itself before it)");
        fuzz::check(!landedBefore || !s.flying || s.command.action == plan::Action::Takeoff,
                    "after landing by itself the drone stays on the floor until it takes off");
        fuzz::check(!landedBefore || (s.idleLandingMs >= due && s.idleLandingMs < s.dueMs),
                    "it lands by itself between the step before and the one that finds it on the floor");
        fuzz::check(finite(s.pose), "poses are numbers");
        fuzz::check(s.flying ? s.pose.z >= plan::kLowestHeightCm : s.pose.z == 0,
                    "in the air above the lowest height, else on the floor");
        line = s.line;
        due = s.dueMs;
        point = s.lastPoint;
    }
    // The last step must end at the final point; with no steps, the path must hold exactly one
    // point.
    fuzz::check(point == path.points.size() - 1, "every point belongs to a step");
}

// Compares the step and point counts and each step's listed fields exactly, so incremental and
// whole layouts must give bit-identical numbers.
bool sameSteps(const plan::FlightPath &a, const plan::FlightPath &b)
{
    if (a.steps.size() != b.steps.size() || a.points.size() != b.points.size())
        return false;
    for (qsizetype k = 0; k < a.steps.size(); ++k) {
        const plan::Step &s = a.steps[k], &t = b.steps[k];
        if (s.line != t.line || s.text != t.text || s.dueMs != t.dueMs || s.refusal != t.refusal
            || s.flying != t.flying || s.lastPoint != t.lastPoint || s.speedCmPerS != t.speedCmPerS
            || s.idleLandingMs != t.idleLandingMs || s.quietFromMs != t.quietFromMs
            || s.pose.x != t.pose.x || s.pose.y != t.pose.y || s.pose.z != t.pose.z
            || s.pose.heading != t.pose.heading)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    // data[1] % 3 selects the SDK; an input shorter than two bytes uses index 1.
    const plan::Sdk sdk = plan::kSdks[size > 1 ? data[1] % 3 : 1];
    const plan::FlightPath path = plan::layOut(text, sdk);
    checkPath(path);

    // The cut is data[0]/256 of the text's length in QChars: data[0] 128 on 10 characters cuts at
    // 5. Since 255/256 < 1, the prefix is shorter than any non-empty text.
    const qsizetype cut = size > 0 ? data[0] * text.size() / 256 : 0;
    const QString before = text.left(cut);
    // The layout of the prefix and the prefix's text are passed in, as they are when a form grows.
    fuzz::check(sameSteps(plan::layOut(text, sdk, plan::layOut(before, sdk), before), path),
                "a form laid out where it grew is the form laid out whole");

    plan::CheckSettings settings;
    settings.sdk = sdk;
    const plan::CheckResult result = plan::check(path, settings);
    int line = 0;
    for (const plan::Problem &p : result.problems) {
        // Problems may share a line but never go back to an earlier one.
        fuzz::check(p.line >= line, "problems by line");
        fuzz::check(path.stepOfLine(p.line) >= 0, "a problem names a step's line");
        fuzz::check(!p.text.isEmpty(), "a problem says what it is");
        line = p.line;
    }
    fuzz::check(result.summary.totalMs == path.totalMs(), "the total time is the schedule's");
    fuzz::check(plan::reportLines(result).size() == result.problems.size() + 2,
                "one report line per problem, then the count and the summary");
    return 0;
}
