#pragma once
// The drone's H.264 pictures decoded with FFmpeg, one whole picture at a
// time (PictureAssembler puts them together): nothing waits for the next
// picture to begin. The decoder runs with low delay and slice threads:
// frame threads would hold every picture back by a frame per thread.
//
// Until a key frame has been decoded, nothing is given out: pictures
// decoded from references the decoder never saw are grey smears.
//
// The newest picture stays in the decoder's own format, and is converted
// to 32-bit RGB only when asked, at the size asked: the window's, for the
// screen, and the stream's own for a snapshot. A picture that a newer one
// replaces before anyone asks is never converted.
//
// Not thread-safe: one thread uses it (the receiver's decoding thread).

#include "video/PictureAssembler.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace video {

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // False when FFmpeg lacks the H.264 decoder; error() says why.
    bool ok() const { return mContext; }
    QString error() const { return mError; }

    // Decodes one whole picture. True
    // when it gave a new picture (picture() converts it); false before the
    // first key frame, when the unit was refused whole, or while waiting
    // for a key frame after skipToKeyFrame().
    bool decode(const AccessUnit &unit);
    // Whether the newest picture had errors concealed in it.
    bool newestDamaged() const { return mNewestDamaged; }
    // The newest picture in 32-bit RGB, as large as fits into `box` at its
    // own shape (its own size when the box is empty); null before the first.
    QImage picture(QSize box = {});
    // The newest picture's own size; empty before the first.
    QSize pictureSize() const;

    // Pictures were left out: the ones that follow lean on references the
    // decoder no longer has, so it decodes nothing until the next key
    // frame (the newest picture stays).
    void skipToKeyFrame();
    // Forgets the stream: the next picture given is again a key frame's.
    void reset();

    // Counted since construction or reset().
    qint64 pictures() const { return mPictures; }   // given out by decode()
    // Damaged pictures (errors concealed), and units refused whole, from
    // the first key frame on.
    qint64 damaged() const { return mDamaged; }
    qint64 decodeNs() const { return mDecodeNs; }   // time spent decoding and converting
    bool seenKeyFrame() const { return mSeenKey; }

private:
    void open();
    void close();
    bool take(bool errorsLogged);

    AVCodecContext *mContext = nullptr;
    AVPacket *mPacket = nullptr;
    AVFrame *mFrame = nullptr;    // the decoder's output, before it is judged
    AVFrame *mNewest = nullptr;   // the newest picture given out
    SwsContext *mScaler = nullptr;
    QByteArray mPadded;           // the unit with the zeroed tail FFmpeg may read into
    QString mError;
    bool mSeenKey = false;
    bool mWaitForKey = false;
    bool mNewestDamaged = false;
    qint64 mPictures = 0;
    qint64 mDamaged = 0;
    qint64 mDecodeNs = 0;
    std::atomic<int> mErrors = 0;   // logged by the decoder, from any of its threads
};

} // namespace video
