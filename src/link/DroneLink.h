#pragma once
// The link to one drone or several: the command socket (commands out,
// replies in) and the telemetry socket (state datagrams in), with the
// rules about who may speak for a drone, how the ports are bound, where a
// reply goes and how a state is decoded. No widgets: windows and console
// programs show what its signals tell.
//
// Every drone shares one command port (the drones' port, and the local
// port when none is given) and the telemetry port; each reply and state is
// tagged with the drone it counts for.
//
// It is also the one authority on the drone's safety, for every way a
// command leaves (buttons, the command field, the pads, a gamepad, the
// keys, PLAY, closing, Disconnect, signals, flitbench-play): what a command
// does to the stick values the drone flies by (SafetyRules, StickRepeater),
// the one landing procedure, the centring at Disconnect, and which command
// each answer belongs to (AnswerBook).

#include "link/AnswerBook.h"
#include "link/Fence.h"
#include "link/IdleWatch.h"
#include "link/Peer.h"
#include "link/Reply.h"
#include "link/StickMixer.h"
#include "link/StickRepeater.h"
#include "link/TelemetryDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

class QNetworkDatagram;

// The check of the newest state before "takeoff" leaves.
struct TakeoffCheck {
    // How old the newest state may be to be judged.
    static constexpr qint64 kStateWithinMs = 2000;
    bool enforce = false;          // a takeoff that fails the check is not sent
    int minBatteryPercent = 20;    // below this: the battery is too low
    int maxTemperatureC = 85;      // above this (the highest temperature): too hot
};

// What the link makes of a command before it leaves: whether it leaves,
// and a line for the log about it (a fence that refuses it, a check before
// takeoff), empty when there is nothing to say.
struct Verdict {
    bool send = true;
    QString line;
};

// One state datagram accepted from a drone.
struct DroneState {
    QHostAddress drone;        // the drone it counts for
    qint64 receivedMs = 0;     // when it arrived, on the monotonic clock (common/Clock.h)
    QByteArray payload;        // as received
    telemetry::KeyTable keys;  // its fields (payload read as UTF-8)
};

