#pragma once
// What a drone owes in answers: how long it may take to answer each
// command, how soon it can possibly answer it, and which command an answer
// belongs to. Pure logic on Qt Core, so it is tested without a network.
//
// The radio loses datagrams, a command that flies is answered only when
// the drone is done with it, and an answer does not name its command. So
// an answer is matched by its kind (a query's value, or "ok" and error
// texts) to the newest command of that kind still waiting that it can
// belong to; a command whose answer was lost is told at its own deadline,
// and nothing else shifts.

#include "plan/DroneRules.h"

#include <QList>
#include <QString>

#include <optional>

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

// The least time a command that flies takes before its "ok" can come: an
// "ok" sooner than that answers an older command. Half the drone's time by
// the rules for moves, turns, flips, go, curves and jumps (a drone does
// not fly faster than the speed it was given; half leaves room for a
// drone quicker than the nominal figures). A take-off and a landing get
// fixed floors instead: a landing from low down ends within a second or
// two, a take-off has been seen answered after 3.9 s.
inline constexpr qint64 kLeastTakeoffMs = 2000;
inline constexpr qint64 kLeastLandMs = 1000;

// A command that does not fly is answered within tens of milliseconds, and
// the radio may hold that back some hundreds: one sent longer than this
// before a landing lost its answer, and the next one is the landing's.
inline constexpr qint64 kAtOnceWithinMs = 300;

// What is expected of the drone for one command sent.
struct Expectation {
    qint64 windowMs = 0;     // it answers within this
    qint64 leastMs = 0;      // its "ok" comes no sooner than this
    qint64 durationMs = 0;   // it flies this long by the rules (0: it does not fly)
    bool atOnce = false;     // it does not fly, or the drone refuses it: answered at once
};

// How long the drone may take to answer each command, asked in the order
// they are sent: the base window plus the command's duration by the
// drone's rules (take-off, landing, moves at the speed set with "speed",
// turns, flips, go, curves, jumps). Follows the pose and the speed the
// commands give the drone, as if each was obeyed.
class Windows {
public:
    // leastScale scales the least times: a simulator run faster than real
    // time (or a stand-in that answers at once: 0) answers sooner.
    explicit Windows(qint64 baseMs = kBaseWindowMs, double leastScale = 1)
        : mBaseMs(baseMs), mLeastScale(leastScale)
    {
    }

    // What to expect of this command, sent now; none for a stick command,
    // which drones never answer.
    std::optional<Expectation> expect(const QString &command);
    // Its window alone; -1 for a stick command.
    qint64 next(const QString &command);
    // The window of a command that does not fly (or that the drone
    // refuses): answered at once.
    qint64 base() const { return mBaseMs; }
    void setLeastScale(double scale) { mLeastScale = scale; }

private:
    qint64 mBaseMs;
    double mLeastScale;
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
    bool landing = false;     // a landing, sent again until answered
    bool silent = false;      // the link's own (a landing's "stop"): nobody shows it or its answer
    qint64 sentMs = 0;
    qint64 deadlineMs = 0;
    qint64 okFromMs = 0;      // its "ok" cannot come before this
    qint64 flyingUntilMs = 0; // by the rules, the drone flies it until this
    // The landing: from this time on more copies of it may have gone out
    // (it is repeated until answered), so an error may answer a copy
    // while the drone obeys the first, and it waits on for its "ok".
    qint64 copiesFromMs = -1;
    bool errorSeen = false;   // an error came while it waited on
    // The link stopped it for a landing (DroneLink::land): its answer may
    // never come.
    bool stoppedForLanding = false;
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
    // The answer to a copy of a landing already answered "ok": it tells
    // nothing new.
    bool copyAnswer = false;
};

// The commands one drone owes answers for.
class Book {
public:
    // How long an overdue command keeps its claim on a late answer.
    static constexpr qint64 kLateForMs = 60000;

    // A command left at nowMs with what the drone is expected to do.
    void sent(const QString &command, qint64 nowMs, const Expectation &expected, bool silent = false);
    // The same with a window alone (no least time, no flight).
    void sent(const QString &command, qint64 nowMs, qint64 windowMs, bool answersAtOnce = false);
    // A "land" left at nowMs, whatever the drone was doing, and copies of
    // it go out from copiesAfterMs later until the drone answers. It does
    // not wait for the command before it to be done, as other commands
    // do: while a command that is answered at once still waits, the next
    // answer of its kind is that command's (a drone answers in the order
    // it receives).
    void sentLanding(qint64 nowMs, const Expectation &expected, qint64 copiesAfterMs);
    void sentLanding(qint64 nowMs, qint64 windowMs, qint64 copiesAfterMs);
    // The commands whose deadline has passed by nowMs, oldest first; they
    // are owed no answer any more, but one that comes is still theirs
    // (Match::Type::Late) for kLateForMs. Call it before answered() with
    // the same time, so that an overdue command is told before a later
    // answer.
    QList<Sent> expire(qint64 nowMs);
    // Where an answer that arrived at nowMs goes: "ok" to a command that
    // is no query and that can be over by now (Sent::okFromMs), a value to
    // a query, an error to a command that is no query or, when none waits,
    // to a query (a drone refuses a query it does not know). Within a
    // kind, the newest command still waiting takes it; when none waits, a
    // landing answered "ok" within its window takes an "ok" or an error
    // (its copies are answered too: Match::copyAnswer); else the newest
    // command that is overdue, marked late.
    Match answered(const QString &text, qint64 nowMs);

    qsizetype waiting() const { return mWaiting.size(); }
    // Whether a command that flies may still be under way at nowMs: one
    // still within its time by the rules, or not answered yet.
    bool mayBeFlying(qint64 nowMs) const;
    // The link sends "stop" before a landing: the commands that may be
    // flying are stopped (Sent::stoppedForLanding).
    void stopFlying(qint64 nowMs);

private:
    QList<Sent> mWaiting;   // in the order sent
    QList<Sent> mOverdue;   // in the order sent
    QList<Sent> mLanded;    // landings answered "ok", until their deadline
};

} // namespace answers
