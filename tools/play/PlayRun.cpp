#include "PlayRun.h"

#include <QTimer>


PlayRun::PlayRun(const PlayOptions &options, Print print, QObject *parent)
    : QObject(parent),
      mOptions(options),
      mPrint(std::move(print)),
      mPlayer([this](const QString &command) { sendToAll(command); })
{
    mLink.setDrones(mOptions.drones);
    mLink.setPort(mOptions.port);
    mLink.setAnswerBaseMs(mOptions.answerBaseMs);
    mLink.setDronePace(mOptions.dronePace);
    mLink.setFence(mOptions.fence);
    // A command the fence refuses is not sent: it counts as an error.
    connect(&mLink, &DroneLink::judged, this, [this](const QString &, const QString &line, bool sent) {
        mPrint(QStringLiteral("%1  %2").arg(at(), line));
        if (!sent) {
            ++mRefused;
            failed();
        }
    });
    connect(&mLink, &DroneLink::fenceNote, this,
            [this](const QString &line) { mPrint(QStringLiteral("%1  %2").arg(at(), line)); });
    mPlayer.setTimeScale(mOptions.timeScale);
    connect(&mLink, &DroneLink::answerMatched, this, &PlayRun::answered);
    connect(&mLink, &DroneLink::answerOverdue, this, &PlayRun::overdue);
    connect(&mLink, &DroneLink::landingEnded, this, [this] {
        if (mLanded && !mLandingLeft && !mLink.landing()) {
            mLandingLeft = true;
            emit landingLeft();
        }
        finishWhenSettled();
    });
    connect(&mLink, &DroneLink::socketError, this, [this](int code) {
        mPrint(QStringLiteral("%1  socket error %2").arg(at()).arg(code));
    });
    connect(&mLink, &DroneLink::foreignSender, this,
            [this](const QHostAddress &, quint16, const QString &notice) {
                mPrint(QStringLiteral("%1  %2").arg(at(), notice));
            });
    connect(&mPlayer, &record::Player::sent, this,
            [this](int, const QString &, double latenessMs) {
                mLargestLatenessMs = std::max(mLargestLatenessMs, latenessMs);
            });
    connect(&mPlayer, &record::Player::finished, this, [this] {
        mPlayerDone = true;
        finishWhenSettled();
    });
}

bool PlayRun::start(const QList<record::PlayLine> &schedule, QString *error)
{
    // The drones answer whichever port asked; telemetry is not needed here,
    // so a controller window may show it meanwhile.
    if (!mLink.open(0, false)) {
        *error = mLink.commandSocket().errorString();
        return false;
    }
    mClock.start();
    if (!mPlayer.play(schedule)) {
        mPlayerDone = true;
        finishWhenSettled();
    }
    return true;
}

QString PlayRun::at() const
{
    return QStringLiteral("%1").arg(double(mClock.elapsed()) / 1000.0, 8, 'f', 3);
}

QString PlayRun::from(const QHostAddress &drone) const
{
    return mOptions.drones.size() > 1 ? QStringLiteral("  (%1)").arg(drone.toString()) : QString();
}

QString PlayRun::seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', ms % 1000 == 0 ? 0 : 1);
}

void PlayRun::sendToAll(const QString &command)
{
    ++mCommands;
    mPrint(QStringLiteral("%1  %2").arg(at(), command));
    // The link books the answer each drone owes, and keeps the drone safe
    // as the windows do: a plan's stick values repeated, a manoeuvre that
    // takes over ending them, "land" as the landing procedure.
    mLink.send(command);
}

void PlayRun::answered(const QHostAddress &drone, const QString &text, const answers::Match &m)
{
    const QString command = m.command.command;
    switch (m.type) {
    case answers::Match::Type::None:
        mPrint(QStringLiteral("%1  (no command waiting) -> %2%3").arg(at(), text, from(drone)));
        break;
    case answers::Match::Type::Late:
        ++mLate;
        mPrint(QStringLiteral("%1  %2 -> %3 (late: %4 s after it was sent)%5")
                   .arg(at(), command, text, seconds(mLink.nowMs() - m.command.sentMs),
                        from(drone)));
        break;
    case answers::Match::Type::OnTime:
        if (m.copyAnswer || m.command.silent)
            break;   // a landing's copy, or the link's own "stop" before it
        if (m.waitsOn) {
            mPrint(QStringLiteral("%1  %2 -> %3 (it went out more than once: waiting on for \"ok\")%4")
                       .arg(at(), command, text, from(drone)));
            break;
        }
        mPrint(QStringLiteral("%1  %2 -> %3%4").arg(at(), command, text, from(drone)));
        if (m.isOk) {
            ++mOk;
        } else if (m.isError) {
            ++mErrors;
            failed();
        } else {
            ++mOtherAnswers;   // a query's answer
        }
        break;
    }
    finishWhenSettled();
}

