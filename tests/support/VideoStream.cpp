/*
 * Makes and inspects test video with the ffmpeg and ffprobe command-line tools. stream encodes
 * ffmpeg's test pattern to raw H.264, cuts it into access units and caches the result for the rest
 * of the process. probe and packetTimes read a file's stream description and its packet times.
 * pictureNumber reads the number band drawn into a picture. Each tool run blocks for up to 60 s.
 */
#include "VideoStream.h"

#include "video/AnnexB.h"
#include "video/NumberBand.h"

#include <QImage>
#include <QRect>

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace videostream {

std::optional<int> pictureNumber(const QImage &image, const QRect &picture)
{
    namespace band = video::numberband;
    const int y = picture.top() + band::bandY(picture.height());
    // Each bit's cell is sampled at one pixel on the band's row: a gray level above 128 counts as
    // lit, and a point outside the image counts as dark.
    return band::read([&](int bit, bool complement) {
        const QPoint at(picture.left() + band::cellX(bit, complement, picture.width()), y);
        return image.rect().contains(at) && qGray(image.pixel(at)) > 128;
    });
}

bool toolsFound()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

const Made &stream(int frames, int keyInterval)
{
    // Results are keyed by (frames, keyInterval). A failed run is cached too, so later calls with
    // the same values return the same error without running ffmpeg again.
    static QMap<QPair<int, int>, Made> made;
    const auto key = qMakePair(frames, keyInterval);
    if (made.contains(key))
        return made[key];
    Made &m = made[key];
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                  "testsrc2=size=960x720:rate=30", "-frames:v", QString::number(frames), "-c:v", "libx264",
                  "-preset", "ultrafast", "-tune", "zerolatency", "-g", QString::number(keyInterval),
                  "-pix_fmt", "yuv420p", "-f", "h264", "pipe:1"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        m.error = QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError());
        return m;
    }
    m.bytes = ffmpeg.readAllStandardOutput();
    video::AccessUnitSplitter splitter;
    m.units = splitter.feed(m.bytes);
    // The units from finish are appended after those from the single feed call.
    m.units << splitter.finish();
    return m;
}

Probe probe(const QString &path)
{
    Probe p;
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                   "stream=codec_name,width,height,nb_read_frames:format=duration", "-of",
                   "default=noprint_wrappers=1", path});
    if (!ffprobe.waitForFinished(60000)) {
        p.output = QStringLiteral("ffprobe did not finish");
        return p;
    }
    // Standard error is appended so that a failure's message also ends up in output; only lines
    // with "=" after at least one character become values.
    p.output = QString::fromUtf8(ffprobe.readAllStandardOutput() + ffprobe.readAllStandardError());
    QMap<QString, QString> values;
    for (const QString &line : p.output.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    p.codec = values.value(QStringLiteral("codec_name"));
    p.width = values.value(QStringLiteral("width")).toInt();
    p.height = values.value(QStringLiteral("height")).toInt();
    bool ok = false;
    // A missing or non-numeric count leaves frames at -1, and the duration is handled the same
    // way.
    p.frames = values.value(QStringLiteral("nb_read_frames")).toLongLong(&ok);
    if (!ok)
        p.frames = -1;
    p.durationS = values.value(QStringLiteral("duration")).toDouble(&ok);
    if (!ok)
        p.durationS = -1;
    // read needs both a clean exit and a codec name, since some values may parse even when ffprobe
    // reported errors.
    p.read = ffprobe.exitCode() == 0 && !p.codec.isEmpty();
    return p;
}

QList<double> packetTimes(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "packet=pts_time", "-of", "csv=p=0", path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return {};
    QList<double> times;
    // Blank lines, including the one after the last newline, are skipped.
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            times << line.trimmed().toDouble();
    return times;
}

} // namespace videostream
