// The drone link's safety rules, applied to every command that leaves:
// what a command does to the sticks and to a landing, the one landing
// procedure with its copies, which answers the log shows, the room fence
// and the check before takeoff. The sockets and the rest of the link are
// in DroneLink.cpp.

#include "link/DroneLink.h"

#include "common/Platform.h"
#include "common/TextUtil.h"
#include "link/SafetyRules.h"

// ---- what a command does -------------------------------------------------

bool DroneLink::applyEffects(const QString &command, StickSource source, const QList<QHostAddress> &drones)
{
    const safety::Effect effect = safety::effectOf(command);
    switch (effect) {
    case safety::Effect::None:
        return true;
    case safety::Effect::Sticks:
        // The drone holds them until the next: repeated so that a lost
        // one cannot leave it flying.
        mSticks.sent(*stick::readSticks(command), source);
        return true;
    case safety::Effect::TakeOver:
    case safety::Effect::Halt:
        mSticks.takeOver(effect == safety::Effect::Halt);
        for (const QHostAddress &drone : drones) {
            if (!drone.isNull() && watch(drone).landingCopy >= 0)
                endLanding(drone, false);
        }
        return true;
    case safety::Effect::Land:
        startLanding(drones);
        return false;
    }
    return true;
}

Verdict DroneLink::judge(const QString &command)
{
    Verdict verdict;
    const qint64 now = mClock.elapsed();
    if (mFence) {
        if (const auto refusal = fence::refusal(command, mWhere.at(now), mWhere.speed(), *mFence)) {
            verdict.send = false;
            verdict.line = *refusal;
            return verdict;
        }
    }
    if (text::word(command.trimmed(), 1) != u"takeoff")
        return verdict;
    // The drone's newest state: a low battery or a hot drone should stay
    // on the floor.
    const Watch *newest = nullptr;
    for (const QHostAddress &drone : std::as_const(mDrones)) {
        const Watch &w = watch(drone);
        if (w.lastStateMs >= 0 && (!newest || w.lastStateMs > newest->lastStateMs))
            newest = &w;
    }
    if (!newest || now - newest->lastStateMs > TakeoffCheck::kStateWithinMs) {
        verdict.line = QStringLiteral("Check before takeoff: no state from the drone in the last %1 s, "
                                      "nothing to judge.")
                           .arg(TakeoffCheck::kStateWithinMs / 1000);
        return verdict;
    }
    QStringList found;
    bool ok = false;
    const int battery = newest->lastState.value(QStringLiteral("bat")).toInt(&ok);
    if (ok && battery < mTakeoffCheck.minBatteryPercent)
        found << QStringLiteral("the battery is at %1 % (below %2 %)").arg(battery).arg(mTakeoffCheck.minBatteryPercent);
    const int hottest = newest->lastState.value(QStringLiteral("temph")).toInt(&ok);
    if (ok && hottest > mTakeoffCheck.maxTemperatureC)
        found << QStringLiteral("the highest temperature is %1 °C (above %2 °C)").arg(hottest).arg(mTakeoffCheck.maxTemperatureC);
    if (found.isEmpty())
        return verdict;
    verdict.send = !mTakeoffCheck.enforce;
    verdict.line = QStringLiteral("Check before takeoff: %1; %2")
                       .arg(found.join(QStringLiteral(", and ")),
                            verdict.send ? QStringLiteral("sent all the same (\"Enforce checks\" is off)")
                                         : QStringLiteral("not sent"));
    return verdict;
}

void DroneLink::setFence(const std::optional<plan::CheckSettings> &limits)
{
    mFence = limits;
    mToldCut = mToldBlind = mToldOutside = false;
}

QString DroneLink::fencedSticks(const QString &command)
{
    const std::optional<stick::Sticks> asked = stick::readSticks(command);
    if (!mFence || !asked)
        return command;
    const qint64 now = mClock.elapsed();
    const std::optional<plan::Pose> pad = mWhere.padPlace(now);
    const stick::Sticks let = fence::cutSticks(*asked, mWhere.height(now), pad, *mFence);
    if (let != *asked) {
        if (!std::exchange(mToldCut, true))
            emit fenceNote(QStringLiteral("The fence holds the sticks: %1 is sent as %2, the ceiling or a "
                                          "wall being within %3 m.")
                               .arg(asked->command(), let.command())
                               .arg(fence::kMarginCm / 100, 0, 'f', 1));
    } else {
        mToldCut = false;
    }
    // Without a pad the drone's place is only guessed from the sticks:
    // say so rather than pretend the walls hold.
    const bool horizontal = asked->leftRight != 0 || asked->forwardBack != 0;
    if (mFence->room && horizontal && !pad) {
        if (!std::exchange(mToldBlind, true))
            emit fenceNote(QStringLiteral("The fence cannot see the walls while the sticks fly the drone: no "
                                          "mission pad is in view. Only the ceiling holds."));
    } else if (asked->centred()) {
        mToldBlind = false;
    }
    return let.command();
}

