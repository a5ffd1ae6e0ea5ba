#pragma once
// The controller window: connection fields, command buttons, sliders,
// status labels, stick pads, video controls, the free command field and
// the message log, with the command and telemetry sockets and the video
// player's runner.
//
// The layout and the event bindings live in CntWin.cpp; the handlers live
// beside it, one file per concern.

#include "link/Reply.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QProcess;
class CommandPath;
class DroneLink;
namespace flightlog {
class CommandLog;
class Writer;
}
struct DroneState;
class PlayerProcess;
class QPushButton;
class QSlider;
class QUdpSocket;
class StatusLabel;
class StickPad;
class VideoWin;

class CntWin : public QWidget {
    Q_OBJECT
public:
    // Every command leaves along `path`, through its link; the video
    // player is looked for in programFolder.
    CntWin(CommandPath &path, const QString &programFolder);
    ~CntWin() override;

    // Runs the controls' open handlers, then the window's own, as a new
    // window does once; App's accessor calls it right after construction.
    void open();

    // ---- controls, in creation order --------------------------------
    QLineEdit *AddressEF = nullptr;
    QLineEdit *PortEF = nullptr;
    QPushButton *ConnPM = nullptr;
    QPushButton *LeavePM = nullptr;
    QCheckBox *SendToSelfCheck = nullptr;
    QUdpSocket *udps = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    std::array<QPushButton *, 28> ComPB{};
    QLineEdit *LocalPortEF = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *ResEF = nullptr;
    std::array<StatusLabel *, 12> StaLv{};
    QSlider *SpeedSld = nullptr;
    QLabel *Label4 = nullptr;
    QSlider *dSld = nullptr;
    QLabel *dLv = nullptr;
    QSlider *aSld = nullptr;
    QLabel *aLv = nullptr;
    QComboBox *aTa = nullptr;
    QComboBox *dTa = nullptr;
    QLineEdit *CmdEF = nullptr;
    QLabel *aLv1 = nullptr;
    QPushButton *PushButton1 = nullptr;
    QCheckBox *EduCB = nullptr;
    QCheckBox *MissionPadCB = nullptr;
    std::array<StickPad *, 2> acv{};
    QUdpSocket *udpr = nullptr;
    QPushButton *LeavePM1 = nullptr;
    QPushButton *ConnPM1 = nullptr;
    QPushButton *StreamOffPB = nullptr;
    QPushButton *StreamOnPM = nullptr;
    QLineEdit *ffplayEF = nullptr;
    QLabel *aLv2 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QProcess *vss = nullptr;
    QLineEdit *frEF = nullptr;
    QLabel *framerateLV = nullptr;
    QPushButton *PushButton3 = nullptr;

    // ---- properties -------------------------------------------------
    QString mAddress;           // the drone's address
    qint64 mPort = 0;           // the drone's command port and udps's local port
    qint64 mStaID = 0;          // status label for the next query answer
    std::array<int, 2> mX{};    // stick pad dot positions
    std::array<int, 2> mY{};
    std::array<int, 2> mSx{};   // stick pad values
    std::array<int, 2> mSy{};
    QString mFFplay;            // the video player; empty when none is chosen

    // ---- command channel --------------------------------------------
    void addmsg(const QString &text, bool lineEnd);
    void SendDatagram(const QString &text);
    void DoCmd(const QString &command);

    void AddressEF_Open();
    void AddressEF_TextChange();
    void PortEF_Open();
    void PortEF_TextChange();
    void LocalPortEF_Open();
    void LocalPortEF_TextChange();
    void ConnPM_Action();
    void LeavePM_Action();
    void SendToSelfCheck_Open();
    void SendToSelfCheck_Action();
    // The link's reply, shown: a log line or a status label's answer.
    void udps_DataAvailable(const reply::Route &route);
    void udps_Error();
    void PushButton3_Action();

    // ---- command panel ----------------------------------------------
    void ComPB_Action(int index);
    void SpeedSld_ValueChanged();
    void dSld_ValueChanged();
    void aSld_ValueChanged();
    void aTa_TextChanged();
    void dTa_TextChanged();
    void PushButton1_Action();
    void MissionPadCB_Action();

