#include "video/codec/StreamReceiver.h"

#include "common/Clock.h"

#include "video/codec/Recorder.h"
#include "video/codec/Snapshot.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QUdpSocket>
#include <QVariant>

#include <atomic>

namespace video {

namespace {

// Room for a second of the stream at a high bitrate, should the reading
// thread be held up.
constexpr int kReceiveBufferBytes = 4 << 20;
// The largest UDP payload.
constexpr qsizetype kLargestDatagram = 65536;

} // namespace

struct ReceiverShared {
    QMutex mutex;
    Picture newest;                        // guarded by mutex
    std::atomic<bool> announced = false;   // pictureReady() sent, not yet answered
    std::atomic<qint64> bytes = 0;
    std::atomic<qint64> units = 0;
    std::atomic<qint64> decoded = 0;
    std::atomic<qint64> pictures = 0;
    std::atomic<qint64> damaged = 0;
    std::atomic<qint64> discarded = 0;     // by the assembler, since start()
    std::atomic<qint64> decodeNs = 0;
};

// Everything that runs on the reading thread. It emits its owner's
// signals: they reach the window through queued connections.
class ReceiverWorker : public QObject {
public:
    ReceiverWorker(StreamReceiver &owner, ReceiverShared &shared, DecodingThread &decoding)
        : mOwner(owner)
        , mShared(shared)
        , mDecoding(decoding)
    {
    }

    void start(quint16 port);
    void stop();
    void startRecording(const QString &path, const RecordingTags &tags);
    void stopRecording();

private:
    void readDatagrams();
    void pictureArrived(AccessUnit unit);
    void record(const AccessUnit &unit);

    StreamReceiver &mOwner;
    ReceiverShared &mShared;
    DecodingThread &mDecoding;
    QUdpSocket *mSocket = nullptr;
    PictureAssembler mAssembler;
    Recorder mRecorder;
    QByteArray mDatagram;   // the one being read
};

void ReceiverWorker::start(quint16 port)
{
    if (mSocket)
        return;
    auto *socket = new QUdpSocket(this);
    // Not shared: a second receiver on the port (a player still running)
    // must make this fail, not split the datagrams between the two.
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), port, QAbstractSocket::DontShareAddress)) {
        const QString reason = socket->errorString();
        delete socket;
        emit mOwner.bindFailed(reason);
        return;
    }
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(kReceiveBufferBytes));
    mSocket = socket;
    mAssembler = PictureAssembler();
    mShared.bytes = 0;
    mShared.units = 0;
    mShared.decoded = 0;
    mShared.pictures = 0;
    mShared.damaged = 0;
    mShared.discarded = 0;
    mShared.decodeNs = 0;
    mDatagram.resize(kLargestDatagram);
    connect(mSocket, &QUdpSocket::readyRead, this, &ReceiverWorker::readDatagrams);
    emit mOwner.receiving(port);
}

void ReceiverWorker::stop()
{
    stopRecording();
    delete mSocket;
    mSocket = nullptr;
    mDecoding.forget();
    QMutexLocker lock(&mShared.mutex);
    mShared.newest = Picture();
}

void ReceiverWorker::readDatagrams()
{
    while (mSocket && mSocket->hasPendingDatagrams()) {
        const qint64 size = mSocket->readDatagram(mDatagram.data(), mDatagram.size());
        if (size < 0)
            break;
        // On the program's monotonic clock, which a flight's times are on.
        const qint64 arrivalUs = monotonic::nowUs();
        mShared.bytes += size;
        for (AccessUnit &unit : mAssembler.feed(QByteArrayView(mDatagram.constData(), size), arrivalUs))
            pictureArrived(std::move(unit));
        mShared.discarded = mAssembler.discarded();
    }
}

void ReceiverWorker::pictureArrived(AccessUnit unit)
{
    ++mShared.units;
    record(unit);
    mDecoding.push(std::move(unit));
}

void ReceiverWorker::record(const AccessUnit &unit)
{
    if (!mRecorder.isRecording())
        return;
    const bool began = mRecorder.hasBegun();
    if (!mRecorder.add(unit)) {
        // The picture goes on; only the recording ends.
        emit mOwner.recordingStopped(mRecorder.path(), mRecorder.units(), mRecorder.error());
        return;
    }
    if (!began && mRecorder.hasBegun())
        emit mOwner.recordingBegan(mRecorder.path());
}

void ReceiverWorker::startRecording(const QString &path, const RecordingTags &tags)
{
    if (!mSocket)
        return;
    stopRecording();
    if (!mRecorder.start(path, tags))
        emit mOwner.recordingStopped(path, 0, mRecorder.error());
}

