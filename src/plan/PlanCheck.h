#pragma once
// The check of a flight plan: what the drone will refuse or do by itself
// when the plan is played, and where the plan takes it, each as a problem
// with its line number and a plain sentence; beside them a summary of the
// flight. Pure logic on Qt Core, over the path of FlightPath.h.
//
// From a console program:
//
//     const plan::CheckResult result = plan::checkPlan(originalText, plan::loadCheckSettings());
//     QTextStream(stdout) << plan::reportText(result);
//     return result.problemCount() == 0 ? 0 : 1;

#include "plan/DroneRules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace plan {

struct FlightPath;

// The floor area the drone must stay over, in the take-off frame (cm): x
// along the drone's nose at the start, y to its left.
struct RoomBox {
    double minXCm = -200;
    double maxXCm = 200;
    double minYCm = -200;
    double maxYCm = 200;
};

struct CheckSettings {
    double ceilingCm = 300;
    std::optional<RoomBox> room;   // none: no walls are checked
    Sdk sdk = kDefaultSdk;         // the version of the drone the plan is for
};

struct Problem {
    enum class Kind {
        Unreadable,       // an empty command, or unreadable characters
        UnknownCommand,
        BadValues,        // a wrong number of values, or a value out of range
        BeforeCommand,    // a movement before any "command" (reported once)
        NotFlying,        // a movement on the floor: refused
        AlreadyFlying,    // "takeoff" in the air: refused
        IdleLanding,      // over 15 s without a command in the air: it lands by itself
        StillMoving,      // the next command comes before the move is done: refused
        AboveCeiling,
        BelowFloor,
        OutsideRoom,
        EndsInAir,
        // A note, not a problem: a command in no guide, which drones users
        // tried take (this one may not).
        Undocumented,
    };
    Kind kind = Kind::UnknownCommand;
    int line = 0;   // 1-based, in the plan's text
    QString text;   // a plain English sentence, without the line number
};

struct Summary {
    qint64 totalMs = 0;       // from PLAY to the end of the last wait
    double lengthCm = 0;      // along the whole way
    double highestCm = 0;
    double farthestCm = 0;    // across the floor, from the take-off spot
};

// Whether a kind is only a note: the drone takes the command.
bool isNote(Problem::Kind kind);

struct CheckResult {
    QList<Problem> problems;  // by line; on one line in the order of the kinds above; notes too
    Summary summary;

    // The problems that are not notes, and the notes.
    qsizetype problemCount() const;
    qsizetype noteCount() const;
};

CheckResult check(const FlightPath &path, const CheckSettings &settings = {});
// Lays the text of the "Original" form out for the settings' version and
// checks it.
CheckResult checkPlan(const QString &originalText, const CheckSettings &settings = {});

// One problem as the report and the Flight Path window show it:
// "line 3: ...", a note as "line 3 (note): ...".
QString problemLine(const Problem &problem);
// The count: "No problems.", "1 problem.", "2 problems."; with notes
// "No problems, 1 note.", "2 problems, 3 notes.".
QString countText(const CheckResult &result);

// The report for a console: one line per problem (problemLine), then the
// count, then the summary. Each line ends with "\n".
QStringList reportLines(const CheckResult &result);
QString reportText(const CheckResult &result);
// The summary alone, as the last report line shows it.
QString summaryText(const Summary &summary);

// The ceiling, the room box and the drone's SDK version, kept between
// runs. The overloads without a settings object use QSettings() with the
// names the application set; missing or unreadable values give the
// defaults.
CheckSettings loadCheckSettings(const QSettings &settings);
void saveCheckSettings(QSettings &settings, const CheckSettings &values);
CheckSettings loadCheckSettings();
void saveCheckSettings(const CheckSettings &values);

} // namespace plan