class DroneLink : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kCommandPort = 8889;
    static constexpr quint16 kTelemetryPort = 8890;
    // How long after its "ok" to "command" a drone's first state may take.
    static constexpr int kTelemetryPatienceMs = 3000;
    // How long "command" may go unanswered before the silence is told: a
    // drone answers it in tens of milliseconds.
    static constexpr int kCommandPatienceMs = 2000;
    // The centring at Disconnect goes out this many times, this far
    // apart, before the command socket closes.
    static constexpr int kClosingCentrings = 3;
    static constexpr int kClosingCentringMs = 60;
    // How often waiting answers are looked at: a command overdue is told
    // at most this late.
    static constexpr int kExpiryCheckMs = 100;
    // After the landing's last copy, its answer may still come this long.
    static constexpr int kLandingLastAnswerMs = 500;

    explicit DroneLink(QObject *parent = nullptr);

    // The drones spoken to; a null address (text that is no IP address)
    // stands for a drone that cannot be reached, to whom every send is
    // refused and from whom nothing is heard.
    void setDrones(const QList<QHostAddress> &drones);
    const QList<QHostAddress> &drones() const { return mDrones; }
    // The drones' command port, any value (a send to a port outside
    // 1..65535 is refused).
    void setPort(qint64 port);
    qint64 port() const { return mPort; }
    // Whether this computer receives its own multicast datagrams.
    void setSendToSelf(bool on);
    bool sendToSelf() const { return mSendToSelf; }

    // The status label (0 to 11) a query answer goes to; the last query
    // button chose it.
    void setAnswerLabel(qint64 label) { mAnswerLabel = label; }

    // Binds the command socket to localPort (the drones' port when -1) and
    // the telemetry socket to kTelemetryPort unless withTelemetry is
    // false. The command port is bound exclusively, shared only when a
    // drone is on loopback (its simulator binds the same port number on
    // its own address); binding again to the same port keeps the binding.
    // Starts naming strangers afresh. True when the command socket is bound.
    bool open(qint64 localPort = -1, bool withTelemetry = true);
    // Binds the telemetry socket alone; false (and telemetryPortFailed)
    // when another program holds the port.
    bool openTelemetry();
    // Releases both sockets and stops what repeats (sticks, a landing);
    // the error state stays for lastError(). When the drone flies by
    // off-centre stick values, "rc 0 0 0 0" leaves first, kClosingCentrings
    // times kClosingCentringMs apart, and the command socket closes after
    // the last (isOpen() is false at once, and nothing else leaves).
    void close();
    void closeTelemetry();
    bool isOpen() const { return !mClosing && mCommand.state() == QAbstractSocket::BoundState; }

    // The failure since the last successful open, for the Disconnect
    // report: false when there was none.
    bool failed() const { return mFailed; }
    int lastError() const { return mError; }

    // Sends the command to every drone, one datagram each, and applies
    // what it does to the drone's safety (safety::effectOf): stick values
    // are repeated (StickRepeater), a command that takes over from the
    // sticks ends their repeats and a landing's copies, and "land" is the
    // landing procedure (land()). Each drone then owes an answer
    // (AnswerBook) unless it is a stick command. A drone without an
    // address, or a port outside 1..65535, refuses the send (sendRefused);
    // a failed write raises socketError.
    // First the command is judged (judge()): a refused one does not leave,
    // and its line, or a warning's, is told (judged). False when refused.
    bool send(const QString &command, StickSource source = StickSource::Command);
    // What the fence and the check before takeoff make of the command, now;
    // for a sender that logs the refusal in place of the command.
    Verdict judge(const QString &command);
    // send() of a command judge() let through.
    void sendJudged(const QString &command, StickSource source = StickSource::Command);
    // The same to one drone only.
    void sendTo(const QHostAddress &drone, const QString &command);
    // The link's own datagram to every drone (a stick repeat, a hand's
    // stick values, a landing's copy): no answer is booked, and a failure
    // is told once (cannotSend) instead of for every datagram.
    void sendQuietly(const QString &command);
    // From now on nothing leaves (the program is ending and has sent its
    // last command): a send on a closed socket would bind it again.
    void stopSending();
    // The landing, whoever asks for it: the sticks' repeats end; to each
    // drone that may still be flying a command (one within its time by the
    // rules, or not answered yet), "stop" first, quietly; then "land",
    // sent again at safety::kLandingCopyAtMs until it is confirmed: by its
    // own "ok" (never an older command's), or by a state at height 0.
    // landingEnded() tells when its copies are over.
    void land();
    // The program's own last word, when it ends or is told to stop: the
    // sticks stop, the landing above, and nothing else leaves after.
    // close() ends the landing's copies.
    void sendLanding();
    // Whether a landing's copies still go out to any drone.
    bool landing() const;
    // When the values in force came from a command (typed, played) and
    // are off centre: "rc 0 0 0 0" now, quietly, with its repeats. PAUSE
    // and STOP of a playback: the drone holds where it is.
    bool centreCommandSticks() { return mSticks.centreCommandValues(); }

    // Answers sooner than the least time of their command by the rules
    // belong to an older command (answers::Windows); a simulator run
    // faster than real time, or a stand-in that answers at once, answers
    // sooner: scale the least times by its pace (0: no least times).
    void setDronePace(double scale)
    {
        mLeastScale = scale;
        mWindows.setLeastScale(scale);
    }
    // How long a drone may take to answer beyond the rules' time
    // (answers::kBaseWindowMs; tests shorten it).
    void setAnswerBaseMs(qint64 ms) { mWindows = answers::Windows(ms, mLeastScale); }

    // The room fence: the ceiling and room box of the plan check hold the
    // drone in flight (fence::refusal for commands, fence::cutSticks for
    // stick values, "stop" once when it is found past them); none: off.
    void setFence(const std::optional<plan::CheckSettings> &limits);
    bool fenceOn() const { return mFence.has_value(); }
    void setTakeoffCheck(const TakeoffCheck &check) { mTakeoffCheck = check; }

    // How long a flying drone may go without a command before idleWarning
    // (idle::kWarnAfterMs; tests shorten it).
    void setIdleWarningAfter(qint64 ms) { mIdleWarnAfterMs = ms; }

    // The stick values the drone flies by, repeated so that none is lost.
    StickRepeater &sticks() { return mSticks; }
    // The pads' and a device's (gamepad, keys) values, mixed into the one
    // stream the repeater sends.
    StickMixer &mixer() { return mMixer; }
    // Whether any drone flies, as the idle watches follow it: a "takeoff"
    // answered "ok", or a height above 0, until a landing.
    bool flying() const;

    // The link's clock, which the answer book's times are on.
    qint64 nowMs() const { return mClock.elapsed(); }
    // The commands each drone still owes an answer for.
    const answers::Book &book(const QHostAddress &drone) { return watch(drone).book; }

    // The sockets, for the windows that name them.
    QUdpSocket &commandSocket() { return mCommand; }
    QUdpSocket &telemetrySocket() { return mTelemetry; }

