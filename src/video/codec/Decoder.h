#pragma once
// The drone's H.264 stream decoded with FFmpeg: every received byte goes
// through the H.264 parser, which finds where each picture ends (datagram
// sizes say nothing about it), and each access unit it completes goes to
// the decoder at once. The decoder runs with low delay and slice threads:
// frame threads would hold every picture back by a frame per thread.
//
// Until a key frame has been decoded, nothing is shown: pictures decoded
// from references the decoder never saw are grey smears. Pictures are
// handed out as 32-bit RGB images at the stream's full size.
//
// Not thread-safe: one thread feeds it (StreamReceiver's).

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>

struct AVCodecContext;
struct AVCodecParserContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace video {

// One access unit as the parser completed it, for the recorder.
struct AccessUnit {
    QByteArray bytes;   // Annex B, parameter sets and all
    bool key = false;   // decodes on its own (IDR, or an I picture behind its parameter sets)
    int width = 0;      // the picture's size as the parser read it; 0 when unknown
    int height = 0;
};

class Decoder {
public:
    using UnitSink = std::function<void(const AccessUnit &unit)>;
    // A decoded picture; damaged when the decoder had to conceal errors in it.
    using PictureSink = std::function<void(const QImage &picture, bool damaged)>;

    Decoder(UnitSink units, PictureSink pictures);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // False when FFmpeg lacks the H.264 decoder or parser; error() says why.
    bool ok() const { return mContext && mParser; }
    QString error() const { return mError; }

    // Feeds received bytes; the sinks are called for each unit completed
    // and each picture decoded, before it returns.
    void feed(const char *data, qsizetype size);
    // Forgets the stream so far: the next picture shown is again a key frame's.
    void reset();

    // Counted since construction or reset().
    qint64 pictures() const { return mPictures; }         // handed to the picture sink
    // Damaged pictures (errors concealed), and units refused whole, from
    // the first key frame on.
    qint64 damaged() const { return mDamaged; }
    qint64 decodeNs() const { return mDecodeNs; }         // time spent decoding and converting
    bool seenKeyFrame() const { return mSeenKey; }

private:
    void open();
    void close();
    void decode(const uint8_t *data, int size);
    void deliver(const AVFrame &frame, bool errorsLogged);

    UnitSink mUnitSink;
    PictureSink mPictureSink;
    AVCodecContext *mContext = nullptr;
    AVCodecParserContext *mParser = nullptr;
    AVPacket *mPacket = nullptr;
    AVFrame *mFrame = nullptr;
    SwsContext *mScaler = nullptr;
    QString mError;
    bool mSeenKey = false;
    qint64 mPictures = 0;
    qint64 mDamaged = 0;
    qint64 mDecodeNs = 0;
    std::atomic<int> mErrors = 0;   // logged by the decoder, from any of its threads
};

} // namespace video