void DroneLink::watchFence(const DroneState &state)
{
    mWhere.stateReceived(state.keys, mClock.elapsed());
    if (!mFence || !mSending || mClosing)
        return;
    const qint64 now = mClock.elapsed();
    // Only where the drone measured itself: a pad for the walls, its
    // height for the ceiling.
    const std::optional<plan::Pose> pad = mWhere.padPlace(now);
    const std::optional<double> height = mWhere.height(now);
    if (!pad && !height)
        return;
    plan::Pose measured = pad ? *pad : plan::Pose{};
    if (height)
        measured.z = *height;
    plan::CheckSettings limits = *mFence;
    if (!pad)
        limits.room.reset();
    const std::optional<QString> out = fence::outside(measured, limits);
    if (!out) {
        mToldOutside = false;
        return;
    }
    if (std::exchange(mToldOutside, true))
        return;
    // It drifted, or a pad read it outside: it hovers, the user decides.
    sendQuietly(QStringLiteral("stop"));
    mSticks.takeOver(true);
    emit fenceNote(*out + QStringLiteral(": \"stop\" sent. Fly it back inside; commands that take it "
                                         "further out are not sent."));
}

// ---- the landing ---------------------------------------------------------

void DroneLink::land()
{
    send(QStringLiteral("land"));
}

void DroneLink::sendLanding()
{
    if (!mSending || mClosing)
        return;   // stopped before: the program's last word was said
    mSticks.stop();
    startLanding(mDrones);
    mSending = false;
}

bool DroneLink::landing() const
{
    for (const Watch &w : mWatches) {
        if (w.landingCopy >= 0)
            return true;
    }
    return false;
}

void DroneLink::startLanding(const QList<QHostAddress> &drones)
{
    // A centring's copies go on: they ask for nothing but a hover.
    mSticks.takeOver(true);
    const answers::Expectation landing = *mWindows.expect(QStringLiteral("land"));
    answers::Expectation stop;
    stop.windowMs = mWindows.base();
    stop.atOnce = true;
    const QString land = QStringLiteral("land");
    for (const QHostAddress &drone : drones) {
        if (refused(drone, land))
            continue;
        Watch &w = watch(drone);
        const qint64 now = mClock.elapsed();
        // A drone busy with a move refuses "land" until it is done: it
        // stops first. That "stop" is the link's own, and so is its answer.
        if (w.book.mayBeFlying(now)) {
            w.book.stopFlying(now);
            w.book.sent(QStringLiteral("stop"), now, stop, true);
            write(drone, QStringLiteral("stop"), true);
        }
        // Copies of it may answer from the first on: an error then waits
        // for the "ok" that may follow.
        w.book.sentLanding(now, landing, 0);
        w.landingCopy = 1;
        w.landingStartMs = now;
        w.landingAnswerShown = false;
        w.heldLandingError.clear();
        write(drone, land);
        emit commandSent(drone, land, now, true);
    }
    if (!mExpiry.isActive())
        mExpiry.start();
    copyLandings();
}

void DroneLink::copyLandings()
{
    const qint64 now = mClock.elapsed();
    qint64 next = -1;
    const auto &copies = safety::kLandingCopyAtMs;
    for (const QHostAddress &drone : std::as_const(mDrones)) {
        if (drone.isNull())
            continue;
        Watch &w = watch(drone);
        while (w.landingCopy >= 0) {
            if (w.landingCopy >= qsizetype(copies.size())) {
                // The last copy's answer had its time too.
                if (now >= w.landingStartMs + copies.back() + kLandingLastAnswerMs) {
                    endLanding(drone, false);
                    break;
                }
                const qint64 due = w.landingStartMs + copies.back() + kLandingLastAnswerMs;
                next = next < 0 ? due : std::min(next, due);
                break;
            }
            const qint64 due = w.landingStartMs + copies[w.landingCopy];
            if (due > now) {
                next = next < 0 ? due : std::min(next, due);
                break;
            }
            write(drone, QStringLiteral("land"), true);
            ++w.landingCopy;
        }
    }
    if (next >= 0)
        mLandingCopies.start(int(next - now));
}

void DroneLink::endLanding(const QHostAddress &drone, bool confirmed)
{
    Watch &w = watch(drone);
    if (w.landingCopy < 0)
        return;
    w.landingCopy = -1;
    // Its errors were held back while copies could still be answered "ok":
    // none came, so the last one is the landing's answer.
    if (!confirmed && !w.landingAnswerShown && !w.heldLandingError.isEmpty()) {
        w.landingAnswerShown = true;
        emit replyRouted(drone, reply::route(w.heldLandingError, mAnswerLabel, platform::lineEnd()));
    }
    emit landingEnded(drone, confirmed);
}

bool DroneLink::showsAnswer(const QHostAddress &drone, const answers::Match &match, const QByteArray &payload)
{
    if (match.type == answers::Match::Type::None)
        return true;   // nobody's that we know of: shown as it comes
    if (match.command.silent)
        return false;  // the answer to the link's own command
    if (!match.command.landing)
        return true;
    Watch &w = watch(drone);
    // The landing asked for shows one answer: its "ok", which confirms it,
    // or, when its copies ran out without one, its last error. The
    // answers to its copies tell nothing more.
    if (match.isOk && !match.copyAnswer) {
        endLanding(drone, true);
        return !std::exchange(w.landingAnswerShown, true);
    }
    if (match.isError && !w.landingAnswerShown) {
        if (w.landingCopy >= 0) {
            w.heldLandingError = payload;
            return false;
        }
        w.landingAnswerShown = true;
        return true;
    }
    return false;
}
