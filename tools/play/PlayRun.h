#pragma once
// One run of flitbench-play: a flight plan flown on one drone or several
// at once, each command at its due time whether answered or not, every
// answer matched to its own command by the link (answers::Book), the
// drone's safety kept by the link as in the program's windows, and a
// summary at the end.

#include "link/AnswerBook.h"
#include "link/DroneLink.h"
#include "record/Player.h"

#include "plan/PlanCheck.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <functional>

struct PlayOptions {
    QList<QHostAddress> drones;
    quint16 port = DroneLink::kCommandPort;
    double timeScale = 1;   // the plan's pauses only: drones answer on their own time
    // How fast the drones fly against the rules' times (a simulator run
    // faster, a stand-in that answers at once: 0): an "ok" sooner than a
    // command's least time is an older command's.
    double dronePace = 1;
    bool stopOnError = false;
    // The room fence: the plan check's limits hold the drones (none: off).
    std::optional<plan::CheckSettings> fence;
    bool planEndsInAir = false;   // the summary says so
    qint64 answerBaseMs = answers::kBaseWindowMs;   // tests shorten it
};

class PlayRun : public QObject {
    Q_OBJECT
public:
    // How long an interrupted run waits for the drones to answer "land":
    // the landing's copies and the last one's answer. It must end well
    // within the few seconds Windows grants a program whose console is
    // closed (see console::onStopRequest).
    static constexpr int kInterruptedWaitMs = 2600;

    using Print = std::function<void(const QString &line)>;
    PlayRun(const PlayOptions &options, Print print, QObject *parent = nullptr);

    // Opens the link and starts flying; false, with the reason, when the
    // link cannot be opened.
    bool start(const QList<record::PlayLine> &schedule, QString *error);
    // The user wants to end: "land" leaves for every drone at once (and
    // again until each confirms it: DroneLink::sendLanding) before anything
    // is printed, and the run ends kInterruptedWaitMs later.
    void interrupt();

signals:
    // The program's own landing has gone out with all its copies (fewer
    // when the drones confirmed it): told once, and again to an
    // interrupt() that comes after it.
    void landingLeft();
    // The run is over: 0 when every command was answered "ok" or with a
    // query's value, 1 when a drone answered with an error, did not answer
    // in time, or the run was interrupted.
    void done(int exitCode);

private:
    void sendToAll(const QString &command);
    void answered(const QHostAddress &drone, const QString &text, const answers::Match &match);
    void overdue(const QHostAddress &drone, const answers::Sent &command);
    void failed();
    void land(const QString &why);
    void finishWhenSettled();
    void finish();
    QString at() const;
    QString from(const QHostAddress &drone) const;
    static QString seconds(qint64 ms);

    PlayOptions mOptions;
    Print mPrint;
    DroneLink mLink;
    record::Player mPlayer;
    QElapsedTimer mClock;
    bool mLanded = false;                   // the program's "land" went to every drone
    bool mLandingLeft = false;              // and its repeats
    bool mInterrupted = false;
    bool mPlayerDone = false;
    bool mFinished = false;
    int mCommands = 0;
    int mOk = 0;
    int mErrors = 0;
    int mOtherAnswers = 0;
    int mNoAnswer = 0;
    int mLate = 0;
    int mRefused = 0;
    double mLargestLatenessMs = 0;
};
