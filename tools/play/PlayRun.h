#pragma once
// One run of flitbench-play: a flight plan flown on one drone or several
// at once, each command at its due time whether answered or not, every
// answer matched to the oldest command of that drone still waiting for
// one, and a summary at the end.

#include "link/DroneLink.h"
#include "record/Player.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

struct PlayOptions {
    QList<QHostAddress> drones;
    quint16 port = DroneLink::kCommandPort;
    double timeScale = 1;
    bool stopOnError = false;
    bool planEndsInAir = false;   // the summary says so
};

class PlayRun : public QObject {
    Q_OBJECT
public:
    // How long a drone has to answer a command.
    static constexpr qint64 kAnswerWithinMs = 10000;
    // How long an interrupted run waits for the drones to answer "land".
    static constexpr int kInterruptedWaitMs = 1000;

    using Print = std::function<void(const QString &line)>;
    PlayRun(const PlayOptions &options, Print print, QObject *parent = nullptr);

    // Opens the link and starts flying; false, with the reason, when the
    // link cannot be opened.
    bool start(const QList<record::PlayLine> &schedule, QString *error);
    // The user wants to end: every drone is sent "land", once, and the run
    // ends shortly after.
    void interrupt();

signals:
    // The run is over: 0 when every answer was "ok" or a query's answer,
    // 1 when a drone answered with an error, did not answer in time, or
    // the run was interrupted.
    void done(int exitCode);

private:
    struct Waiting {
        QString command;
        qint64 sentMs = 0;
    };

    void sendToAll(const QString &command);
    void answered(const QHostAddress &drone, const QByteArray &payload);
    void expire();
    void failed();
    void land();
    void finishWhenSettled();
    void finish();
    QString at() const;
    QString from(const QHostAddress &drone) const;

    PlayOptions mOptions;
    Print mPrint;
    DroneLink mLink;
    record::Player mPlayer;
    QElapsedTimer mClock;
    QTimer mExpiry;
    QHash<QString, QList<Waiting>> mWaiting;   // by drone address
    bool mLanded = false;                      // "land" went to every drone
    bool mInterrupted = false;
    bool mPlayerDone = false;
    bool mFinished = false;
    int mCommands = 0;
    int mOk = 0;
    int mErrors = 0;
    int mOtherAnswers = 0;
    int mNoAnswer = 0;
    double mLargestLatenessMs = 0;
};
