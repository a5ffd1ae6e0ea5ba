#include "video/codec/Decoder.h"

#include "video/codec/FrameImage.h"

#include <QElapsedTimer>

#include <cstring>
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

Decoder::Decoder()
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
    mNewest = av_frame_alloc();
    if (!mContext || !mPacket || !mFrame || !mNewest) {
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
    }
}

void Decoder::close()
{
    avcodec_free_context(&mContext);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    av_frame_free(&mNewest);
}

void Decoder::reset()
{
    close();
    mError.clear();
    mSeenKey = false;
    mWaitForKey = false;
    mNewestDamaged = false;
    mPictures = 0;
    mDamaged = 0;
    mDecodeNs = 0;
    open();
}

void Decoder::skipToKeyFrame()
{
    if (!ok())
        return;
    mWaitForKey = true;
    avcodec_flush_buffers(mContext);
}

bool Decoder::decode(const AccessUnit &unit)
{
    if (!ok() || unit.bytes.isEmpty())
        return false;
    if (mWaitForKey && !unit.key)
        return false;
    mWaitForKey = false;
    QElapsedTimer clock;
    clock.start();
    // FFmpeg may read a little past the end of the data it is given.
    const qsizetype size = unit.bytes.size();
    mPadded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(mPadded.data(), unit.bytes.constData(), size_t(size));
    std::memset(mPadded.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    mPacket->data = reinterpret_cast<uint8_t *>(mPadded.data());
    mPacket->size = int(size);
    // A unit the decoder refuses whole (a lost datagram can cut a slice
    // header) counts as a damaged picture; the decoder carries on with the
    // next one.
    const int errorsBefore = mErrors;
    const int sent = avcodec_send_packet(mContext, mPacket);
    // The decoder gives each picture out as soon as its unit is decoded
    // (low delay): errors logged meanwhile belong to it.
    bool given = false;
    while (avcodec_receive_frame(mContext, mFrame) == 0)
        given = take(mErrors != errorsBefore) || given;
    if (mSeenKey && !given && (sent < 0 || mErrors != errorsBefore) && sent != AVERROR(EAGAIN))
        ++mDamaged;
    mPacket->data = nullptr;
    mPacket->size = 0;
    mDecodeNs += clock.nsecsElapsed();
    return given;
}

bool Decoder::take(bool errorsLogged)
{
    const bool damaged = errorsLogged || mFrame->decode_error_flags != 0 || (mFrame->flags & AV_FRAME_FLAG_CORRUPT);
    if (!mSeenKey) {
        // Before the first key frame every picture leans on references the
        // decoder never had.
        if (damaged || !(mFrame->key_frame || mFrame->pict_type == AV_PICTURE_TYPE_I)) {
            av_frame_unref(mFrame);
            return false;
        }
        mSeenKey = true;
    }
    if (damaged)
        ++mDamaged;
    av_frame_unref(mNewest);
    av_frame_move_ref(mNewest, mFrame);
    mNewestDamaged = damaged;
    ++mPictures;
    return true;
}

QSize Decoder::pictureSize() const
{
    return mNewest && mNewest->data[0] ? QSize(mNewest->width, mNewest->height) : QSize();
}

QImage Decoder::picture(QSize box)
{
    QElapsedTimer clock;
    clock.start();
    const QImage image = frameImage(mNewest, box, &mScaler);
    mDecodeNs += clock.nsecsElapsed();
    return image;
}

} // namespace video
