#include "video/codec/Recorder.h"

#include "video/AnnexB.h"

#include <QDateTime>
#include <QFile>
#include <QSize>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <climits>
#include <cstring>

namespace video {

namespace {

// Units are stamped in milliseconds, Matroska's usual time scale.
constexpr AVRational kTimeBase{1, 1000};

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The sequence and picture parameter sets at the front of a key unit, with
// their start codes: the file's codec header is made from them.
QByteArray parameterSets(const QByteArray &unit)
{
    QByteArray sets;
    qsizetype at = unit.indexOf(QByteArrayView("\0\0\1", 3));
    while (at >= 0 && at + 3 < unit.size()) {
        const int type = unit[at + 3] & 0x1f;
        const qsizetype next = unit.indexOf(QByteArrayView("\0\0\1", 3), at + 3);
        qsizetype end = next < 0 ? unit.size() : next;
        while (end > at + 3 && unit[end - 1] == 0 && next >= 0)
            --end;   // the zero of a four-byte start code belongs to the next unit
        if (type == kNalSps || type == kNalPps)
            sets += QByteArray("\0\0\0\1", 4) + unit.mid(at + 3, end - at - 3);
        else if (type == kNalSlice || type == kNalIdrSlice)
            break;
        at = next;
    }
    return sets;
}

// The picture's size, as FFmpeg's H.264 parser reads it from the key
// unit's parameter sets and slice header (told that the unit is a whole
// picture, it reads it at once); empty when it cannot.
QSize pictureSize(const QByteArray &unit)
{
    AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(nullptr);
    QSize size;
    if (parser && context && unit.size() < INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) {
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        // The parser may read a little past the end.
        QByteArray padded = unit;
        padded.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
        uint8_t *out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, reinterpret_cast<const uint8_t *>(padded.constData()),
                         int(unit.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        size = QSize(parser->width, parser->height);
    }
    if (parser)
        av_parser_close(parser);
    avcodec_free_context(&context);
    return size.isValid() ? size : QSize();
}

} // namespace

Recorder::~Recorder()
{
    stop();
}

bool Recorder::start(const QString &path, const RecordingTags &tags)
{
    stop();
    mPath = path;
    mTags = tags;
    mError.clear();
    mBegun = false;
    mCreated = false;
    mUnits = 0;
    mLastUs = -1;
    const QByteArray name = QFile::encodeName(path);
    int code = avformat_alloc_output_context2(&mContext, nullptr, "matroska", name.constData());
    if (code < 0 || !mContext)
        return fail(QStringLiteral("no Matroska writer"), code);
    code = avio_open(&mContext->pb, name.constData(), AVIO_FLAG_WRITE);
    if (code < 0)
        return fail(QStringLiteral("cannot create the file"), code);
    mCreated = true;
    mPacket = av_packet_alloc();
    if (!mPacket)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    return true;
}

bool Recorder::begin(const AccessUnit &unit)
{
    const QByteArray sets = parameterSets(unit.bytes);
    const QSize size = pictureSize(unit.bytes);
    if (size.isEmpty())
        return fail(QStringLiteral("the key picture's size cannot be read"), 0);
    AVStream *stream = avformat_new_stream(mContext, nullptr);
    if (!stream)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    stream->time_base = kTimeBase;
    AVCodecParameters *parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_H264;
    parameters->width = size.width();
    parameters->height = size.height();
    parameters->extradata = static_cast<uint8_t *>(av_mallocz(size_t(sets.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    std::memcpy(parameters->extradata, sets.constData(), size_t(sets.size()));
    parameters->extradata_size = int(sets.size());
    writeTags(unit.arrivalUs);
    const int code = avformat_write_header(mContext, nullptr);
    if (code < 0)
        return fail(QStringLiteral("cannot write the file's header"), code);
    mBegun = true;
    return true;
}

void Recorder::writeTags(qint64 firstUs)
{
    // The wall clock as it stands when the first picture is written: it
    // arrived a moment ago.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    av_dict_set(&mContext->metadata, "creation_time",
                now.toString(Qt::ISODateWithMs).toUtf8().constData(), 0);
    if (!mTags.flightLog.isEmpty())
        av_dict_set(&mContext->metadata, kFlightLogTag, mTags.flightLog.toUtf8().constData(), 0);
    if (mTags.flightStartUs >= 0) {
        const qint64 ms = (firstUs - mTags.flightStartUs) / 1000;
        const QByteArray seconds = QByteArray::number(double(ms) / 1000, 'f', 3);
        av_dict_set(&mContext->metadata, kFlightStartTag, seconds.constData(), 0);
    }
}

bool Recorder::add(const AccessUnit &unit)
{
    const qint64 arrivalUs = unit.arrivalUs;
    if (!mContext)
        return false;
    if (!mBegun) {
        if (!unit.key || parameterSets(unit.bytes).isEmpty())
            return true;   // waiting for a picture that decodes on its own
        if (!begin(unit))
            return false;
        mFirstUs = arrivalUs;
    }
    // Strictly increasing times, even for units that arrived within the
    // same millisecond.
    qint64 us = arrivalUs - mFirstUs;
    if (mLastUs >= 0 && us / 1000 <= mLastUs / 1000)
        us = (mLastUs / 1000 + 1) * 1000;
    mPacket->data = reinterpret_cast<uint8_t *>(const_cast<char *>(unit.bytes.constData()));
    mPacket->size = int(unit.bytes.size());
    mPacket->pts = mPacket->dts = us / 1000;
    mPacket->stream_index = 0;
    av_packet_rescale_ts(mPacket, kTimeBase, mContext->streams[0]->time_base);
    mPacket->flags = unit.key ? AV_PKT_FLAG_KEY : 0;
    int code = av_write_frame(mContext, mPacket);
    mPacket->data = nullptr;
    mPacket->size = 0;
    // Closing the cluster puts the unit into the file now, not when the
    // cluster would fill.
    if (code >= 0)
        code = av_write_frame(mContext, nullptr);
    if (code >= 0) {
        avio_flush(mContext->pb);
        code = mContext->pb->error;
    }
    if (code < 0)
        return fail(QStringLiteral("cannot write to the file"), code);
    mLastUs = us;
    ++mUnits;
    return true;
}

bool Recorder::fail(const QString &what, int code)
{
    mError = code < 0 ? QStringLiteral("%1 (%2)").arg(what, avError(code)) : what;
    closeFile(false);
    return false;
}

bool Recorder::stop()
{
    if (!mContext)
        return true;
    const int code = closeFile(true);
    if (code < 0) {
        mError = QStringLiteral("the file's index cannot be written (%1)").arg(avError(code));
        return false;
    }
    return true;
}

int Recorder::closeFile(bool writeTrailer)
{
    int code = 0;
    if (mContext) {
        // The index and the file's length go at its end and into its
        // header: a failure here leaves a file that plays only as far as
        // a player can find its way without them.
        if (writeTrailer && mBegun)
            code = av_write_trailer(mContext);
        if (mContext->pb) {
            const int closed = avio_closep(&mContext->pb);
            if (code >= 0)
                code = closed;
        }
        avformat_free_context(mContext);
        mContext = nullptr;
        // A recording that never reached a key unit holds nothing to play.
        if (!mBegun && mCreated)
            QFile::remove(mPath);
    }
    av_packet_free(&mPacket);
    mBegun = false;
    return code;
}

} // namespace video
