#include "video/codec/StreamReceiver.h"

#include "video/codec/Recorder.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QUdpSocket>
#include <QVariant>

#include <atomic>
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace video {

namespace {

// Room for a second of the stream at a high bitrate while a picture is
// being decoded.
constexpr int kReceiveBufferBytes = 4 << 20;
// Datagrams fed to the decoder before the thread's other requests (a
// recording's start or end, stop) get their turn: about a picture's worth
// at the drone's sizes.
constexpr int kDatagramsPerTurn = 16;

} // namespace

struct ReceiverShared {
    QMutex mutex;
    Picture newest;                        // guarded by mutex
    std::atomic<bool> announced = false;   // pictureReady() sent, not yet answered
    std::atomic<qint64> bytes = 0;
    std::atomic<qint64> pictures = 0;
    std::atomic<qint64> damaged = 0;
    std::atomic<qint64> decodeNs = 0;
};

// Everything that runs on the receiver's thread. It emits its owner's
// signals: they reach the window through queued connections.
class ReceiverWorker : public QObject {
public:
    ReceiverWorker(StreamReceiver &owner, ReceiverShared &shared)
        : mOwner(owner)
        , mShared(shared)
    {
        mClock.start();
    }

    void start(quint16 port);
    void stop();
    void startRecording(const QString &path);
    void stopRecording(const QString &error = {});

private:
    void readDatagrams();
    void feedWaiting();
    void unitCompleted(const AccessUnit &unit);
    void pictureDecoded(const QImage &image, bool damaged);

    StreamReceiver &mOwner;
    ReceiverShared &mShared;
    QUdpSocket *mSocket = nullptr;
    std::unique_ptr<Decoder> mDecoder;
    Recorder mRecorder;
    QElapsedTimer mClock;      // arrival times, monotonic
    qint64 mArrivalUs = 0;     // of the datagram being fed
    // Read from the socket, not yet fed, with their arrival times.
    struct Arrived {
        QByteArray bytes;   // padded for the parser
        qint64 size = 0;
        qint64 arrivalUs = 0;
    };
    std::deque<Arrived> mWaiting;
    qint64 mWaitingBytes = 0;
    bool mFeedQueued = false;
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
    mShared.bytes = 0;
    mShared.pictures = 0;
    mShared.damaged = 0;
    mShared.decodeNs = 0;
    mDecoder = std::make_unique<Decoder>([this](const AccessUnit &unit) { unitCompleted(unit); },
                                         [this](const QImage &image, bool damaged) { pictureDecoded(image, damaged); });
    connect(mSocket, &QUdpSocket::readyRead, this, &ReceiverWorker::readDatagrams);
    emit mOwner.receiving(port);
}

void ReceiverWorker::stop()
{
    stopRecording();
    delete mSocket;
    mSocket = nullptr;
    mDecoder.reset();
    mWaiting.clear();
    mWaitingBytes = 0;
    QMutexLocker lock(&mShared.mutex);
    mShared.newest = Picture();
}

void ReceiverWorker::readDatagrams()
{
    // Reading is quick and always drains the socket; decoding may be
    // slower than the drone sends (a slow machine). So the datagrams wait
    // here and are fed a few at a time, and a recording's start or end, or
    // stop, asked meanwhile is handled in between instead of waiting
    // behind a stream that never runs out.
    while (mSocket && mSocket->hasPendingDatagrams()) {
        const qint64 size = qMax<qint64>(mSocket->pendingDatagramSize(), 0);
        Arrived arrived;
        // The decoder's parser may read a little past the end.
        arrived.bytes.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
        const qint64 got = mSocket->readDatagram(arrived.bytes.data(), size);
        if (got <= 0)
            continue;
        // As a full receive buffer would: what does not fit is lost.
        if (mWaitingBytes + got > kReceiveBufferBytes)
            continue;
        std::memset(arrived.bytes.data() + got, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        arrived.size = got;
        arrived.arrivalUs = mClock.nsecsElapsed() / 1000;
        mWaitingBytes += got;
        mWaiting.push_back(std::move(arrived));
    }
    feedWaiting();
}

void ReceiverWorker::feedWaiting()
{
    for (int n = 0; n < kDatagramsPerTurn && mDecoder && !mWaiting.empty(); ++n) {
        const Arrived arrived = std::move(mWaiting.front());
        mWaiting.pop_front();
        mWaitingBytes -= arrived.size;
        mArrivalUs = arrived.arrivalUs;
        mShared.bytes += arrived.size;
        mDecoder->feed(arrived.bytes.constData(), arrived.size);
    }
    if (mDecoder) {
        mShared.pictures = mDecoder->pictures();
        mShared.damaged = mDecoder->damaged();
        mShared.decodeNs = mDecoder->decodeNs();
    }
    if (!mWaiting.empty() && mDecoder && !mFeedQueued) {
        mFeedQueued = true;
        // One turn waits in the queue at a time, whoever calls meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this] {
                mFeedQueued = false;
                feedWaiting();
            },
            Qt::QueuedConnection);
    }
}

void ReceiverWorker::unitCompleted(const AccessUnit &unit)
{
    if (!mRecorder.isRecording())
        return;
    const bool began = mRecorder.hasBegun();
    if (!mRecorder.add(unit, mArrivalUs)) {
        // The picture goes on; only the recording ends.
        emit mOwner.recordingStopped(mRecorder.path(), mRecorder.units(), mRecorder.error());
        return;
    }
    if (!began && mRecorder.hasBegun())
        emit mOwner.recordingBegan(mRecorder.path());
}

void ReceiverWorker::pictureDecoded(const QImage &image, bool damaged)
{
    {
        QMutexLocker lock(&mShared.mutex);
        mShared.newest = Picture{image, damaged};
    }
    if (!mShared.announced.exchange(true))
        emit mOwner.pictureReady();
}

void ReceiverWorker::startRecording(const QString &path)
{
    if (!mSocket)
        return;
    stopRecording();
    if (!mRecorder.start(path))
        emit mOwner.recordingStopped(path, 0, mRecorder.error());
}

void ReceiverWorker::stopRecording(const QString &error)
{
    if (!mRecorder.isRecording())
        return;
    const QString path = mRecorder.path();
    mRecorder.stop();
    emit mOwner.recordingStopped(path, mRecorder.units(), error);
}

// ---- the GUI thread's side ---------------------------------------------

StreamReceiver::StreamReceiver(QObject *parent)
    : QObject(parent)
    , mShared(std::make_unique<ReceiverShared>())
{
    mThread = new QThread(this);
    mThread->setObjectName(QStringLiteral("video"));
    mWorker = new ReceiverWorker(*this, *mShared);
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

void StreamReceiver::startRecording(const QString &path)
{
    QMetaObject::invokeMethod(mWorker, [this, path] { mWorker->startRecording(path); });
}

void StreamReceiver::stopRecording()
{
    QMetaObject::invokeMethod(mWorker, [this] { mWorker->stopRecording(); });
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
    return {mShared->bytes, mShared->pictures, mShared->damaged, mShared->decodeNs};
}

} // namespace video
