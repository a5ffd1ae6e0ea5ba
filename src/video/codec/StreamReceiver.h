#pragma once
// The drone's video received and decoded on a thread of its own: a UDP
// socket on the video port, the decoder and the recorder live there, so
// neither a slow picture nor a busy window holds the other up.
//
// The GUI thread only takes the newest picture: the receiver keeps one,
// and announces it with pictureReady() only when the last announcement
// has been answered with takePicture(). A picture that arrives before the
// window took the one before replaces it: late pictures are dropped,
// never queued.
//
// The port is bound without sharing: when another program holds it,
// bindFailed() says so and nothing is received until start() is called
// again.

#include "video/codec/Decoder.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QThread;

namespace video {

class ReceiverWorker;
struct ReceiverShared;

// Counters since reception started; the window turns their differences
// into rates.
struct ReceiverStats {
    qint64 bytes = 0;      // received on the port and handed to the decoder
    qint64 pictures = 0;   // decoded and handed on
    qint64 damaged = 0;    // pictures with concealed errors, and units refused whole
    qint64 decodeNs = 0;   // spent decoding and converting
};

// The newest picture, and whether the decoder had to conceal errors in it.
struct Picture {
    QImage image;
    bool damaged = false;
};

class StreamReceiver : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kVideoPort = 11111;

    explicit StreamReceiver(QObject *parent = nullptr);
    // Ends a recording properly and the thread.
    ~StreamReceiver() override;

    // Binds the port and receives; a reception already running goes on.
    // Returns once the port is bound, or bindFailed() is on its way.
    void start(quint16 port = kVideoPort);
    // Ends a recording properly, releases the port and forgets the stream:
    // the next start() shows nothing before a key frame again.
    void stop();
    bool isReceiving() const { return mReceiving; }

    // Records the stream into a Matroska file from its next key unit on;
    // recordingStopped() follows when it ends, by stopRecording(), stop()
    // or a write error. Does nothing while not receiving.
    void startRecording(const QString &path);
    void stopRecording();

    // The newest picture since the last call (a null image when none), and
    // the next one is announced again.
    Picture takePicture();
    ReceiverStats stats() const;

signals:
    void receiving(quint16 port);
    // Why the port could not be bound (another program holds it, most
    // likely).
    void bindFailed(const QString &reason);
    void pictureReady();
    // The recording's file holds its first unit.
    void recordingBegan(const QString &path);
    // It has ended; error is empty when it ended as asked. units counts
    // the units written.
    void recordingStopped(const QString &path, qint64 units, const QString &error);

private:
    std::unique_ptr<ReceiverShared> mShared;   // between the two threads
    QThread *mThread = nullptr;
    ReceiverWorker *mWorker = nullptr;   // lives on mThread
    bool mReceiving = false;             // start() was called, stop() not since
};

} // namespace video
