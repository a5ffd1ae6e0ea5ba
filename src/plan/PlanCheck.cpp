/*
 * Walks a laid-out flight path step by step and turns what the drone will refuse or do by itself
 * into problems, each with its line number and a sentence, then sums up the flight's time, length,
 * height and reach. Checker carries state from step to step: the move the drone is still busy with
 * and when it ends, the last step it read as a command, the line after which it landed by itself,
 * and whether the way already ended above the ceiling or outside the room. Because of that state,
 * a crossing is reported where it begins and not again while the drone stays there. Below it, free
 * functions format the result as report lines and load and save the settings through QSettings.
 */
#include "plan/PlanCheck.h"

#include "plan/FlightPath.h"
#include "record/PlayQueue.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

using Kind = Problem::Kind;

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

QString metres(double cm)
{
    // Centimetres shown as metres with two decimals: 250 gives "2.50 m".
    return QString::number(cm / 100, 'f', 2) + QStringLiteral(" m");
}

QString seconds(qint64 ms)
{
    // A wait of hours (or near the end of time) reads better in hours.
    constexpr qint64 kMsPerHour = 3600 * 1000;
    // 5400000 ms gives "1.5 h"; 4500 ms gives "4.5 s".
    if (ms >= kMsPerHour)
        return QString::number(double(ms) / kMsPerHour, 'f', 1) + QStringLiteral(" h");
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s");
}

class Checker {
public:
    Checker(const FlightPath &path, const CheckSettings &settings)
        : mPath(path), mSettings(settings)
    {
    }

    CheckResult run()
    {
        // timing runs before refusal, so that an idle landing found at this step has set
        // mLandedByItselfAfter before a NotFlying message reads it.
        for (qsizetype k = 0; k < mPath.steps.size(); ++k) {
            const Step &s = mPath.steps[k];
            timing(k);
            refusal(s);
            if (s.accepted())
                where(s);
        }
        ending();
        // Problems are added at earlier steps' lines too (a still-moving move, the step before an
        // idle landing), so they are sorted by line, then by kind; the stable sort keeps the order
        // of adding among equals.
        std::stable_sort(mResult.problems.begin(), mResult.problems.end(),
                         [](const Problem &a, const Problem &b) {
                             return a.line != b.line ? a.line < b.line : a.kind < b.kind;
                         });
        summarize();
        return mResult;
    }

private:
    void add(Kind kind, const Step &s, const QString &text)
    {
        mResult.problems << Problem{kind, s.line, text};
    }

    void refusal(const Step &s)
    {
        const Command &c = s.command;
        // Only readable commands that fly or take off earn the BeforeCommand problem, and
        // mToldBeforeCommand limits it to one per check.
        const bool moves = c.ok() && (needsFlight(c.action) || c.action == Action::Takeoff);
        if (s.beforeCommand && moves && !mToldBeforeCommand) {
            mToldBeforeCommand = true;
            add(Kind::BeforeCommand, s,
                QStringLiteral("%1 comes before any \"command\": the drone ignores everything until "
                               "then, unless \"command\" was sent before PLAY.")
                    .arg(quoted(s.text)));
        }
        switch (s.refusal) {
        case Refusal::None:
            if (c.undocumented()) {
                add(Kind::Undocumented, s,
                    QStringLiteral("%1 is in no SDK guide; drones users tried take it, but this one may "
                                   "answer \"unknown command\".")
                        .arg(quoted(s.text)));
            }
            // After a takeoff, land or emergency, a later refusal on the floor is no longer
            // explained by a landing by itself.
            if (c.action == Action::Takeoff || c.action == Action::Land || c.action == Action::Emergency)
                mLandedByItselfAfter = 0;
            return;
        case Refusal::Unreadable:
            // Empty or whitespace-only text gets its own sentence; other faults become
            // UnknownCommand or BadValues.
            if (c.fault == Command::Fault::Unreadable) {
                add(Kind::Unreadable, s,
                    s.text.trimmed().isEmpty()
                        ? QStringLiteral("an empty command: the drone answers it with an error.")
                        : QStringLiteral("%1: %2; the drone answers it with an error.")
                              .arg(quoted(s.text), c.problem));
            } else {
                add(c.fault == Command::Fault::Unknown ? Kind::UnknownCommand : Kind::BadValues, s,
                    QStringLiteral("%1: %2; the drone answers it with an error.")
                        .arg(quoted(s.text), c.problem));
            }
            return;
        case Refusal::NotFlying:
            // Line numbers start at 1, so 0 means the drone has not landed by itself.
            if (mLandedByItselfAfter > 0) {
                add(Kind::NotFlying, s,
                    QStringLiteral("%1 needs the drone in the air, but it landed by itself after line %2 "
                                   "and is on the floor here: the drone refuses it.")
                        .arg(quoted(s.text))
                        .arg(mLandedByItselfAfter));
                return;
            }
            add(Kind::NotFlying, s,
                QStringLiteral("%1 needs the drone in the air, but it is on the floor here "
                               "(\"takeoff\" must come first): the drone refuses it.")
                    .arg(quoted(s.text)));
            return;
        case Refusal::Flying:
            add(Kind::AlreadyFlying, s,
                QStringLiteral("%1 while the drone is already in the air: the drone refuses it.")
                    .arg(quoted(s.text)));
            return;
        }
    }