void PlayRun::overdue(const QHostAddress &drone, const answers::Sent &s)
{
    if (s.silent)
        return;
    const QString within = seconds(s.deadlineMs - s.sentMs);

    if (s.errorSeen) {
        ++mErrors;
        mPrint(QStringLiteral("%1  %2 -> no \"ok\" within %3 s: the error stands%4")
                   .arg(at(), s.command, within, from(drone)));
    } else {
        ++mNoAnswer;
        // The landing stopped it: a drone may not answer a move it cut
        // short (or it never heard it: a loss looks the same).
        mPrint(QStringLiteral("%1  %2 -> no answer within %3 s%4%5")
                   .arg(at(), s.command, within,
                        s.stoppedForLanding ? QStringLiteral(" (the landing stopped it first)") : QString(),
                        from(drone)));
    }
    failed();
    finishWhenSettled();
}

void PlayRun::failed()
{
    if (!mOptions.stopOnError || mLanded)
        return;
    mPlayer.stop();
    mPlayerDone = true;
    land(QStringLiteral("stopping at the first error: landing every drone"));
}

void PlayRun::interrupt()
{
    if (mFinished || mInterrupted)
        return;
    mInterrupted = true;
    mPlayer.stop();
    mPlayerDone = true;
    const QString why = QStringLiteral("interrupted: landing every drone");
    if (mLanded) {
        mPrint(QStringLiteral("%1  %2").arg(at(), why));
        if (mLandingLeft)
            emit landingLeft();
    } else {
        land(why);
    }
    // The answers to "land" are shown if they come soon; the program does
    // not wait for the landing itself.
    QTimer::singleShot(kInterruptedWaitMs, this, &PlayRun::finish);
}

void PlayRun::land(const QString &why)
{
    if (mLanded)
        return;
    mLanded = true;
    // The landing leaves before anything is printed (printing can fail,
    // or the console be gone), and again until each drone confirms it;
    // nothing else leaves after it.
    mLink.sendLanding();
    if (!mLink.landing()) {
        mLandingLeft = true;
        emit landingLeft();
    }
    ++mCommands;
    mPrint(QStringLiteral("%1  %2").arg(at(), why));
    mPrint(QStringLiteral("%1  %2").arg(at(), QStringLiteral("land")));
}

void PlayRun::finishWhenSettled()
{
    if (!mPlayerDone || mInterrupted)
        return;
    if (mLink.landing())
        return;   // its copies may still be answered
    for (const QHostAddress &drone : std::as_const(mOptions.drones)) {
        if (mLink.book(drone).waiting() > 0)
            return;
    }
    finish();
}

void PlayRun::finish()
{
    if (mFinished)
        return;
    mFinished = true;
    const int drones = int(mOptions.drones.size());
    qsizetype waiting = 0;
    for (const QHostAddress &drone : std::as_const(mOptions.drones))
        waiting += mLink.book(drone).waiting();
    mPrint(QStringLiteral("summary: %1 command(s) sent to %2 drone(s)%3")
               .arg(mCommands)
               .arg(drones)
               .arg(mInterrupted ? QStringLiteral(", interrupted") : QString()));
    mPrint(QStringLiteral("  ok: %1, query answers: %2, errors: %3, no answer: %4%5%6%7")
               .arg(mOk)
               .arg(mOtherAnswers)
               .arg(mErrors)
               .arg(mNoAnswer)
               .arg(mLate ? QStringLiteral(", late answers: %1").arg(mLate) : QString())
               .arg(mRefused ? QStringLiteral(", not sent (fence): %1").arg(mRefused) : QString())
               .arg(waiting ? QStringLiteral(", still waiting: %1").arg(waiting) : QString()));
    mPrint(QStringLiteral("  largest lateness: %1 ms").arg(mLargestLatenessMs, 0, 'f', 1));
    if (mOptions.planEndsInAir)
        mPrint(QStringLiteral("  the plan leaves the drone in the air: it takes off and does not land"));
    const bool clean = mErrors == 0 && mNoAnswer == 0 && mRefused == 0 && !mInterrupted;
    emit done(clean ? 0 : 1);
}
