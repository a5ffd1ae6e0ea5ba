#include "video/codec/Decoder.h"

#include "video/AnnexB.h"

#include <QElapsedTimer>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace video {

namespace {

// This FFmpeg conceals a damaged slice without marking the picture, but
// says so in its log: errors logged by one of our decoders count against
// the unit it is decoding. Everything is still logged as before.
void countErrors(void *object, int level, const char *format, va_list arguments)
{
    if (level <= AV_LOG_ERROR && object && *static_cast<const AVClass **>(object) == avcodec_get_class()) {
        const auto *context = static_cast<const AVCodecContext *>(object);
        if (context->opaque)
            static_cast<std::atomic<int> *>(context->opaque)->fetch_add(1);
    }
    av_log_default_callback(object, level, format, arguments);
}

} // namespace

Decoder::Decoder(UnitSink units, PictureSink pictures)
    : mUnitSink(std::move(units))
    , mPictureSink(std::move(pictures))
{
    open();
}

Decoder::~Decoder()
{
    close();
    sws_freeContext(mScaler);
}

void Decoder::open()
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec) {
        mError = QStringLiteral("this FFmpeg has no H.264 decoder");
        return;
    }
    mContext = avcodec_alloc_context3(codec);
    mPacket = av_packet_alloc();
    mFrame = av_frame_alloc();
    if (!mContext || !mPacket || !mFrame) {
        mError = QStringLiteral("out of memory");
        close();
        return;
    }
    // A picture leaves the decoder as soon as it is decoded: no reordering
    // delay (the drone sends no B-frames), and threads only within a
    // picture.
    mContext->flags |= AV_CODEC_FLAG_LOW_DELAY;
    mContext->thread_type = FF_THREAD_SLICE;
    mContext->thread_count = 0;   // one per core, used when a picture has several slices
    mContext->opaque = &mErrors;   // slice threads log too: the count is atomic
    static std::once_flag logging;
    std::call_once(logging, [] { av_log_set_callback(countErrors); });
    if (const int code = avcodec_open2(mContext, codec, nullptr); code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        mError = QStringLiteral("the H.264 decoder did not open: %1").arg(QString::fromUtf8(text));
        close();
        return;
    }
    mParser = av_parser_init(AV_CODEC_ID_H264);
    if (!mParser) {
        mError = QStringLiteral("this FFmpeg has no H.264 parser");
        close();
    }
}

void Decoder::close()
{
    if (mParser)
        av_parser_close(mParser);
    mParser = nullptr;
    avcodec_free_context(&mContext);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
}

void Decoder::reset()
{
    close();
    mError.clear();
    mSeenKey = false;
    mPictures = 0;
    mDamaged = 0;
    mDecodeNs = 0;
    open();
}

void Decoder::feed(const char *data, qsizetype size)
{
    if (!ok())
        return;
    auto *in = reinterpret_cast<const uint8_t *>(data);
    while (size > 0) {
        uint8_t *unit = nullptr;
        int unitSize = 0;
        const int chunk = int(qMin<qsizetype>(size, 1 << 20));
        const int used = av_parser_parse2(mParser, mContext, &unit, &unitSize, in, chunk,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return;
        in += used;
        size -= used;
        if (unitSize > 0) {
            AccessUnit au;
            au.bytes = QByteArray(reinterpret_cast<const char *>(unit), unitSize);
            au.key = isKeyUnit(au.bytes);
            au.width = mParser->width;
            au.height = mParser->height;
            if (mUnitSink)
                mUnitSink(au);
            decode(unit, unitSize);
        }
        if (used == 0 && unitSize == 0)
            return;
    }
}

void Decoder::decode(const uint8_t *data, int size)
{
    QElapsedTimer clock;
    clock.start();
    mPacket->data = const_cast<uint8_t *>(data);
    mPacket->size = size;
    // A unit the decoder refuses whole (a lost datagram can cut a slice
    // header) counts as a damaged picture; the decoder carries on with the
    // next one.
    const int errorsBefore = mErrors;
    const int sent = avcodec_send_packet(mContext, mPacket);
    // The decoder gives each picture out as soon as its unit is decoded
    // (low delay): errors logged meanwhile belong to it.
    bool pictureOut = false;
    while (avcodec_receive_frame(mContext, mFrame) == 0) {
        deliver(*mFrame, mErrors != errorsBefore);
        av_frame_unref(mFrame);
        pictureOut = true;
    }
    if (mSeenKey && !pictureOut && (sent < 0 || mErrors != errorsBefore) && sent != AVERROR(EAGAIN))
        ++mDamaged;
    mPacket->data = nullptr;
    mPacket->size = 0;
    mDecodeNs += clock.nsecsElapsed();
}

void Decoder::deliver(const AVFrame &frame, bool errorsLogged)
{
    const bool damaged = errorsLogged || frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT);
    if (!mSeenKey) {
        // Before the first key frame every picture leans on references the
        // decoder never had.
        if (damaged || !(frame.key_frame || frame.pict_type == AV_PICTURE_TYPE_I))
            return;
        mSeenKey = true;
    }
    if (damaged)
        ++mDamaged;
    const int width = frame.width;
    const int height = frame.height;
    mScaler = sws_getCachedContext(mScaler, width, height, AVPixelFormat(frame.format), width, height,
                                   AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!mScaler)
        return;
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return;
    uint8_t *const target[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int targetStride[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    sws_scale(mScaler, frame.data, frame.linesize, 0, height, target, targetStride);
    ++mPictures;
    if (mPictureSink)
        mPictureSink(picture, damaged);
}

} // namespace video
