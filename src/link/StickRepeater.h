#pragma once
// Stick values that cannot be lost: the drone keeps flying by the last
// stick command it heard, so one lost datagram (the centring one above
// all) would leave it moving. While any stick is off its centre, the
// current stick command goes out again every kRepeatMs; once all are
// centred, the centring command goes out kCentredRepeats more times and
// the repeating stops. The repeats also keep the drone from landing by
// itself while a stick is held still.
//
// The repeats are the link's own: not logged, not shown, not recorded.
// The link tells the repeater every stick command that leaves, whoever
// sent it, and every command that takes over from the sticks; it stops
// the repeater at close and before its own last landing.

#include "link/StickMath.h"

#include <QObject>
#include <QTimer>

class DroneLink;

// Who set the stick values: a hand (a pad being dragged, a gamepad, the
// keys), or a command (typed, played, recorded).
enum class StickSource { Hand, Command };

class StickRepeater : public QObject {
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 100;
    static constexpr int kCentredRepeats = 3;

    explicit StickRepeater(DroneLink &link, QObject *parent = nullptr);

    // The values the drone was just sent, through a command of its own
    // (logged, recorded): repeated from now on, kRepeatMs after that send.
    void sent(const stick::Sticks &sticks, StickSource source);
    // A hand's values: sent now, quietly, when they differ from the last
    // ones the drone was told, and repeated; for sources that change the
    // sticks faster than the log should show.
    void send(const stick::Sticks &sticks);
    // The drone flies a manoeuvre of its own: the repeats end at once
    // (those of a centring too, unless keepCentring). The values stay the
    // last ones told, so a hand still holding them counts only when it next
    // changes them.
    void takeOver(bool keepCentring = false);
    // When the values in force came from a command (typed or played) and
    // are off centre: the centring leaves now, quietly, with its repeats.
    // True when it did.
    bool centreCommandValues();
    // No more repeats, and the values count as centred (nothing is sent);
    // whoever feeds the sticks stops too (stopped()).
    void stop();

    const stick::Sticks &sticks() const { return mSticks; }
    bool isRepeating() const { return mTimer.isActive(); }
    // Whether the drone flies by off-centre values now: repeated, not
    // taken over.
    bool offCentreInForce() const { return mInForce && !mSticks.centred(); }

signals:
    // A quiet repeat left (for those who measure the pace).
    void repeated(const QString &command);
    // stop() was called: the link closes or lands for the last time.
    // Whoever feeds the sticks (a gamepad, the keys) stops too, and sends
    // nothing more.
    void stopped();

private:
    void repeat();
    void follow(const stick::Sticks &sticks, StickSource source);

    DroneLink &mLink;
    QTimer mTimer;
    stick::Sticks mSticks;
    StickSource mSource = StickSource::Hand;
    bool mInForce = false;  // the drone flies by mSticks
    int mCentredLeft = 0;   // centring repeats still to send
};