    // ---- status answers and telemetry -------------------------------
    void StaLv_Open(int index);
    // The link's decoded state, shown in status labels 1 to 8.
    void udpr_DataAvailable(const DroneState &state);
    void ConnPM1_Action();
    void LeavePM1_Action();

    // ---- stick pads -------------------------------------------------
    void acv_Open(int index);
    bool acv_MouseDown(int index, int x, int y);
    void acv_MouseDrag(int index, int x, int y);
    void acv_MouseUp(int index, int x, int y);
    void acv_Paint(int index, QPainter &g);
    void CalcRadio(int index, int x, int y);
    void DoRadicon();

    // ---- video ------------------------------------------------------
    void PushButton2_Action();
    void StreamOnPM_Action();
    void StreamOffPB_Action();
    // The drone answered "streamon" with "ok": with the Video window closed
    // and no player, the log says where the picture can be seen.
    void StreamOn_Answered();
    // The Video window: while it is shown, stream on sends it the stream
    // instead of starting the player; its log lines go to the message log.
    void setVideoWin(VideoWin *window);

    // ---- open and close ---------------------------------------------
    void Event_Open();
    void Event_Close();

    // The text of the message log, one line end between lines.
    QString logText() const;

    // The link to the drone that the window shows, and the road of its
    // commands.
    DroneLink &link() { return *mLink; }
    CommandPath &path() { return mPath; }

    // Where flight logs go: "FlightLogs" in the user's documents unless
    // set otherwise (tests) before the window is made.
    static QString flightLogFolder();
    static void setFlightLogFolder(const QString &folder);
    // The flight under way, for a recording that is to name it: its
    // Connect on the monotonic clock (-1: none) and its log's path, the log
    // begun now when no state has begun it yet (empty when there is no
    // flight or its log failed).
    struct FlightMark {
        qint64 startMs = -1;
        QString logPath;
    };
    FlightMark flightMark();

signals:
    // Connect began a flight (its log and plots count from startMs, on the
    // monotonic clock: common/Clock.h); Disconnect or closing ended it.
    void flightStarted(qint64 startMs);
    void flightEnded();
    // The window found the folder "ffmpeg" beside the program as it
    // opened: the Record & Play window is wanted beside it at once.
    void playerFolderFound();
    // Closing has begun: nothing but the landing may leave from now on (a
    // playback must end). Then the landing has left (landingSent), the
    // windows go (closed), and once the landing is confirmed or its copies
    // are over the sockets are released and the program ends.
    void closing();
    void landingSent();
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void bindEvents();
    // Follows the commands and answers for StreamOn_Answered().
    void bindStreamAnswers();
    // Logs a line of its own, in front of a command's line that waits for
    // its answer.
    void addLine(const QString &text);
    // Keeps a state in the flight's log, which begins with its first state.
    void logState(const DroneState &state);
    // Ends the flight and its log.
    void endFlight();
    // Begins the flight's log (its first state, or a recording, asks).
    void beginFlightLog();
    // Keeps the flight's commands beside its log (flightlog::CommandLog).
    void logCommands();

    // The combo box whose typed number is moving its slider right now: its
    // text is not rewritten under the user's fingers (see CommandPanel.cpp).
    QComboBox *mTypingInto = nullptr;
    void settleTypedValue(QComboBox *box, QSlider *slider);

    CommandPath &mPath;
    QString mProgramFolder;
    DroneLink *mLink = nullptr;         // owns udps and udpr
    flightlog::Writer *mFlightLog = nullptr;   // from Connect to Disconnect
    flightlog::CommandLog *mCommandLog = nullptr;   // beside it
    qint64 mFlightStartMs = -1;                // the flight's Connect, monotonic; -1: none
    QDateTime mFlightStartedAt;                // the same on the wall clock, for the log's name
    bool mFlightLogTried = false;              // its log was begun (or failed)
    PlayerProcess *mPlayer = nullptr;   // runs vss
    QPointer<VideoWin> mVideoWin;       // none until it is first opened
    bool mClosing = false;              // Event_Close is running
};