void ReceiverWorker::stopRecording()
{
    if (!mRecorder.isRecording())
        return;
    // Every datagram that has arrived goes in, and the picture still open
    // with them, whole or not.
    readDatagrams();
    if (const std::optional<AccessUnit> open = mAssembler.openPicture())
        record(*open);
    if (!mRecorder.isRecording())
        return;   // that write failed, and said so
    const QString path = mRecorder.path();
    const bool finished = mRecorder.stop();
    emit mOwner.recordingStopped(path, mRecorder.units(), finished ? QString() : mRecorder.error());
}

// ---- the GUI thread's side ---------------------------------------------

StreamReceiver::StreamReceiver(QObject *parent)
    : QObject(parent)
    , mShared(std::make_unique<ReceiverShared>())
{
    ReceiverShared &shared = *mShared;
    DecodingThread::Sinks sinks;
    sinks.picture = [this, &shared](const Picture &picture) {
        {
            QMutexLocker lock(&shared.mutex);
            shared.newest = picture;
        }
        if (!shared.announced.exchange(true))
            emit pictureReady();
    };
    sinks.decoded = [&shared](bool gavePicture, qint64 damaged, qint64 ns) {
        if (gavePicture)
            ++shared.pictures;
        shared.damaged += damaged;
        shared.decodeNs += ns;
        ++shared.decoded;   // last: whoever sees it sees the rest
    };
    mDecoding = std::make_unique<DecodingThread>(std::move(sinks));
    mSaving.setMaxThreadCount(1);
    mThread = new QThread(this);
    mThread->setObjectName(QStringLiteral("video"));
    mWorker = new ReceiverWorker(*this, *mShared, *mDecoding);
    mWorker->moveToThread(mThread);
    mThread->start();
}

StreamReceiver::~StreamReceiver()
{
    // The socket and the recording end on their own thread, the file
    // finished properly, before the thread goes.
    QMetaObject::invokeMethod(mWorker, [this] { mWorker->stop(); }, Qt::BlockingQueuedConnection);
    mThread->quit();
    mThread->wait();
    delete mWorker;
    // Snapshots asked for are still taken, and saved before this ends.
    mDecoding.reset();
    mSaving.waitForDone();
}

void StreamReceiver::start(quint16 port)
{
    mReceiving = true;
    // Waits for the bind: once start() returns, datagrams to the port are
    // received (or bindFailed() is on its way).
    QMetaObject::invokeMethod(mWorker, [this, port] { mWorker->start(port); }, Qt::BlockingQueuedConnection);
}

void StreamReceiver::stop()
{
    mReceiving = false;
    // Waits for the worker: once stop() returns, the port is free for a
    // player and the recording's file is complete.
    QMetaObject::invokeMethod(mWorker, [this] { mWorker->stop(); }, Qt::BlockingQueuedConnection);
    mShared->announced = false;
}

void StreamReceiver::setPictureBox(QSize box)
{
    mDecoding->setBox(box);
}

void StreamReceiver::startRecording(const QString &path, const RecordingTags &tags)
{
    QMetaObject::invokeMethod(mWorker, [this, path, tags] { mWorker->startRecording(path, tags); });
}

void StreamReceiver::stopRecording()
{
    QMetaObject::invokeMethod(mWorker, [this] { mWorker->stopRecording(); });
}

void StreamReceiver::saveSnapshot(const QString &folder)
{
    const QDateTime takenAt = QDateTime::currentDateTime();
    mDecoding->withFullPicture([this, folder, takenAt](const QImage &picture) {
        mSaving.start([this, picture, folder, takenAt] {
            const SavedSnapshot saved = video::saveSnapshot(picture, folder, takenAt);
            emit snapshotSaved(saved.path, saved.error);
        });
    });
}

Picture StreamReceiver::takePicture()
{
    // Answered first: a picture stored from here on is announced anew.
    mShared->announced = false;
    Picture picture;
    QMutexLocker lock(&mShared->mutex);
    std::swap(picture, mShared->newest);
    return picture;
}

ReceiverStats StreamReceiver::stats() const
{
    ReceiverStats s;
    s.bytes = mShared->bytes;
    s.units = mShared->units;
    s.decoded = mShared->decoded;
    s.pictures = mShared->pictures;
    s.damaged = mShared->damaged + mShared->discarded;
    s.skipped = mDecoding->skipped();
    s.decodeNs = mShared->decodeNs;
    return s;
}

void StreamReceiver::setBeforeDecode(std::function<void()> hook)
{
    mDecoding->setBeforeDecode(std::move(hook));
}

} // namespace video
