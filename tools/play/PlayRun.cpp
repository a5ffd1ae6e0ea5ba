#include "PlayRun.h"

#include "common/TextUtil.h"
#include "link/Reply.h"

namespace {

// The drone's stick command gets no answer.
bool expectsAnswer(const QString &command)
{
    return text::word(command, 1) != u"rc";
}

} // namespace

PlayRun::PlayRun(const PlayOptions &options, Print print, QObject *parent)
    : QObject(parent),
      mOptions(options),
      mPrint(std::move(print)),
      mPlayer([this](const QString &command) { sendToAll(command); })
{
    mLink.setDrones(mOptions.drones);
    mLink.setPort(mOptions.port);
    mPlayer.setTimeScale(mOptions.timeScale);
    connect(&mLink, &DroneLink::replyReceived, this, &PlayRun::answered);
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
    mExpiry.setInterval(100);
    connect(&mExpiry, &QTimer::timeout, this, &PlayRun::expire);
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
    mExpiry.start();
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

void PlayRun::sendToAll(const QString &command)
{
    ++mCommands;
    mPrint(QStringLiteral("%1  %2").arg(at(), command));
    const qint64 now = mClock.elapsed();
    for (const QHostAddress &drone : std::as_const(mOptions.drones)) {
        if (expectsAnswer(command))
            mWaiting[drone.toString()].append({command, now});
    }
    mLink.send(command);
}

void PlayRun::answered(const QHostAddress &drone, const QByteArray &payload)
{
    const QString text = QString::fromUtf8(payload);
    QList<Waiting> &waiting = mWaiting[drone.toString()];
    if (waiting.isEmpty()) {
        mPrint(QStringLiteral("%1  (no command waiting) -> %2%3").arg(at(), text, from(drone)));
        return;
    }
    const Waiting command = waiting.takeFirst();
    mPrint(QStringLiteral("%1  %2 -> %3%4").arg(at(), command.command, text, from(drone)));
    if (text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) {
        ++mOk;
    } else if (reply::isError(text)) {
        ++mErrors;
        failed();
    } else {
        ++mOtherAnswers;   // a query's answer
    }
    finishWhenSettled();
}

void PlayRun::expire()
{
    const qint64 now = mClock.elapsed();
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it) {
        QList<Waiting> &waiting = it.value();
        while (!waiting.isEmpty() && now - waiting.first().sentMs >= kAnswerWithinMs) {
            const Waiting command = waiting.takeFirst();
            ++mNoAnswer;
            mPrint(QStringLiteral("%1  %2 -> no answer within %3 s%4")
                       .arg(at(), command.command)
                       .arg(kAnswerWithinMs / 1000)
                       .arg(from(QHostAddress(it.key()))));
            failed();
        }
    }
    finishWhenSettled();
}

void PlayRun::failed()
{
    if (!mOptions.stopOnError || mLanded)
        return;
    mPrint(QStringLiteral("%1  stopping at the first error: landing every drone").arg(at()));
    mPlayer.stop();
    mPlayerDone = true;
    land();
}

void PlayRun::interrupt()
{
    if (mFinished)
        return;
    mInterrupted = true;
    mPrint(QStringLiteral("%1  interrupted: landing every drone").arg(at()));
    mPlayer.stop();
    mPlayerDone = true;
    land();
    // The answers to "land" are shown if they come at once; the program
    // does not wait for the landing itself.
    QTimer::singleShot(kInterruptedWaitMs, this, &PlayRun::finish);
}

void PlayRun::land()
{
    if (mLanded)
        return;
    sendToAll(QStringLiteral("land"));
    mLanded = true;
    // Nothing else leaves: the run is ending.
    mLink.stopSending();
}

void PlayRun::finishWhenSettled()
{
    if (!mPlayerDone || mInterrupted)
        return;
    for (const QList<Waiting> &waiting : std::as_const(mWaiting)) {
        if (!waiting.isEmpty())
            return;
    }
    finish();
}

void PlayRun::finish()
{
    if (mFinished)
        return;
    mFinished = true;
    mExpiry.stop();
    const int drones = int(mOptions.drones.size());
    int waiting = 0;
    for (const QList<Waiting> &w : std::as_const(mWaiting))
        waiting += int(w.size());
    mPrint(QStringLiteral("summary: %1 command(s) sent to %2 drone(s)%3")
               .arg(mCommands)
               .arg(drones)
               .arg(mInterrupted ? QStringLiteral(", interrupted") : QString()));
    mPrint(QStringLiteral("  ok: %1, query answers: %2, errors: %3, no answer: %4%5")
               .arg(mOk)
               .arg(mOtherAnswers)
               .arg(mErrors)
               .arg(mNoAnswer)
               .arg(waiting ? QStringLiteral(", still waiting: %1").arg(waiting) : QString()));
    mPrint(QStringLiteral("  largest lateness: %1 ms").arg(mLargestLatenessMs, 0, 'f', 1));
    if (mOptions.planEndsInAir)
        mPrint(QStringLiteral("  the plan leaves the drone in the air: it takes off and does not land"));
    const bool clean = mErrors == 0 && mNoAnswer == 0 && !mInterrupted;
    emit done(clean ? 0 : 1);
}