signals:
    // Every reply of a drone, as received.
    void replyReceived(const QHostAddress &drone, const QByteArray &payload);
    // Where that reply goes: a log line, or the status label's answer.
    void replyRouted(const QHostAddress &drone, const reply::Route &route);
    // A state datagram of a drone, decoded.
    void stateReceived(const DroneState &state);
    // A send that could not leave; code is the socket error it counts as.
    void sendRefused(const QString &command, int code);
    // The command socket failed (a bind, a write, a read); code as
    // QAbstractSocket.
    void socketError(int code);
    // The telemetry port could not be bound (another program holds it):
    // no state will arrive. Not the command port's error state.
    void telemetryPortFailed(int code);
    // A drone answered "command" with "ok", but no state of it arrived in
    // the kTelemetryPatienceMs after: something (a firewall, most often)
    // drops the state datagrams. Told once per drone after each open().
    void telemetryMissing(const QHostAddress &drone);
    // The first datagram of a sender that is no drone's, dropped: notice
    // is the log line naming it. Told for each sender once after open(),
    // for at most peer::ForeignNotices::kMaxNotices senders; the rest are
    // dropped quietly.
    void foreignSender(const QHostAddress &sender, quint16 port, const QString &notice);
    // "command" went to the drone kCommandPatienceMs ago and nothing has
    // come back from it since: the computer is not on the drone's network,
    // or the drone is off or flown by another program. Told once per
    // open() (or once before the first, for a send without one).
    void commandUnanswered(const QHostAddress &drone, quint16 port);
    // The drone flies and no command has left for idle::kWarnAfterMs: it
    // lands by itself idle::kLandsAfterMs after the last. Once per quiet
    // stretch.
    void idleWarning(const QHostAddress &drone);
    // The drone's state shows it down although no landing was asked for.
    void landedByItself(const QHostAddress &drone, idle::Down why);
    // A command left for a drone at sentMs (nowMs()): one that was asked
    // for (send(), sendTo(), a landing), not the link's own datagrams (stick
    // repeats, a landing's copies, the "stop" before a landing). When
    // owesAnswer, answerMatched() or answerOverdue() later tell of it, with
    // the same sentMs.
    void commandSent(const QHostAddress &drone, const QString &command, qint64 sentMs, bool owesAnswer);
    // A command was judged: refused (it did not leave), or let through
    // with a warning; line says which and why.
    void judged(const QString &command, const QString &line, bool sent);
    // A line for the log about the fence: stick values cut, walls it cannot
    // see, the drone found past it (and "stop" sent).
    void fenceNote(const QString &line);
    // Where an answer went: the command it answers, or none.
    void answerMatched(const QHostAddress &drone, const QString &text, const answers::Match &match);
    // A command whose answer did not come in its time (answers::Book).
    void answerOverdue(const QHostAddress &drone, const answers::Sent &command);
    // A landing's copies are over for this drone: confirmed, or its
    // schedule ran out.
    void landingEnded(const QHostAddress &drone, bool confirmed);
    // The link's own datagrams could not leave (reason: the socket's
    // words), and later could again: each told once.
    void cannotSend(const QString &reason);
    void canSendAgain();

