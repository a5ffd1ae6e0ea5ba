#include "video/PlayerProcess.h"

#include "common/Platform.h"

PlayerProcess::PlayerProcess(QObject *parent) : QObject(parent)
{
    mProcess.setObjectName(QStringLiteral("vss"));
    // A player must never outlive the program, even one that crashes or is
    // killed: it would hold the stream's port, and the next run's video
    // would stay black.
    platform::bindToProgramLife(mProcess);
    mKillTimer.setSingleShot(true);
    mKillTimer.setInterval(kGraceMs);
    // terminate() only asks: a player that has no window to close yet (on
    // Windows) or ignores the request is killed.
    connect(&mKillTimer, &QTimer::timeout, this, [this] {
        if (mProcess.state() != QProcess::NotRunning)
            mProcess.kill();
    });
    // Queued: the next player is started outside the ended one's signal.
    connect(&mProcess, &QProcess::finished, this, &PlayerProcess::ended, Qt::QueuedConnection);
    connect(&mProcess, &QProcess::errorOccurred, this,
            [this](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    ended();
            },
            Qt::QueuedConnection);
}

PlayerProcess::~PlayerProcess()
{
    endNow();
}

void PlayerProcess::start(const QString &program, const QStringList &arguments)
{
    mPendingProgram = program;
    mPendingArguments = arguments;
    mPending = true;
    if (mProcess.state() == QProcess::NotRunning) {
        ended();
        return;
    }
    if (!mKillTimer.isActive()) {
        mProcess.terminate();
        mKillTimer.start();
    }
}

void PlayerProcess::stop()
{
    mPending = false;
    if (mProcess.state() == QProcess::NotRunning || mKillTimer.isActive())
        return;
    mProcess.terminate();
    mKillTimer.start();
}

void PlayerProcess::endNow()
{
    mPending = false;
    mKillTimer.stop();
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.terminate();
    if (mProcess.waitForFinished(kGraceMs))
        return;
    mProcess.kill();
    mProcess.waitForFinished(kGraceMs);
}

bool PlayerProcess::isBusy() const
{
    return mPending || mProcess.state() != QProcess::NotRunning;
}

void PlayerProcess::ended()
{
    if (mProcess.state() != QProcess::NotRunning)
        return;   // a finished signal from an earlier run, while a new one runs
    mKillTimer.stop();
    if (!mPending)
        return;
    mPending = false;
    // Nobody reads the player's output, so it must not pile up here; its
    // input stays open to the runner.
    mProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    mProcess.setInputChannelMode(QProcess::ManagedInputChannel);
    mProcess.start(mPendingProgram, mPendingArguments);
}
