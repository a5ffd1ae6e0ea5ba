/*
 * Reads an H.264 recording back through FFmpeg. open checks that the file has an H.264 video
 * stream and reads its tags, then builds a low-delay, slice-threaded decoder. scan then reads
 * every packet once to list each picture's pts, its time in ms and the key pictures, and seeks
 * back to the first key picture. picture(index) finds the key picture at or before index and seeks
 * there, unless the picture already in mFrame lies between that key and the request; decodeNext
 * then feeds packets until the decoder gives back index. mPts, mInfo.timesMs and mInfo.keys share
 * indices, and mDecodedIndex names the picture in mFrame, which every seek resets.
 */
#include "video/codec/VideoFile.h"

#include "video/codec/FrameImage.h"
#include "video/codec/Recorder.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace video {

namespace {

// Turns an FFmpeg error code into its message, at most AV_ERROR_MAX_STRING_SIZE bytes.
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The value of `key` in the metadata, or an empty string when the tag is absent.
QString tag(AVDictionary *metadata, const char *key)
{
    const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value) : QString();
}

// The tags the Recorder writes, and the usual date.
void readMetadata(AVFormatContext *format, FileInfo *info)
{
    info->flightLog = tag(format->metadata, kFlightLogTag);
    bool ok = false;
    // The start tag is taken only when it parses as a finite number; otherwise flightStartS keeps
    // its NaN.
    const double start = tag(format->metadata, kFlightStartTag).toDouble(&ok);
    if (ok && std::isfinite(start))
        info->flightStartS = start;
    info->createdUtc = QDateTime::fromString(tag(format->metadata, "creation_time"), Qt::ISODateWithMs);
    // Only a date that parsed is converted, so a missing creation_time stays an invalid QDateTime.
    if (info->createdUtc.isValid())
        info->createdUtc = info->createdUtc.toUTC();
}

} // namespace

// info is reset first, so a failed open leaves it at its defaults; only avformat_open_input runs
// (no stream probing), and the context is closed before returning.
bool VideoFile::readTags(const QString &path, FileInfo *info)
{
    *info = FileInfo();
    AVFormatContext *format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return false;
    readMetadata(format, info);
    avformat_close_input(&format);
    return true;
}

VideoFile::~VideoFile()
{
    close();
}

// The FFmpeg free functions taking a pointer's address null it, but sws_freeContext does not,
// hence the reset after it; so close can run again, as open and every failure path do.
void VideoFile::close()
{
    avcodec_free_context(&mCodec);
    avformat_close_input(&mFormat);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    sws_freeContext(mScaler);
    mScaler = nullptr;
    mStream = -1;
    mDecodedIndex = -1;
}

bool VideoFile::open(const QString &path, QString *reason)
{
    // A reopen starts from nothing: the old decoder, pts list and info are dropped before the new
    // file is tried.
    close();
    mPath = path;
    mInfo = FileInfo();
    mPts.clear();
    const QByteArray name = QFile::encodeName(path);
    int code = avformat_open_input(&mFormat, name.constData(), nullptr, nullptr);
    if (code < 0) {
        *reason = avError(code);
        return false;
    }
    code = avformat_find_stream_info(mFormat, nullptr);
    if (code < 0) {
        *reason = avError(code);
        close();
        return false;
    }
    mStream = av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // av_find_best_stream returns a negative code when there is no video stream; any codec but
    // H.264 is refused the same way.
    if (mStream < 0 || mFormat->streams[mStream]->codecpar->codec_id != AV_CODEC_ID_H264) {
        *reason = QStringLiteral("it holds no H.264 video");
        close();
        return false;
    }
    readMetadata(mFormat, &mInfo);

    const AVCodecParameters *parameters = mFormat->streams[mStream]->codecpar;
    mInfo.size = QSize(parameters->width, parameters->height);
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    mCodec = codec ? avcodec_alloc_context3(codec) : nullptr;
    mPacket = av_packet_alloc();
    mFrame = av_frame_alloc();
    if (!mCodec || !mPacket || !mFrame || avcodec_parameters_to_context(mCodec, parameters) < 0) {
        *reason = QStringLiteral("no H.264 decoder");
        close();
        return false;
    }
    // Each picture leaves the decoder as soon as it is decoded (the drone
    // sends no B-frames), threads only within a picture: a seek then
    // decodes exactly the pictures up to the one asked for.
    mCodec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    mCodec->thread_type = FF_THREAD_SLICE;
    // A thread count of 0 lets FFmpeg choose how many threads to use.
    mCodec->thread_count = 0;
    code = avcodec_open2(mCodec, codec, nullptr);
    if (code < 0) {
        *reason = QStringLiteral("the H.264 decoder did not open: %1").arg(avError(code));
        close();
        return false;
    }
    return scan(reason);
}

