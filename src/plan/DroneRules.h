#pragma once
// The drone's commands in one table per SDK version: each word, the values
// it takes and their ranges, what it does to the drone's pose and about how
// long that takes; and the figures of the drone's flight. The simulator
// answers from these tables and the plan check reads plans with them, so
// the two cannot disagree about what a drone of a version accepts. Pure
// logic on Qt Core.
//
// Frame: the take-off spot is the origin, x points where the drone faced
// at the start, y to its left, z up (cm). The heading is in degrees and
// grows with clockwise turns, as seen from above; it is not wrapped.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace plan {

// ---- the SDK versions --------------------------------------------------------

// The drone's text SDK: 1.3 (the first drones), 2.0 (mission pads added),
// 3.0 (newer firmware and the open-source controller). A drone answers
// "unknown command" to the words of a later version.
enum class Sdk { V1_3, V2_0, V3_0 };
inline constexpr Sdk kDefaultSdk = Sdk::V2_0;
inline constexpr Sdk kSdks[] = {Sdk::V1_3, Sdk::V2_0, Sdk::V3_0};

// "1.3", "2.0", "3.0".
QString sdkName(Sdk sdk);
// The version of such a name; none for anything else.
std::optional<Sdk> sdkFromName(QStringView name);
// The version a drone's answer to "sdk?" tells: a number, 30 or more for
// 3.0, 20 to 29 for 2.0, below 20 for 1.3 (a version written as "2.0" or
// "3" is read too); "unknown command" (any case) for 1.3, which has no
// "sdk?". None for any other answer ("error", "ok", nothing).
std::optional<Sdk> sdkFromAnswer(const QString &answer);

// ---- figures of the drone's flight ---------------------------------------

inline constexpr qint64 kTakeoffMs = 6000;
inline constexpr qint64 kLandMs = 4000;
inline constexpr qint64 kFlipMs = 2000;
inline constexpr qint64 kIdleLandMs = 15000;        // no command this long in the air: it lands
inline constexpr double kTakeoffHeightCm = 80;
inline constexpr double kLowestHeightCm = 20;       // a flying drone stays this high
inline constexpr double kTurnDegPerS = 90;
inline constexpr double kRcCmPerS = 100;            // at full stick, ahead and sideways
inline constexpr double kRcClimbCmPerS = 50;        // at full stick, up and down
inline constexpr double kRcTurnDegPerS = 90;        // at full stick
inline constexpr int kDefaultSpeedCmPerS = 100;     // for the moves, until "speed" sets one
inline constexpr int kTooNearCm = 20;               // a go/curve/jump point within this in x, y and z is refused
inline constexpr double kArcRadiusMinCm = 50;
inline constexpr double kArcRadiusMaxCm = 1000;

// Mission pad ids as Command::pads keeps them: 1 to 8 for "m1" to "m8";
// from 3.0 also "m-1" (the first pad the drone identifies) and "m-2" (the
// pad nearest to it).
inline constexpr int kPadCount = 8;
inline constexpr int kFirstPadSeen = -1;
inline constexpr int kNearestPad = -2;

// ---- the table -------------------------------------------------------------

enum class Action {
    CommandMode,   // "command": the drone listens from now on
    Takeoff,       // "takeoff", and "throwfly" (taken as thrown at once)
    Land,
    Stop,          // hovers where it is, cancelling a move
    Emergency,     // motors off at once
    Move,          // up, down, left, right, forward, back: a distance at the set speed
    Turn,          // cw, ccw
    Flip,
    Go,            // to a point in its own frame, at a given speed
    Curve,         // along the arc through two points of its own frame
    Jump,          // to a point over one mission pad, then on to another
    Speed,         // sets the speed of the moves
    Rc,            // stick values, held until the next ones
    Query,         // answered with a value
    Setting,       // video, mission pads, Wi-Fi, motors, the controller's LEDs: no flight
};

// One value a command takes.
struct ValueRule {
    enum class Kind {
        Number,    // a whole number in lo..hi
        Decimal,   // a number with or without a fraction, in lo..hi tenths
        Choice,    // one of the words in choices
        Pad,       // a mission pad id
        Word,      // any word (a network name, a password)
        Pattern,   // up to hi characters of the choices' letters
        Rest,      // every word to the end of the command, up to hi characters
    };
    Kind kind = Kind::Number;
    QString name;           // as the check's sentences name it: "distance", "x"
    int lo = 0;             // Number: the range, both ends included (Decimal: in tenths)
    int hi = 0;
    // Number: false where the guides give no range, or sources disagree:
    // only a whole number is asked for.
    bool rangeKnown = true;
    QString unit;           // Number: "cm", "degrees", "cm/s" or empty
    QStringList choices;    // Choice: the words allowed; Pattern: the letters
    bool nearPads = false;  // Pad: "m-1" and "m-2" allowed besides "m1" to "m8"
};

