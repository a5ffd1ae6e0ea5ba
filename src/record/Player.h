#pragma once
// Playback without a window: the commands of a form, each sent at its due
// time since PLAY (the sum of the waits before it), whether or not the
// drone has answered. Sending goes through a function the owner gives, so
// the Record & Play window sends through the controller and a console
// program through its own link.
//
// Each command is scheduled against its absolute due time, to the
// nanosecond, so neither the time spent sending nor the rounding of a
// tick (1/60 s) to the timer's milliseconds adds up over a long flight;
// the precise timer fires at most a millisecond early, and what is left
// of that is waited out.

#include "record/PlayQueue.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace record {

class Player : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(const QString &command)>;

    explicit Player(Send send, QObject *parent = nullptr);

    // Waits are multiplied by this (1 by default; 0.1 plays ten times
    // faster). Applies to the next play().
    void setTimeScale(double scale) { mTimeScale = scale; }

    // Reads the whole form first (a played "takeoff" may change the form)
    // and starts: the first command leaves at once. False, and nothing
    // sent, when no line holds a command.
    bool play(const QString &form);
    bool play(const QList<PlayLine> &schedule);
    // Stops where it is: nothing more leaves until resume(), which waits
    // what was left of the wait.
    void pause();
    void resume();
    // Ends the playback: nothing queued leaves any more, and a timer event
    // already on its way sends nothing.
    void stop();

    bool isPlaying() const { return mPlaying && !mPaused; }
    bool isPaused() const { return mPlaying && mPaused; }
    const QList<PlayLine> &schedule() const { return mSchedule; }
    // The commands still to send, in order.
    QStringList remainingCommands() const;
    // The due time of schedule step i, ms since PLAY (time scale applied).
    qint64 dueMs(int step) const;

    // The timer that drives the playback, and what it does when it fires:
    // sends what is due, or, once the last wait has passed, finishes.
    QTimer &timer() { return mTimer; }
    void tick();

signals:
    void started();
    // Schedule step `step` was sent, latenessMs after its due time.
    void sent(int step, const QString &command, double latenessMs);
    // The last wait has passed.
    void finished();
    // stop() ended a playback that was running or paused.
    void stopped();

private:
    qint64 nowNs() const;
    qint64 scaled(qint64 waitNs) const;
    void sendNext();
    void arm();

    Send mSend;
    QTimer mTimer;
    QElapsedTimer mClock;
    QList<PlayLine> mSchedule;
    int mNext = 0;              // the next step to send
    qint64 mDueNs = 0;          // when it is due, ns on the playback clock
    qint64 mPausedLeftNs = 0;   // what was left of the wait at pause()
    double mTimeScale = 1;
    bool mPlaying = false;
    bool mPaused = false;
};

} // namespace record
