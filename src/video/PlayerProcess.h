#pragma once
// The video player's child process: started with its arguments (never
// through a command interpreter), and ended without ever blocking the
// event loop: it is asked to end, and killed when asking does not end it
// in time. A player started while an earlier one is still ending waits
// for it, so that two never share the stream's port.

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

class PlayerProcess : public QObject {
    Q_OBJECT
public:
    // How long an asked player may take to end before it is killed.
    static constexpr int kGraceMs = 2000;

    explicit PlayerProcess(QObject *parent = nullptr);
    // Ends a player that still runs, waiting for it: no player outlives
    // the program.
    ~PlayerProcess() override;

    // The process of the current player (running, ending or ended).
    QProcess &process() { return mProcess; }

    // Starts the player; a running one is asked to end first, and the new
    // one starts once it has ended. Its output is passed on, not read.
    void start(const QString &program, const QStringList &arguments);
    // Asks the running player to end and returns at once; a start waiting
    // for it is dropped.
    void stop();
    // Ends the player now, waiting for it (at most about 2 x kGraceMs).
    void endNow();

    // A player is running or ending, or one waits to start.
    bool isBusy() const;

private:
    void ended();

    QProcess mProcess;
    QTimer mKillTimer;
    bool mPending = false;      // a start waits for the running player to end
    QString mPendingProgram;
    QStringList mPendingArguments;
};
