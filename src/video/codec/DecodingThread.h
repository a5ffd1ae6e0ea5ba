#pragma once
// The receiver's decoding thread: pictures put together on the reading
// thread queue here, are decoded in order, and the newest is converted to
// the size it is shown at and handed on. The reading thread never waits
// for it: a slow decoder delays the picture, never the datagrams' arrival
// times or a recording.
//
// A picture that a newer one replaces while it waits is decoded (the next
// ones need it) but never converted. When decoding falls more than a
// second of the stream behind, the waiting pictures are left out up to the
// newest key picture, so the picture catches up instead of lagging ever
// more.
//
// Part of StreamReceiver; its own thread, started and ended with it.

#include "video/PictureAssembler.h"

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QWaitCondition>

#include <deque>
#include <functional>

class QThread;

namespace video {

// The picture handed on, for the window.
struct Picture {
    QImage image;           // as large as fits into the box asked for, at its own shape
    bool damaged = false;   // the decoder had to conceal errors in it
};

class DecodingThread {
public:
    // Called on the decoding thread.
    struct Sinks {
        std::function<void(const Picture &picture)> picture;   // the newest, converted
        // After each unit: whether it gave a picture, the damaged units
        // and pictures it added, the time decoding and converting took.
        std::function<void(bool gavePicture, qint64 damaged, qint64 ns)> decoded;
    };

    explicit DecodingThread(Sinks sinks);
    ~DecodingThread();   // serves the requests waiting, then ends the thread
    DecodingThread(const DecodingThread &) = delete;
    DecodingThread &operator=(const DecodingThread &) = delete;

    // Any thread.
    void push(AccessUnit unit);
    // Drops the waiting units and forgets the stream: the next picture is
    // a key frame's again.
    void forget();
    // Pictures are converted to fit into this box (empty: their own size).
    void setBox(QSize box);
    // Calls `use` on the decoding thread with the newest picture at its own
    // size (null when there is none).
    void withFullPicture(std::function<void(const QImage &picture)> use);
    // Called on the decoding thread before each unit is decoded: tests slow
    // the decoder with it.
    void setBeforeDecode(std::function<void()> hook);

    qint64 skipped() const;   // units left out to catch up, since the last forget()

private:
    void run();
    void catchUp();   // with mMutex held

    Sinks mSinks;
    QThread *mThread = nullptr;
    mutable QMutex mMutex;
    QWaitCondition mWake;        // something to do
    QWaitCondition mForgotten;   // the stream is forgotten
    // Guarded by mMutex:
    std::deque<AccessUnit> mWaiting;
    qint64 mWaitingBytes = 0;
    QList<std::function<void(const QImage &)>> mFullPictureUses;
    std::function<void()> mBeforeDecode;
    QSize mBox;
    bool mForget = false;
    bool mSkipToKey = false;
    bool mQuit = false;
    qint64 mSkipped = 0;
};

} // namespace video