private:
    void readReplies();
    // Whether the log shows this answer (the link's own commands' answers
    // it does not); settles the landing it confirms.
    bool showsAnswer(const QHostAddress &drone, const answers::Match &match, const QByteArray &payload);
    void readStates();
    // The drone a datagram counts for; null when it is a stranger's, who
    // is then named (foreignSender).
    QHostAddress droneOf(const QNetworkDatagram &datagram);
    void fail(int code);
    // After a drone's "ok" to "command": waits for its state.
    void expectTelemetry(const QHostAddress &drone);
    // After "command": waits for any answer.
    void expectAnswer(const QHostAddress &drone);
    void checkIdle();
    // The effects of a command on the sticks and a landing, before it
    // leaves to these drones.
    bool applyEffects(const QString &command, StickSource source, const QList<QHostAddress> &drones);
    void deliver(const QHostAddress &drone, const QString &command, const std::optional<answers::Expectation> &e);
    void startLanding(const QList<QHostAddress> &drones);
    void copyLandings();
    void endLanding(const QHostAddress &drone, bool confirmed);
    void expireAnswers();
    void finishClose();
    // A send with nowhere to go: told (sendRefused), true.
    bool refused(const QHostAddress &drone, const QString &command);
    // The stick values the fence lets through, told once per stretch.
    QString fencedSticks(const QString &command);
    void watchFence(const DroneState &state);
    // One datagram; quiet ones tell their failure once (cannotSend).
    bool write(const QHostAddress &drone, const QString &command, bool quiet = false);
    bool isPort(qint64 port) const { return port >= 1 && port <= 65535; }

    // What the link follows of each drone, by its address's text.
    struct Watch {
        qint64 lastStateMs = -1;       // on mClock
        qint64 lastReplyMs = -1;
        bool awaitingCommandOk = false;
        bool toldNoTelemetry = false;  // since the last open()
        bool toldSilence = false;      // since the last open()
        idle::Watch idle;
        answers::Book book;
        telemetry::KeyTable lastState;   // at lastStateMs
        // Its landing: the next copy of safety::kLandingCopyAtMs to send
        // (-1: no landing under way), timed from landingStartMs.
        int landingCopy = -1;
        qint64 landingStartMs = 0;
        // Whether the landing's answer was shown, and its latest error,
        // held back while a copy may still be answered "ok".
        bool landingAnswerShown = false;
        QByteArray heldLandingError;
    };
    Watch &watch(const QHostAddress &drone);

    QUdpSocket mCommand;
    QUdpSocket mTelemetry;
    QList<QHostAddress> mDrones;
    qint64 mPort = kCommandPort;
    qint64 mAnswerLabel = 0;
    bool mSendToSelf = false;
    bool mSending = true;
    bool mClosing = false;                 // the centring's copies leave before the socket closes
    bool mQuietFailing = false;            // cannotSend told, canSendAgain not yet
    bool mQuietWrite = false;              // a quiet write is under way: its error is not a socket error
    bool mFailed = false;
    int mError = 0;
    peer::ForeignNotices mNotices;
    QList<QHostAddress> mOwnAddresses;     // this computer's, for isOwnEcho
    QElapsedTimer mClock;                  // for the watches' times
    QHash<QString, Watch> mWatches;
    QTimer mIdleCheck;
    qint64 mIdleWarnAfterMs = idle::kWarnAfterMs;
    int mOpenings = 0;                     // open() calls: a wait from before one is void
    int mCloses = 0;                       // close() calls: a later open() cancels a close's end
    double mLeastScale = 1;
    std::optional<plan::CheckSettings> mFence;
    TakeoffCheck mTakeoffCheck;
    fence::Whereabouts mWhere;
    bool mToldCut = false;          // the fence cut stick values, told
    bool mToldBlind = false;        // stick flight without a pad, told
    bool mToldOutside = false;      // the drone past the fence, stopped and told
    answers::Windows mWindows;
    QTimer mLandingCopies;
    QTimer mExpiry;
    StickRepeater mSticks{*this};
    StickMixer mMixer{mSticks};
};

Q_DECLARE_METATYPE(DroneState)
Q_DECLARE_METATYPE(reply::Route)
Q_DECLARE_METATYPE(answers::Match)
Q_DECLARE_METATYPE(answers::Sent)
Q_DECLARE_METATYPE(idle::Down)