    // Moves the drone is still busy with when the next command comes, and
    // waits so long in the air that it lands by itself.
    void timing(qsizetype k)
    {
        const Step &s = mPath.steps[k];
        // The layout has put the drone on the floor: say why, at the last
        // command it had.
        if (s.idleLandingMs >= 0 && k > 0 && mIdleStep >= 0) {
            idleLanding(mPath.steps[mIdleStep], s.dueMs - mPath.steps[k - 1].quietFromMs);
            mLandedByItselfAfter = mPath.steps[mIdleStep].line;
        }

        // Only an accepted step that comes before the busy move ends counts. The move is reported
        // once, then forgotten; a stop or emergency ends it without a problem. Example: a move due
        // at 1000 ms taking 3000 ms is busy until 4000 ms, so a step due at 2500 ms comes "1.5 s"
        // after it.
        if (mBusyStep >= 0 && s.dueMs < mBusyUntilMs && s.accepted()) {
            if (!takenWhileBusy(s.command.action)) {
                stillMoving(mPath.steps[mBusyStep], s);
                mBusyStep = -1;
            } else if (s.command.action == Action::Stop || s.command.action == Action::Emergency) {
                mBusyStep = -1;   // the move ends here
            }
        }
        // A datagram the drone cannot read is no command: the idle time runs on.
        if (s.command.fault == Command::Fault::Unreadable)
            return;
        // Stick steps leave nothing to be busy with, and refused steps have no motion. A refused
        // but readable step still becomes mIdleStep, since the drone read it.
        const qint64 busyMs = s.accepted() && s.command.action != Action::Rc ? s.motion.durationMs : 0;
        if (busyMs > 0) {
            mBusyStep = k;
            mBusyUntilMs = record::addWait(s.dueMs, busyMs);
        }
        mIdleStep = k;
    }

    void idleLanding(const Step &s, qint64 idleMs)
    {
        add(Kind::IdleLanding, s,
            QStringLiteral("after %1 the drone waits %2 in the air without a command; "
                           "after %3 s it lands by itself.")
                .arg(quoted(s.text), seconds(idleMs))
                .arg(kIdleLandMs / 1000));
    }

    void stillMoving(const Step &move, const Step &next)
    {
        // The speed is shown only for "move" actions, whose duration depends on it.
        const QString at = move.command.action == Action::Move
                               ? QStringLiteral(" at %1 cm/s").arg(move.speedCmPerS)
                               : QString();
        add(Kind::StillMoving, move,
            QStringLiteral("%1 takes about %2%3, but %4 on line %5 comes %6 after it: "
                           "the drone is still moving and refuses it.")
                .arg(quoted(move.text), seconds(move.motion.durationMs), at, quoted(next.text))
                .arg(next.line)
                .arg(seconds(next.dueMs - move.dueMs)));
    }

