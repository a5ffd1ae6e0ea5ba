#pragma once
// The simulated drone on the network: one UDP socket for commands,
// answers and state datagrams, a clock that drives the model (faster than
// real time when asked), the video child process, and the terminal output.

#include "DroneModel.h"
#include "video/AnnexB.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>

class QProcess;

namespace sim {

inline constexpr quint16 kCommandPort = 8889;
inline constexpr quint16 kTelemetryPort = 8890;
inline constexpr quint16 kVideoPort = 11111;

struct ServerOptions {
    QHostAddress address = QHostAddress(QStringLiteral("127.0.0.2"));
    quint16 port = kCommandPort;   // 0: any free port
    double timeScale = 1;          // multiplies every duration of the flight
    ModelOptions model;
    bool statusLine = false;       // keep a live status line below the log
    bool times = false;            // answers and pictures told with their moment (--times)
};

// ffmpeg's arguments: a test pattern with a running clock and each
// picture's number in a band of cells at its top (video/NumberBand.h),
// about 30 pictures a second of 960x720, as an H.264 byte stream on its
// standard output.
QStringList videoArguments();

// "address:port", with brackets around an IPv6 address.
QString endpoint(const QHostAddress &address, quint16 port);

class SimServer : public QObject {
    Q_OBJECT
public:
    explicit SimServer(const ServerOptions &options, QObject *parent = nullptr);
    ~SimServer() override;

    bool start(QString *error);
    QHostAddress address() const { return mSocket.localAddress(); }
    quint16 port() const { return mSocket.localPort(); }

    // One line of the log, flushed at once, kept clear of the status line.
    void print(const QString &line);
    // " @ <monotonic ms>" with --times, else nothing.
    QString moment() const;
    // Stops the video and the timers and clears the status line.
    void shutdown();

private:
    struct Sender {
        QHostAddress address;
        quint16 port = 0;
    };

    void readDatagrams();
    void tick();
    void sendTelemetry();
    void deliver(const QList<Reply> &replies);
    void followStreaming(bool streamon);
    void startVideo();
    void stopVideo();
    void sendVideo();
    void drawStatus();
    void clearStatus();
    qint64 modelNow() const;

    ServerOptions mOptions;
    DroneModel mModel;
    QUdpSocket mSocket;
    QElapsedTimer mClock;
    QTimer mTick;
    QTimer mTelemetry;
    QTimer mStatus;
    QHash<quint64, Sender> mSenders;   // commands not answered yet, by tag
    quint64 mNextTag = 1;
    QHostAddress mCommander;           // the sender of the last "command"
    bool mVideoWanted = false;
    QProcess *mVideo = nullptr;
    video::AccessUnitSplitter mVideoUnits;   // ffmpeg's output, cut into pictures
    qint64 mPicturesSent = 0;                // of the stream that runs
    QUdpSocket mVideoSocket;                 // sends the pictures, from the drone's address
    QHostAddress mVideoTo;
    qsizetype mStatusWidth = 0;        // characters of the status line on screen
};

} // namespace sim
