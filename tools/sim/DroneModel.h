#pragma once
// The simulated drone: its text protocol, its flight, its battery and its
// state datagrams. Pure logic: no sockets and no timers. The caller passes
// the clock in (milliseconds of drone time), so tests move it by hand and
// the server can run it faster than real time.
//
// Frame: the take-off spot is the origin, x points to where the drone
// faced when it started, y to its left, z up (cm). Yaw is in degrees and
// grows with clockwise turns, as seen from above.
//
// One mission pad, m1, lies under the take-off spot, its axes along the
// frame's. With detection on ("mon"), the drone sees it while in the air
// within kPadSeenAcrossCm of it across and kPadSeenHighCm up, reports its
// position over it in its state and flies the commands relative to it.

#include "plan/DroneRules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sim {

// The model's own figures, in drone time. How the drone flies (take-off,
// landing, turns, moves, sticks) and what it accepts come from the drone's
// rules in src/plan/DroneRules.h, which the plan check reads too.
inline constexpr qint64 kDrainMsPerPercent = 8000; // battery use while the motors run
inline constexpr int kTakeoffBattery = 11;        // lower: take-off is refused
inline constexpr int kLowBattery = 5;             // reached in flight: it lands
inline constexpr qsizetype kMaxCommandBytes = 1000;
inline constexpr double kPadSeenAcrossCm = 100;
inline constexpr double kPadSeenHighCm = 200;

struct ModelOptions {
    // What the drone accepts, how its state datagram looks (1.3 has no
    // mission pad fields) and what "sdk?" answers.
    plan::Sdk sdk = plan::kDefaultSdk;
    int battery = 100;   // percent at power-on
};

struct Pose {
    double x = 0;
    double y = 0;
    double z = 0;     // height above the take-off spot
    double yaw = 0;   // -180 < yaw <= 180
};

// What became of one command: the answer sent to its sender (none for
// "rc", before command mode, or for a move cancelled by stop or
// emergency) and what the log prints after "->".
struct Reply {
    quint64 tag = 0;          // as passed to handle()
    QString command;          // the command as the log shows it
    std::optional<QByteArray> answer;
    QString shown;
};

class DroneModel {
public:
    explicit DroneModel(const ModelOptions &options = {});

    // Takes one datagram received at nowMs. Returns what is due by then:
    // first the answers of earlier commands that came due (and of a move
    // this command cancels), then this command's own reply, unless it is
    // a move, whose reply comes from advance() when the move is done.
    QList<Reply> handle(const QByteArray &payload, qint64 nowMs, quint64 tag = 0);

    // Flies on to nowMs (the clock never runs backwards: an earlier time
    // changes nothing) and returns the answers that came due, in order.
    QList<Reply> advance(qint64 nowMs);

    // Things the drone did by itself since the last call (landing when
    // left alone or when the battery ran low), for the log.
    QStringList takeNotes();

    // The state datagram, CR LF included.
    QByteArray telemetry() const;
    // One short line: state, position, height, yaw, battery, speed.
    QString status() const;

    bool inCommandMode() const { return mCommandMode; }
    bool padDetection() const { return mPadDetection; }
    // The mission pad the drone sees now (1), or none.
    std::optional<int> padSeen() const;
    bool motorsOn() const { return mState != State::Landed; }
    bool streaming() const { return mStreaming; }
    Pose pose() const;
    int battery() const;
    int speed() const { return mSpeed; }

private:
    enum class State { Landed, Flying };

    using Point = plan::Point;

    // Anything that takes time: take-off, landing, a move, a turn, a flip.
    struct Move {
        enum class Kind { Takeoff, Land, Travel, Flip } kind = Kind::Travel;
        qint64 startMs = 0;
        qint64 endMs = 0;
        Point from;
        QList<Point> path;   // corners after `from`
        double yawFrom = 0;
        double turn = 0;     // degrees added to yaw by the end
        bool answers = true; // false when the drone lands by itself
        quint64 tag = 0;
        QString command;
    };

    QByteArray answerTo(const plan::Command &command, const QString &text, quint64 tag,
                        QString *shown, bool *deferred);
    QByteArray setting(const plan::Command &command);
    // Starts what an accepted command does, answered when it is done.
    void startMotion(Move::Kind kind, const plan::Motion &motion, quint64 tag, const QString &text);
    void startMove(Move move);
    void cancelMove(const QString &why);
    void flyTo(qint64 t);
    void finishMove(QList<Reply> *due);
    qint64 nextEventMs() const;
    Point positionAt(const Move &move, qint64 t) const;
    double yawAt(const Move &move, qint64 t) const;
    Point velocity() const;   // cm/s
    QString query(const QString &word) const;
    int temperatureLow() const;
    // The state's leading mission pad fields for the version; empty for 1.3.
    QString padFields() const;

    ModelOptions mOptions;
    qint64 mNow = 0;
    bool mCommandMode = false;
    State mState = State::Landed;
    std::optional<Move> mMove;
    Point mPosition;
    double mYaw = 0;              // unwrapped
    int mSpeed = plan::kDefaultSpeedCmPerS;
    int mRc[4] = {0, 0, 0, 0};    // left/right, forward/back, up/down, yaw
    qint64 mMotorMs = 0;          // since power-on: drains the battery
    qint64 mFlightMs = 0;         // since the last take-off
    qint64 mLastCommandMs = 0;
    bool mStreaming = false;
    bool mPadDetection = false;
    int mPadDirection = 0;        // "mdirection": 0 down, 1 forward, 2 both
    QStringList mNotes;
    QList<Reply> mCancelled;   // moves cancelled by the command being handled
};

// A received datagram as the log shows it: control characters and bytes
// that are not UTF-8 escaped, long ones shortened, the empty one named.
QString shownCommand(const QByteArray &payload);

} // namespace sim