    // Ceiling, floor and walls: a problem where the drone first crosses one.
    void where(const Step &s)
    {
        // highest starts below any real height. The loop skips firstPoint, which is the pose
        // before the step and belongs to the step before. far keeps the first point outside the
        // room.
        double highest = -1e300;
        bool outside = false;
        Point far;
        for (int i = s.firstPoint + 1; i <= s.lastPoint; ++i) {
            const Point &p = mPath.points[i];
            highest = std::max(highest, p.z);
            if (!outside && mSettings.room && !inRoom(p)) {
                outside = true;
                far = p;
            }
        }
        const bool above = highest > mSettings.ceilingCm;
        if (above && !mAbove) {
            add(Kind::AboveCeiling, s,
                QStringLiteral("%1 takes the drone up to %2, above the ceiling at %3.")
                    .arg(quoted(s.text), metres(highest), metres(mSettings.ceilingCm)));
        }
        // Only a step that moves the drone changes mAbove, and it is taken from the end pose. A
        // move that rises above the ceiling and comes back down leaves it false, so the next
        // crossing is reported again.
        if (s.lastPoint > s.firstPoint)
            mAbove = s.pose.z > mSettings.ceilingCm;
        // A negative lowest asked height is reported on every step that asks it; this has no
        // once-flag.
        if (s.motion.lowestAskedCm < 0) {
            add(Kind::BelowFloor, s,
                QStringLiteral("%1 would take the drone %2 below the floor; it stops at %3 above it.")
                    .arg(quoted(s.text), metres(-s.motion.lowestAskedCm), metres(kLowestHeightCm)));
        }
        if (outside && !mOutside) {
            // outside is set only when a room is configured, so *mSettings.room holds a box here.
            const RoomBox &r = *mSettings.room;
            add(Kind::OutsideRoom, s,
                QStringLiteral("%1 leaves the room at x %2, y %3; the room spans x %4 to %5 "
                               "and y %6 to %7 from the take-off spot.")
                    .arg(quoted(s.text), metres(far.x), metres(far.y), metres(r.minXCm),
                         metres(r.maxXCm), metres(r.minYCm), metres(r.maxYCm)));
        }
        if (s.lastPoint > s.firstPoint)
            mOutside = mSettings.room && !inRoom(mPath.points[s.lastPoint]);
    }

    bool inRoom(const Point &p) const
    {
        const RoomBox &r = *mSettings.room;
        return p.x >= r.minXCm && p.x <= r.maxXCm && p.y >= r.minYCm && p.y <= r.maxYCm;
    }

    void ending()
    {
        // Only a plan whose last step leaves the drone flying ends with problems here. An idle
        // landing is added first when the time from the last command to the end of the plan passes
        // kIdleLandMs.
        if (mPath.steps.isEmpty() || !mPath.steps.last().flying)
            return;
        const Step &last = mPath.steps.last();
        if (mIdleStep >= 0 && mPath.totalMs() - last.quietFromMs > kIdleLandMs)
            idleLanding(mPath.steps[mIdleStep], mPath.totalMs() - last.quietFromMs);
        add(Kind::EndsInAir, last,
            QStringLiteral("the plan ends with the drone in the air; it lands by itself %1 s after "
                           "the last command (end the plan with \"land\").")
                .arg(kIdleLandMs / 1000));
    }

    void summarize()
    {
        Summary &sum = mResult.summary;
        sum.totalMs = mPath.totalMs();
        for (const Step &s : mPath.steps)
            sum.lengthCm += s.motion.lengthCm;
        for (const Point &p : mPath.points) {
            sum.highestCm = std::max(sum.highestCm, p.z);
            // farthestCm is measured across the floor only, so height is ignored. The start point
            // also takes part in highestCm.
            sum.farthestCm = std::max(sum.farthestCm, std::hypot(p.x - mPath.start.x, p.y - mPath.start.y));
        }
    }

    const FlightPath &mPath;
    const CheckSettings &mSettings;
    CheckResult mResult;
    // -1 when no move is in progress.
    qsizetype mBusyStep = -1;
    qint64 mBusyUntilMs = 0;
    qsizetype mIdleStep = -1;        // the last step the drone read as a command
    int mLandedByItselfAfter = 0;    // the line after which it landed by itself, while it stays down
    bool mToldBeforeCommand = false;
    // Whether the way of the last moving step ended above the ceiling or outside the room.
    bool mAbove = false;
    bool mOutside = false;
};

// Settings keys.
const QString kCeiling = QStringLiteral("flightPath/ceilingCm");
const QString kRoom = QStringLiteral("flightPath/room");
const QString kSdkKey = QStringLiteral("flightPath/sdk");
// In the same order as the fields arrays in loadCheckSettings and saveCheckSettings.
const QString kRoomKeys[4] = {QStringLiteral("flightPath/roomMinXCm"), QStringLiteral("flightPath/roomMaxXCm"),
                              QStringLiteral("flightPath/roomMinYCm"), QStringLiteral("flightPath/roomMaxYCm")};

