#include "PlayRun.h"

#include "link/StickMath.h"
#include "plan/DroneRules.h"

namespace {

// Whether the drone, obeying this command, stops flying by the sticks: a
// manoeuvre of its own, a landing, a stop.
bool takesOverFromSticks(const QString &command)
{
    using plan::Action;
    const plan::Command c = plan::readCommand(command);
    if (!c.ok())
        return false;
    switch (c.action) {
    case Action::Takeoff:
    case Action::Land:
    case Action::Stop:
    case Action::Emergency:
    case Action::Move:
    case Action::Turn:
    case Action::Flip:
    case Action::Go:
    case Action::Curve:
    case Action::Jump:
        return true;
    default:
        return false;
    }
}

} // namespace

PlayRun::PlayRun(const PlayOptions &options, Print print, QObject *parent)
    : QObject(parent),
      mOptions(options),
      mPrint(std::move(print)),
      mPlayer([this](const QString &command) { sendToAll(command); }),
      mWindows(options.answerBaseMs)
{
    mLink.setDrones(mOptions.drones);
    mLink.setPort(mOptions.port);
    mPlayer.setTimeScale(mOptions.timeScale);
    for (const QHostAddress &drone : std::as_const(mOptions.drones))
        mBooks.insert(drone.toString(), answers::Book());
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

QString PlayRun::seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', ms % 1000 == 0 ? 0 : 1);
}

void PlayRun::sendToAll(const QString &command)
{
    ++mCommands;
    mPrint(QStringLiteral("%1  %2").arg(at(), command));
    const qint64 now = mClock.elapsed();
    const qint64 window = mWindows.next(command);
    if (window >= 0) {
        for (answers::Book &book : mBooks)
            book.sent(command, now, window, window == mWindows.base());
    }
    mLink.send(command);
    // The drone flies by the last stick values it heard until new ones
    // come, and a plan's stick commands get no answer: the link repeats
    // them, and the centring three more times, so that one lost datagram
    // cannot leave it moving. A manoeuvre of the drone's own ends the
    // stick flight, and the repeats with it: they would fly on after it.
    if (const auto sticks = stick::readSticks(command))
        mLink.sticks().sent(*sticks);
    else if (takesOverFromSticks(command))
        mLink.sticks().stop();
}

void PlayRun::answered(const QHostAddress &drone, const QByteArray &payload)
{
    const QString text = QString::fromUtf8(payload);
    const qint64 now = mClock.elapsed();
    // A command overdue by now is told before the answer that follows it.
    expireAt(now);
    const answers::Match m = mBooks[drone.toString()].answered(text, now);
    const QString command = m.command.command;
    switch (m.type) {
    case answers::Match::Type::None:
        mPrint(QStringLiteral("%1  (no command waiting) -> %2%3").arg(at(), text, from(drone)));
        break;
    case answers::Match::Type::Late:
        ++mLate;
        mPrint(QStringLiteral("%1  %2 -> %3 (late: %4 s after it was sent)%5")
                   .arg(at(), command, text, seconds(now - m.command.sentMs), from(drone)));
        break;
    case answers::Match::Type::OnTime:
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

void PlayRun::expire()
{
    expireAt(mClock.elapsed());
    finishWhenSettled();
}

void PlayRun::expireAt(qint64 nowMs)
{
    // Gathered first: a failure lands every drone, which adds to the books.
    QList<QPair<QHostAddress, answers::Sent>> overdue;
    for (const QHostAddress &drone : std::as_const(mOptions.drones)) {
        for (const answers::Sent &s : mBooks[drone.toString()].expire(nowMs))
            overdue.append({drone, s});
    }
    for (const auto &[drone, s] : std::as_const(overdue)) {
        const QString within = seconds(s.deadlineMs - s.sentMs);
        if (s.errorSeen) {
            ++mErrors;
            mPrint(QStringLiteral("%1  %2 -> no \"ok\" within %3 s: the error stands%4")
                       .arg(at(), s.command, within, from(drone)));
        } else {
            ++mNoAnswer;
            mPrint(QStringLiteral("%1  %2 -> no answer within %3 s%4").arg(at(), s.command, within, from(drone)));
        }
        failed();
    }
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
    // or the console be gone), and again until each drone answers; nothing
    // else leaves after it.
    mLink.sendLanding();
    // Its last repeat leaves kLandingRepeats periods later; a little more
    // keeps the order of timers that fall due together out of it.
    constexpr int kRepeatsLeftMs = DroneLink::kLandingRepeats * DroneLink::kLandingRepeatMs + 50;
    QTimer::singleShot(kRepeatsLeftMs, Qt::PreciseTimer, this, [this] {
        mLandingLeft = true;
        emit landingLeft();
    });
    const QString land = QStringLiteral("land");
    const qint64 now = mClock.elapsed();
    const qint64 window = mWindows.next(land);
    for (answers::Book &book : mBooks)
        book.sentLanding(now, window, DroneLink::kLandingRepeatMs);
    ++mCommands;
    mPrint(QStringLiteral("%1  %2").arg(at(), why));
    mPrint(QStringLiteral("%1  %2").arg(at(), land));
}

void PlayRun::finishWhenSettled()
{
    if (!mPlayerDone || mInterrupted)
        return;
    for (const answers::Book &book : std::as_const(mBooks)) {
        if (book.waiting() > 0)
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
    qsizetype waiting = 0;
    for (const answers::Book &book : std::as_const(mBooks))
        waiting += book.waiting();
    mPrint(QStringLiteral("summary: %1 command(s) sent to %2 drone(s)%3")
               .arg(mCommands)
               .arg(drones)
               .arg(mInterrupted ? QStringLiteral(", interrupted") : QString()));
    mPrint(QStringLiteral("  ok: %1, query answers: %2, errors: %3, no answer: %4%5%6")
               .arg(mOk)
               .arg(mOtherAnswers)
               .arg(mErrors)
               .arg(mNoAnswer)
               .arg(mLate ? QStringLiteral(", late answers: %1").arg(mLate) : QString())
               .arg(waiting ? QStringLiteral(", still waiting: %1").arg(waiting) : QString()));
    mPrint(QStringLiteral("  largest lateness: %1 ms").arg(mLargestLatenessMs, 0, 'f', 1));
    if (mOptions.planEndsInAir)
        mPrint(QStringLiteral("  the plan leaves the drone in the air: it takes off and does not land"));
    const bool clean = mErrors == 0 && mNoAnswer == 0 && !mInterrupted;
    emit done(clean ? 0 : 1);
}
