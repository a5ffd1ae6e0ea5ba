/*
 * Pairs one query text with the next reply on the link. Every non-stick command that leaves
 * through the path resets the wait. Only the query itself sets it.
 */
#include "link/QueryWatch.h"

#include "common/Clock.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "link/StickMath.h"

QueryWatch::QueryWatch(CommandPath &path, const QString &query, QObject *parent)
    : QObject(parent), mQuery(query)
{
    connect(&path, &CommandPath::sent, this, &QueryWatch::commandSent);
    connect(&path.link(), &DroneLink::replyReceived, this,
            [this](const QHostAddress &, const QByteArray &payload) { replyReceived(payload); });
}

void QueryWatch::commandSent(const QString &command)
{
    // Stick commands get no answer, so they leave the match alone.
    if (stick::readSticks(command))
        return;
    // Any other command clears the wait, so a reply after it is never taken for the answer.
    mWaiting = command.trimmed() == mQuery;
    mSentMs = monotonic::nowMs();
}

void QueryWatch::replyReceived(const QByteArray &payload)
{
    if (!mWaiting)
        return;
    // Cleared before the time check, so a late reply also ends the wait without emitting.
    mWaiting = false;
    if (monotonic::nowMs() - mSentMs > kAnswerWithinMs)
        return;
    emit answered(QString::fromUtf8(payload).trimmed());
}
