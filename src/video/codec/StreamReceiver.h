#pragma once
// The drone's video received, recorded and decoded off the GUI thread.
//
// A reading thread owns the UDP socket on the video port, puts pictures
// together from the datagrams as they land (PictureAssembler), and writes
// each one to a running recording at once, stamped with its last
// datagram's arrival. It hands the pictures to a decoding thread
// (DecodingThread), which decodes them and converts the newest to the
// size it is shown at. Neither waits for the other: a slow decoder makes
// the picture late or skip, never the recording.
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

#include "video/codec/DecodingThread.h"
#include "video/codec/Recorder.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class QThread;

namespace video {

class ReceiverWorker;
struct ReceiverShared;

// Counters since reception started; the window turns their differences
// into rates.
struct ReceiverStats {
    qint64 bytes = 0;      // received on the port
    qint64 units = 0;      // pictures put together from the datagrams
    qint64 decoded = 0;    // units through the decoder (counted once the picture they gave is handed on)
    qint64 pictures = 0;   // pictures the decoder gave, from the first key frame on
    qint64 damaged = 0;    // pictures with concealed errors, units refused whole, pictures thrown away
    qint64 skipped = 0;    // units left out because decoding fell behind
    qint64 decodeNs = 0;   // spent decoding and converting
};

class StreamReceiver : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kVideoPort = 11111;

    explicit StreamReceiver(QObject *parent = nullptr);
    // Ends a recording properly, and the threads; waits for snapshots
    // being saved.
    ~StreamReceiver() override;

    // Binds the port and receives; a reception already running goes on.
    // Returns once the port is bound, or bindFailed() is on its way.
    void start(quint16 port = kVideoPort);
    // Ends a recording properly, releases the port and forgets the stream:
    // the next start() shows nothing before a key frame again.
    void stop();
    bool isReceiving() const { return mReceiving; }

    // Pictures are handed out as large as fits into this box (in device
    // pixels) at their own shape; an empty box: at their own size.
    void setPictureBox(QSize box);

    // Records the stream into a Matroska file from its next key unit on;
    // recordingStopped() follows when it ends, by stopRecording(), stop()
    // or a write error. Does nothing while not receiving. Arrival times are
    // on the program's monotonic clock (common/Clock.h), in microseconds;
    // tags name the flight the recording belongs to.
    void startRecording(const QString &path, const RecordingTags &tags = {});
    // Ends the recording with every datagram that arrived before the call:
    // the picture still being put together is its last unit.
    void stopRecording();

    // Saves the newest picture at its own size as a PNG file in folder,
    // named for now, off the GUI thread; snapshotSaved() tells how it went.
    void saveSnapshot(const QString &folder);

    // The newest picture since the last call (a null image when none), and
    // the next one is announced again.
    Picture takePicture();
    ReceiverStats stats() const;

    // Called on the decoding thread before each picture is decoded: tests
    // make a slow decoder with it.
    void setBeforeDecode(std::function<void()> hook);

signals:
    void receiving(quint16 port);
    // Why the port could not be bound (another program holds it, most
    // likely).
    void bindFailed(const QString &reason);
    void pictureReady();
    // The recording's file holds its first unit.
    void recordingBegan(const QString &path);
    // It has ended; error is empty when it ended as asked and its file was
    // finished properly. units counts the units written.
    void recordingStopped(const QString &path, qint64 units, const QString &error);
    // A snapshot was written to path, or not: error says why.
    void snapshotSaved(const QString &path, const QString &error);

private:
    std::unique_ptr<ReceiverShared> mShared;     // between the threads
    std::unique_ptr<DecodingThread> mDecoding;
    QThread *mThread = nullptr;                  // the reading thread
    ReceiverWorker *mWorker = nullptr;           // lives on mThread
    QThreadPool mSaving;                         // snapshots, one at a time
    bool mReceiving = false;                     // start() was called, stop() not since
};

} // namespace video
