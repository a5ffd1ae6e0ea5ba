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
// Whoever moves the sticks (the pads, a gamepad, the keys) tells the
// repeater the values the drone was sent, or has it send them; the link
// stops it at close and before its landing.

#include "link/StickMath.h"

#include <QObject>
#include <QTimer>

class DroneLink;

class StickRepeater : public QObject {
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 100;
    static constexpr int kCentredRepeats = 3;

    explicit StickRepeater(DroneLink &link, QObject *parent = nullptr);

    // The values the drone was just sent, through a command of its own
    // (logged, recorded): repeated from now on, kRepeatMs after that send.
    void sent(const stick::Sticks &sticks);
    // Sends the values now, quietly, when they differ from the last ones,
    // and repeats them; for sources that change the sticks faster than
    // the log should show.
    void send(const stick::Sticks &sticks);
    // No more repeats, and the values count as centred (nothing is sent).
    void stop();

    const stick::Sticks &sticks() const { return mSticks; }
    bool isRepeating() const { return mTimer.isActive(); }

signals:
    // A quiet repeat left (for those who measure the pace).
    void repeated(const QString &command);
    // stop() was called: the link closes or lands. Whoever feeds the
    // sticks (a gamepad, the keys) stops too, and sends nothing more.
    void stopped();

private:
    void repeat();
    void follow(const stick::Sticks &sticks);

    DroneLink &mLink;
    QTimer mTimer;
    stick::Sticks mSticks;
    int mCentredLeft = 0;   // centring repeats still to send
};