bool VideoFile::scan(QString *reason)
{
    // Every picture's time: gaps in the stream show, and one picture back
    // or forward is exact.
    const AVStream *stream = mFormat->streams[mStream];
    // Each entry pairs a packet's pts with its key flag; sorting by pts turns decode order into
    // presentation order.
    QList<std::pair<qint64, bool>> pictures;
    while (av_read_frame(mFormat, mPacket) >= 0) {
        if (mPacket->stream_index == mStream) {
            // A packet without pts falls back to its dts; one with neither is left out.
            const qint64 pts = mPacket->pts != AV_NOPTS_VALUE ? mPacket->pts : mPacket->dts;
            if (pts != AV_NOPTS_VALUE)
                pictures.append({pts, (mPacket->flags & AV_PKT_FLAG_KEY) != 0});
        }
        av_packet_unref(mPacket);
    }
    std::sort(pictures.begin(), pictures.end());
    if (pictures.isEmpty()) {
        *reason = QStringLiteral("it holds no pictures");
        close();
        return false;
    }
    const qint64 first = pictures.first().first;
    for (const auto &[pts, key] : pictures) {
        // A pts met twice is counted once, keeping the first of its entries after sorting.
        if (!mPts.isEmpty() && pts == mPts.last())
            continue;
        // The index is taken before the append, so it is the new picture's own index.
        if (key)
            mInfo.keys << mPts.size();
        mPts << pts;
        // Times count from the smallest pts: with a time base of 1/90000 and first 0, pts 3000
        // gives 33 ms (33.3 rounded).
        mInfo.timesMs << av_rescale_q(pts - first, stream->time_base, AVRational{1, 1000});
    }
    if (mInfo.keys.isEmpty()) {
        *reason = QStringLiteral("it holds no key picture");
        close();
        return false;
    }
    // Back to the start for the first picture asked for.
    if (!seekTo(mInfo.keys.first())) {
        *reason = QStringLiteral("it cannot be read again");
        close();
        return false;
    }
    return true;
}

// Binary search, relying on mPts rising as scan built it; -1 unless the pts is in the list
// exactly.
qsizetype VideoFile::indexOf(qint64 pts) const
{
    const auto at = std::lower_bound(mPts.begin(), mPts.end(), pts);
    return at != mPts.end() && *at == pts ? qsizetype(at - mPts.begin()) : -1;
}

bool VideoFile::seekTo(qsizetype key)
{
    ++mSeeks;
    // Flushing drops pictures buffered from before the seek; with AVSEEK_FLAG_BACKWARD the demuxer
    // lands at or before mPts[key].
    avcodec_flush_buffers(mCodec);
    mDecodedIndex = -1;
    return av_seek_frame(mFormat, mStream, mPts[key], AVSEEK_FLAG_BACKWARD) >= 0;
}

qsizetype VideoFile::decodeNext()
{
    while (true) {
        // EAGAIN means the decoder needs more input, so one packet is read and fed; packets of
        // other streams are dropped.
        const int got = avcodec_receive_frame(mCodec, mFrame);
        if (got == 0) {
            ++mDecoded;
            const qint64 pts = mFrame->best_effort_timestamp != AV_NOPTS_VALUE ? mFrame->best_effort_timestamp
                                                                                 : mFrame->pts;
            // A frame whose timestamp is not in mPts gives -1.
            return mDecodedIndex = indexOf(pts);
        }
        if (got != AVERROR(EAGAIN))
            return mDecodedIndex = -1;
        const int read = av_read_frame(mFormat, mPacket);
        if (read < 0) {
            // The end: what the decoder still holds.
            avcodec_send_packet(mCodec, nullptr);
            const int last = avcodec_receive_frame(mCodec, mFrame);
            if (last != 0)
                return mDecodedIndex = -1;
            ++mDecoded;
            return mDecodedIndex = indexOf(mFrame->best_effort_timestamp);
        }
        if (mPacket->stream_index == mStream)
            avcodec_send_packet(mCodec, mPacket);
        av_packet_unref(mPacket);
    }
}

QImage VideoFile::picture(qsizetype index, QSize box)
{
    if (!mCodec || index < 0 || index >= mPts.size())
        return {};
    // The picture already in mFrame is converted again without decoding.
    if (index != mDecodedIndex) {
        // The key picture this one leans on: decoding on from the picture
        // shown is cheaper when that one is after it and before this one.
        const auto after = std::upper_bound(mInfo.keys.begin(), mInfo.keys.end(), index);
        // upper_bound finds the first key after index, and the one before it is the key at or
        // before index: with keys {0, 30, 60}, index 45 gives key 30. An index before every key
        // takes the first key.
        const qsizetype key = after == mInfo.keys.begin() ? mInfo.keys.first() : *(after - 1);
        // Having shown 40, a request for 45 under key 30 decodes 41 to 45 without seeking; a
        // request for 35 after 40 seeks back to 30.
        if (!(mDecodedIndex >= key && mDecodedIndex < index) && !seekTo(key))
            return {};
        // A picture the decoder could not place, or a seek that landed
        // past it, ends the search rather than reading on to the end.
        qsizetype at = -1;
        do {
            at = decodeNext();
        } while (at >= 0 && at < index);
        if (at != index)
            return {};
    }
    // mScaler is passed by address and is freed only in close.
    return frameImage(mFrame, box, &mScaler);
}

} // namespace video