// One form of a command: a word and the values that follow it. Some words
// have several forms (go and curve without and with a mission pad; the
// controller's LED commands).
struct CommandForm {
    // Where the form comes from: a guide, or users who found that drones
    // take it although no guide lists it.
    enum class Source { Guide, Users };
    QString word;           // "EXT led" for the open-source controller's commands
    Action action = Action::Setting;
    QList<ValueRule> values;
    Source source = Source::Guide;
    // Move: the body axis moved along (ahead, left, up), one of them ±1.
    // Turn: +1 clockwise, -1 counter-clockwise.
    int ahead = 0, left = 0, up = 0;
    int turn = 0;
};

// Every form a drone of that version accepts, its queries included.
const QList<CommandForm> &commandForms(Sdk sdk = kDefaultSdk);

// Whether a command of this kind needs the drone in the air (it refuses
// it, or ignores it for "rc", on the floor).
bool needsFlight(Action action);
// Whether the drone takes it while it is still busy with a move; every
// other command is refused then.
bool takenWhileBusy(Action action);

// ---- reading a command -----------------------------------------------------

struct Command {
    enum class Fault {
        None,
        Unreadable,   // empty, or characters the drone cannot read
        Unknown,      // no such word in this version
        Count,        // the word takes another number of values
        Value,        // a value out of its range, or not a whole number
        Geometry,     // go/curve/jump points too near, or no arc of an allowed radius
    };
    Fault fault = Fault::None;
    // A plain sentence about the fault, without the command ("the distance
    // must be 20 to 500 cm, not 600"); empty when there is none.
    QString problem;
    // The word's form: null for Unreadable and Unknown, and for Count
    // (no form has that many values).
    const CommandForm *form = nullptr;
    Action action = Action::Setting;   // valid unless Unreadable or Unknown
    QStringList words;    // a laid-out plan's steps no longer keep them
    QList<int> numbers;   // the Number values, in order
    QList<int> pads;      // mission pad ids (1 to 8, kFirstPadSeen, kNearestPad), in order

    bool ok() const { return fault == Fault::None; }
    bool relativeToPad() const { return !pads.isEmpty(); }
    // Accepted although no guide lists it.
    bool undocumented() const { return ok() && form && form->source == CommandForm::Source::Users; }
};

// A command as a drone of that version reads one datagram's text: blanks
// around it are forgiven, words are separated by blanks, words compare in
// exact letter case, numbers are whole decimal numbers ("+5" and "05"
// pass, "5.0" does not). Every character must be printable.
Command readCommand(const QString &text, Sdk sdk = kDefaultSdk);
// The same from words already split (none empty).
Command readWords(const QStringList &words, Sdk sdk = kDefaultSdk);

// ---- what a command does -----------------------------------------------------

struct Point {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct Pose {
    double x = 0;
    double y = 0;
    double z = 0;
    double heading = 0;   // degrees, clockwise from +x, unwrapped
};

// Where a mission pad lies: its centre on the floor and the heading its x
// axis points to. Its y axis is to the left of x, its z axis up.
struct PadFrame {
    double x = 0;
    double y = 0;
    double heading = 0;
};

struct Motion {
    Pose end;
    // The way after the start, ending at `end`'s position, as the drone
    // flies it: in the air it never goes below kLowestHeightCm. Arcs are
    // sampled every few degrees. Empty when the drone stays in place.
    QList<Point> way;
    double lengthCm = 0;         // along the way (an arc's true length)
    double lowestAskedCm = 0;    // the lowest height asked for, before the drone holds itself up
    double turnDeg = 0;          // signed, clockwise positive
    qint64 durationMs = 0;       // how long the drone is busy with it
    // Why the drone refuses the command from where it is (a curve over a
    // pad whose arc through the drone has no allowed radius); then it stays
    // in place. Empty when it flies it.
    QString refusal;
};

// What an accepted command does from `from` at the set speed. Commands
// relative to a mission pad use `pad` (and `secondPad` for the pad "jump"
// goes on to) where the caller knows where the pads lie. Without it the
// pad is taken as lying under the drone, its axes along the drone's, and
// the second pad of "jump" under the point it flies to: the drone cannot
// tell where a pad is before it sees one, so those motions are only
// approximate. "rc" is stickMotion's. Commands that do not fly leave the
// pose as it is and take no time.
Motion motionOf(const Command &command, const Pose &from, int speedCmPerS, const PadFrame *pad = nullptr,
                const PadFrame *secondPad = nullptr);

// The point at that share (0..1) of a way's length: from start through
// `count` corners. The start when there are none.
Point pointAlong(const Point &start, const Point *corners, qsizetype count, double fraction);

// Stick flight: the four stick values of "rc" (left/right, back/forward,
// down/up, yaw; -100..100) held for heldMs. Speeds are proportional to
// the sticks; a turn while moving bends the way into an arc, sampled every
// few degrees (720 points at the most, however long the hold).
Motion stickMotion(const int sticks[4], const Pose &from, qint64 heldMs);

} // namespace plan