double readNumber(const QSettings &settings, const QString &key, double fallback)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    // A missing key, a value that is not a number, NaN or infinity gives the fallback.
    return ok && std::isfinite(value) ? value : fallback;
}

} // namespace

CheckResult check(const FlightPath &path, const CheckSettings &settings)
{
    return Checker(path, settings).run();
}

CheckResult checkPlan(const QString &originalText, const CheckSettings &settings)
{
    return check(layOut(originalText, settings.sdk), settings);
}

bool isNote(Problem::Kind kind)
{
    return kind == Kind::Undocumented;
}

qsizetype CheckResult::problemCount() const
{
    // Notes are counted among the problems, so they are taken away here.
    return problems.size() - noteCount();
}

qsizetype CheckResult::noteCount() const
{
    return std::count_if(problems.cbegin(), problems.cend(), [](const Problem &p) { return isNote(p.kind); });
}

QString problemLine(const Problem &p)
{
    return isNote(p.kind) ? QStringLiteral("line %1 (note): %2").arg(p.line).arg(p.text)
                          : QStringLiteral("line %1: %2").arg(p.line).arg(p.text);
}

QString countText(const CheckResult &result)
{
    const qsizetype n = result.problemCount();
    const qsizetype notes = result.noteCount();
    // 2 problems and 1 note give "2 problems, 1 note."; 0 and 0 give "No problems."
    QString text = n == 0   ? QStringLiteral("No problems")
                   : n == 1 ? QStringLiteral("1 problem")
                            : QStringLiteral("%1 problems").arg(n);
    if (notes > 0)
        text += notes == 1 ? QStringLiteral(", 1 note") : QStringLiteral(", %1 notes").arg(notes);
    return text + u'.';
}

QString summaryText(const Summary &s)
{
    return QStringLiteral("Total time %1, path %2, highest point %3, farthest from the start %4.")
        .arg(seconds(s.totalMs), metres(s.lengthCm), metres(s.highestCm), metres(s.farthestCm));
}

QStringList reportLines(const CheckResult &result)
{
    QStringList lines;
    for (const Problem &p : result.problems)
        lines << problemLine(p);
    lines << countText(result);
    lines << summaryText(result.summary);
    return lines;
}

QString reportText(const CheckResult &result)
{
    QString text;
    for (const QString &line : reportLines(result))
        text += line + u'\n';
    return text;
}

CheckSettings loadCheckSettings(const QSettings &settings)
{
    CheckSettings values;
    values.ceilingCm = readNumber(settings, kCeiling, values.ceilingCm);
    // The room bounds are read only when the room flag is set. Each bound falls back to RoomBox's
    // default on its own.
    if (settings.value(kRoom).toBool()) {
        RoomBox r;
        double *fields[4] = {&r.minXCm, &r.maxXCm, &r.minYCm, &r.maxYCm};
        for (int i = 0; i < 4; ++i)
            *fields[i] = readNumber(settings, kRoomKeys[i], *fields[i]);
        values.room = r;
    }
    // A missing or unknown SDK name keeps the default version.
    values.sdk = sdkFromName(settings.value(kSdkKey).toString()).value_or(values.sdk);
    return values;
}

void saveCheckSettings(QSettings &settings, const CheckSettings &values)
{
    settings.setValue(kCeiling, values.ceilingCm);
    settings.setValue(kRoom, values.room.has_value());
    // Without a room, the default bounds are written, so all four keys always exist.
    const RoomBox r = values.room.value_or(RoomBox{});
    const double fields[4] = {r.minXCm, r.maxXCm, r.minYCm, r.maxYCm};
    for (int i = 0; i < 4; ++i)
        settings.setValue(kRoomKeys[i], fields[i]);
    settings.setValue(kSdkKey, sdkName(values.sdk));
}

CheckSettings loadCheckSettings()
{
    // A default-built QSettings uses the organization and application names the application set.
    const QSettings settings;
    return loadCheckSettings(settings);
}

void saveCheckSettings(const CheckSettings &values)
{
    QSettings settings;
    saveCheckSettings(settings, values);
}

} // namespace plan
