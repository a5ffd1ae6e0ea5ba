#include "video/codec/DecodingThread.h"

#include "video/codec/Decoder.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <optional>

namespace video {

namespace {

// Decoding this far behind the stream (by the waiting units' arrival
// times), the waiting units are left out up to the newest key picture.
constexpr qint64 kMaxLagUs = 1000000;
// Whatever their times: far beyond a second of the drone's stream.
constexpr qint64 kMaxWaitingBytes = 32 << 20;

} // namespace

DecodingThread::DecodingThread(Sinks sinks)
    : mSinks(std::move(sinks))
{
    mThread = QThread::create([this] { run(); });
    mThread->setObjectName(QStringLiteral("video decoder"));
    mThread->start();
}

DecodingThread::~DecodingThread()
{
    {
        QMutexLocker lock(&mMutex);
        mQuit = true;
    }
    mWake.wakeAll();
    mForgotten.wakeAll();
    mThread->wait();
    delete mThread;
}

void DecodingThread::push(AccessUnit unit)
{
    {
        QMutexLocker lock(&mMutex);
        mWaitingBytes += unit.bytes.size();
        mWaiting.push_back(std::move(unit));
        catchUp();
    }
    mWake.wakeAll();
}

void DecodingThread::catchUp()
{
    if (mWaiting.size() < 2
        || (mWaiting.back().arrivalUs - mWaiting.front().arrivalUs <= kMaxLagUs && mWaitingBytes <= kMaxWaitingBytes))
        return;
    const auto newestKey = std::find_if(mWaiting.rbegin(), mWaiting.rend(), [](const AccessUnit &u) { return u.key; });
    // Up to the newest key picture; without one behind the front, all of
    // them, and the decoder waits for the next key picture.
    auto end = mWaiting.end();
    if (newestKey != mWaiting.rend() && newestKey.base() - 1 != mWaiting.begin())
        end = newestKey.base() - 1;
    else
        mSkipToKey = true;
    for (auto unit = mWaiting.begin(); unit != end; ++unit)
        mWaitingBytes -= unit->bytes.size();
    mSkipped += end - mWaiting.begin();
    mWaiting.erase(mWaiting.begin(), end);
}

void DecodingThread::forget()
{
    QMutexLocker lock(&mMutex);
    mWaiting.clear();
    mWaitingBytes = 0;
    mSkipToKey = false;
    mSkipped = 0;
    mForget = true;
    mWake.wakeAll();
    // Once this returns, no picture of the stream forgotten is handed on.
    while (mForget && !mQuit)
        mForgotten.wait(&mMutex);
}

void DecodingThread::setBox(QSize box)
{
    QMutexLocker lock(&mMutex);
    mBox = box;
}

void DecodingThread::withFullPicture(std::function<void(const QImage &)> use)
{
    {
        QMutexLocker lock(&mMutex);
        mFullPictureUses << std::move(use);
    }
    mWake.wakeAll();
}

void DecodingThread::setBeforeDecode(std::function<void()> hook)
{
    QMutexLocker lock(&mMutex);
    mBeforeDecode = std::move(hook);
}

qint64 DecodingThread::skipped() const
{
    QMutexLocker lock(&mMutex);
    return mSkipped;
}

void DecodingThread::run()
{
    Decoder decoder;
    bool unshown = false;   // the newest picture decoded has not been handed on
    for (;;) {
        std::optional<AccessUnit> unit;
        QList<std::function<void(const QImage &)>> uses;
        std::function<void()> beforeDecode;
        bool forget = false;
        bool skipToKey = false;
        bool more = false;
        bool quit = false;
        QSize box;
        {
            QMutexLocker lock(&mMutex);
            while (!mQuit && !mForget && !mSkipToKey && mWaiting.empty() && mFullPictureUses.isEmpty())
                mWake.wait(&mMutex);
            uses.swap(mFullPictureUses);
            quit = mQuit;
            forget = mForget;
            skipToKey = std::exchange(mSkipToKey, false);
            if (!quit && !forget && !mWaiting.empty()) {
                unit = std::move(mWaiting.front());
                mWaiting.pop_front();
                mWaitingBytes -= unit->bytes.size();
            }
            more = !mWaiting.empty();
            box = mBox;
            beforeDecode = mBeforeDecode;
        }
        for (const auto &use : uses)
            use(decoder.picture());
        if (quit)
            return;
        if (forget) {
            decoder.reset();
            unshown = false;
            QMutexLocker lock(&mMutex);
            mForget = false;
            mForgotten.wakeAll();
            continue;
        }
        if (skipToKey)
            decoder.skipToKeyFrame();
        if (!unit)
            continue;
        if (beforeDecode)
            beforeDecode();
        const qint64 damagedBefore = decoder.damaged();
        const qint64 nsBefore = decoder.decodeNs();
        const bool gave = decoder.decode(*unit);
        unshown = unshown || gave;
        // A newer picture waits: this one would be replaced at once.
        if (unshown && !more) {
            unshown = false;
            if (mSinks.picture)
                mSinks.picture(Picture{decoder.picture(box), decoder.newestDamaged()});
        }
        if (mSinks.decoded)
            mSinks.decoded(gave, decoder.damaged() - damagedBefore, decoder.decodeNs() - nsBefore);
    }
}

} // namespace video
