#pragma once
// What a drone owes in answers: how long it may take to answer each
// command, and which command an answer belongs to. Pure logic on Qt Core,
// so it is tested without a network.
//
// The radio loses datagrams, a command that flies is answered only when
// the drone is done with it, and an answer does not name its command. So
// an answer is matched by its kind (a query's value, or "ok" and error
// texts) to the newest command of that kind still waiting; a command whose
// answer was lost is told at its own deadline, and nothing else shifts.

#include "plan/DroneRules.h"

#include <QList>
#include <QString>

namespace answers {

// The base answer window: added to the time the drone needs for the
// command by its rules. A drone answers a command that does not fly within
// tens of milliseconds, and one that flies when the manoeuvre ends; the
// rules' times are nominal, and drones overrun them by a second or two (a
// take-off the rules give 6 s has been seen to take 7 s and more), while
// the radio can hold a datagram back for some hundreds of milliseconds. 5 s
// covers all of that with room to spare, yet a lost answer is still told,
// and --stop-on-error still acts, within seconds.
inline constexpr qint64 kBaseWindowMs = 5000;

// How long the drone may take to answer each command of a plan, asked in
// the order they are sent: the base window plus the command's duration
// by the drone's rules (take-off, landing, moves at the speed the plan set
// with "speed", turns, flips, go, curves, jumps). Follows the pose and the
// speed the plan's commands give the drone, as if each was obeyed.
class Windows {
public:
    explicit Windows(qint64 baseMs = kBaseWindowMs) : mBaseMs(baseMs) {}

    // The window for this command, sent now; -1 for a stick command,
    // which drones never answer.
    qint64 next(const QString &command);
    // The window of a command that does not fly (or that the drone
    // refuses): answered at once.
    qint64 base() const { return mBaseMs; }

private:
    qint64 mBaseMs;
    plan::Pose mPose;
    int mSpeedCmPerS = plan::kDefaultSpeedCmPerS;
};

// Whether drones answer this command (stick commands they do not).
bool expectsAnswer(const QString &command);

// A command sent to one drone that expects an answer.
struct Sent {
    QString command;
    bool query = false;       // answered with a value, not "ok"
    bool atOnce = false;      // it does not fly: the drone answers it at once
    bool landing = false;     // the program's own landing
    qint64 sentMs = 0;
    qint64 deadlineMs = 0;
    // The landing: from this time on more copies of it may have gone out
    // (it is repeated until answered), so an error may answer a copy
    // while the drone obeys the first, and it waits on for its "ok".
    qint64 copiesFromMs = -1;
    bool errorSeen = false;   // an error came while it waited on
};

struct Match {
    enum class Type {
        OnTime,    // answers a command still waiting
        Late,      // answers a command already told "no answer"
        None,      // no command of its kind is owed an answer
    };
    Type type = Type::None;
    Sent command;
    bool isOk = false;
    bool isError = false;
    // An error to a command that may have gone out more than once: it
    // still waits for its "ok" (Sent::copiesFromMs).
    bool waitsOn = false;
};

// The commands one drone owes answers for.
class Book {
public:
    // A command of the plan left at nowMs; the drone has windowMs to
    // answer it, and answers at once when it does not fly.
    void sent(const QString &command, qint64 nowMs, qint64 windowMs, bool answersAtOnce = false);
    // The program's own "land" left at nowMs, whatever the drone was
    // doing, and copies of it go out from copiesAfterMs later until the
    // drone answers. It does not wait for the command before it to be
    // done, as the plan's commands do: while a command that is answered at
    // once still waits, the next answer of its kind is that command's (a
    // drone answers in the order it receives).
    void sentLanding(qint64 nowMs, qint64 windowMs, qint64 copiesAfterMs);
    // The commands whose deadline has passed by nowMs, oldest first; they
    // are owed no answer any more, but one that comes is still theirs
    // (Match::Type::Late). Call it before answered() with the same time,
    // so that an overdue command is told before a later answer.
    QList<Sent> expire(qint64 nowMs);
    // Where an answer that arrived at nowMs goes: "ok" to a command that
    // is no query, a value to a query, an error to a command that is no
    // query or, when none waits, to a query (a drone refuses a query it
    // does not know). Within a kind, the newest command still waiting
    // takes it; when none waits, the newest that is overdue, marked late.
    Match answered(const QString &text, qint64 nowMs);

    qsizetype waiting() const { return mWaiting.size(); }

private:
    QList<Sent> mWaiting;   // in the order sent
    QList<Sent> mOverdue;   // in the order sent
};

} // namespace answers
