// The flight review's clock and timeline without a window: a recording is
// placed on its flight's clock by its tags, files from before the tags and
// the commands file open with what they have, a pause in a stream stays a
// gap, the picture at a time is the one decoded by seeking, and the
// subtitles say what the flight did each second.

#include "ReviewFlight.h"
#include "VideoStream.h"

#include "review/FlightReview.h"
#include "video/codec/VideoFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

constexpr double kPicture = 1.0 / 30;

std::shared_ptr<review::Flight> loaded(const QString &path, const QTemporaryDir &dir)
{
    QString reason;
    auto flight = review::load(path, {dir.path(), dir.filePath(QStringLiteral("Videos"))}, &reason);
    if (!flight)
        qWarning("not loaded: %s", qPrintable(reason));
    return flight;
}

} // namespace

class TestReview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(videostream::toolsFound(), "ffmpeg and ffprobe must be installed (scripts/install-deps.sh)");
    }

    // The clock: the recording's tag places its first picture 12.3 s into
    // the flight, found in the videos folder by the log's name.
    void recordingPlacedByItsTag()
    {
        QTemporaryDir dir;
        reviewflight::Shape shape;
        shape.folder = dir.path();
        shape.videoFolder = dir.filePath(QStringLiteral("Videos"));
        shape.videoStartS = 12.3;
        const reviewflight::Made made = reviewflight::make(shape);
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        const auto flight = loaded(made.logPath, dir);
        QVERIFY(flight);
        QCOMPARE(flight->recordings.size(), 1);
        const review::Recording &r = flight->recordings.first();
        QCOMPARE(r.placement, review::Placement::Tag);
        QVERIFY2(std::abs(r.startS - 12.3) <= kPicture, qPrintable(QString::number(r.startS)));
        QCOMPARE(r.timesS.size(), qsizetype(shape.pictures));
        // Before it no picture; at it the first; a second later the 31st.
        QCOMPARE(review::pictureAt(*flight, 12.2).recording, -1);
        QCOMPARE(review::pictureAt(*flight, 12.3 + kPicture / 2).picture, qsizetype(0));
        QVERIFY(std::abs(review::pictureAt(*flight, 13.3 + kPicture / 2).picture - 30) <= 1);
        QVERIFY(flight->notes.isEmpty());
        QVERIFY(!flight->commands.isEmpty());
        QVERIFY(!flight->track.isEmpty());
    }

    // Files from before: a log without its commands file, a recording
    // without tags opened by itself, and one found by its name's time.
    void olderFilesOpenWithWhatTheyHave()
    {
        QTemporaryDir dir;
        reviewflight::Shape shape;
        shape.folder = dir.path();
        shape.commands = false;
        shape.tags = false;
        shape.videoStartS = 4;
        const reviewflight::Made made = reviewflight::make(shape);
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));

        const auto fromLog = loaded(made.logPath, dir);
        QVERIFY(fromLog);
        QVERIFY(fromLog->hasStates());
        QVERIFY(fromLog->commands.isEmpty());
        QVERIFY(fromLog->notes.join(u' ').contains(QStringLiteral("No commands were kept")));
        // Placed by the times in the names, to the second, and said.
        QCOMPARE(fromLog->recordings.size(), 1);
        QCOMPARE(fromLog->recordings.first().placement, review::Placement::FileName);
        QCOMPARE(fromLog->recordings.first().startS, 4.0);
        QVERIFY(fromLog->notes.join(u' ').contains(QStringLiteral("placed by the time in its name")));

        const auto fromVideo = loaded(made.videoPath, dir);
        QVERIFY(fromVideo);
        QVERIFY(!fromVideo->hasStates());
        QCOMPARE(fromVideo->recordings.size(), 1);
        QCOMPARE(fromVideo->recordings.first().startS, 0.0);
        QVERIFY(fromVideo->notes.join(u' ').contains(QStringLiteral("does not say which flight")));
        QCOMPARE(review::pictureAt(*fromVideo, 1.0 + kPicture / 2).picture, qsizetype(30));
    }

    // A pause in the stream: the stamps jump, and the gap stays a gap.
    void pausedStreamKeepsItsGap()
    {
        QTemporaryDir dir;
        reviewflight::Shape shape;
        shape.folder = dir.path();
        shape.videoStartS = 2;
        shape.pauseAfter = 44;
        shape.pauseS = 3;
        shape.stateGaps = {{9, 12}};
        const reviewflight::Made made = reviewflight::make(shape);
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        const auto flight = loaded(made.logPath, dir);
        QVERIFY(flight);
        const review::Recording &r = flight->recordings.first();
        QCOMPARE(r.gaps.size(), 1);
        const double pauseFrom = 2 + 44.0 / 30;
        QVERIFY(std::abs(r.gaps.first().from - pauseFrom) < 0.002);
        QVERIFY(std::abs(r.gaps.first().to - (pauseFrom + kPicture + 3)) < 0.002);
        QCOMPARE(review::pictureAt(*flight, pauseFrom + 1.5).recording, -1);
        QCOMPARE(review::pictureAt(*flight, pauseFrom + kPicture + 3 + kPicture / 2).picture, qsizetype(45));
        // The timeline's video band: before the recording, the pause, after it.
        const QList<flightlog::TimeRange> video = flight->videoGaps();
        QCOMPARE(video.size(), 3);
        QCOMPARE(video[0].from, 0.0);
        QVERIFY(std::abs(video[1].from - pauseFrom) < 0.002);
        QCOMPARE(video[2].to, flight->endS());
        // The states' gap, and the log's end before the flight's.
        const QList<flightlog::TimeRange> states = flight->stateGaps();
        QVERIFY(std::any_of(states.begin(), states.end(),
                            [](const flightlog::TimeRange &g) { return g.from < 9.01 && g.to > 11.99; }));
    }

    // Seeking to the key picture before and decoding forward gives the
    // very picture that decoding every one from the start does.
    void seekingDecodesThePictureAskedFor()
    {
        QTemporaryDir dir;
        reviewflight::Shape shape;
        shape.folder = dir.path();
        const reviewflight::Made made = reviewflight::make(shape);
        QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
        video::VideoFile stepped, sought;
        QString reason;
        QVERIFY2(stepped.open(made.videoPath, &reason), qPrintable(reason));
        QVERIFY(sought.open(made.videoPath, &reason));
        QCOMPARE(sought.info().keys, (QList<qsizetype>{0, 30, 60}));
        QImage byStepping;
        for (int i = 0; i <= 75; ++i)
            byStepping = stepped.picture(i);
        const qint64 seeksBefore = sought.seeks();
        const QImage bySeeking = sought.picture(75);
        QVERIFY(!bySeeking.isNull());
        QCOMPARE(bySeeking, byStepping);
        QCOMPARE(sought.seeks(), seeksBefore + 1);
        QVERIFY(sought.decodedPictures() <= 16 + 1);   // from picture 60 on
        // Forward within a stretch decodes on; back seeks again.
        const qint64 decoded = sought.decodedPictures();
        QVERIFY(!sought.picture(78).isNull());
        QCOMPARE(sought.decodedPictures(), decoded + 3);
        QCOMPARE(sought.picture(12).size(), QSize(960, 720));
        QCOMPARE(sought.picture(12, QSize(480, 480)).size(), QSize(480, 360));
    }

    void commandsAndPlaces()
    {
        QTemporaryDir dir;
        reviewflight::Shape shape;
        shape.folder = dir.path();
        shape.video = false;
        const reviewflight::Made made = reviewflight::make(shape);
        const auto flight = loaded(made.logPath, dir);
        QVERIFY(flight);
        QCOMPARE(flight->commands.size(), made.commands.size());
        // The command in force, and the way back and on from it.
        QCOMPARE(review::commandAt(*flight, 0.4), qsizetype(-1));
        QCOMPARE(flight->commands[review::commandAt(*flight, 7)].command, QStringLiteral("forward 50"));
        QCOMPARE(review::nextCommandTime(*flight, 7), 10.0);
        QCOMPARE(review::previousCommandTime(*flight, 7), 6.0);
        QCOMPARE(review::previousCommandTime(*flight, 6), 1.0);
        // "cw 90" at 10 s went unanswered.
        const flightlog::CommandRecord &cw = flight->commands[review::commandAt(*flight, 10)];
        QCOMPARE(cw.command, QStringLiteral("cw 90"));
        QVERIFY(cw.noAnswer);
        // Over the pad the measured place, else where the commands lead.
        bool measured = false;
        const std::optional<plan::Pose> at = review::poseAt(*flight, 10.05, &measured);
        QVERIFY(at && measured);
        QCOMPARE(at->x, 10.0);
        QCOMPARE(at->z, 100.0);

        // Without pads: nowhere before the first command, then where the
        // commands sent so far lead by the plan's rules.
        QTemporaryDir noPads;
        shape.folder = noPads.path();
        shape.missionPad = false;
        const auto unmeasured = loaded(reviewflight::make(shape).logPath, noPads);
        QVERIFY(unmeasured && unmeasured->track.isEmpty());
        QVERIFY(!review::poseAt(*unmeasured, 0.2));
        const std::optional<plan::Pose> led = review::poseAt(*unmeasured, 9.9, &measured);
        QVERIFY(led && !measured);
        QCOMPARE(led->x, 50.0);   // "forward 50" at 6 s, done by 9.9 s
        QVERIFY(led->z > 0);
    }

    void subtitlesEverySecond()
    {
        QTemporaryDir dir;
        reviewflight::Shape shape;
        shape.folder = dir.path();
        shape.videoStartS = 6;
        const reviewflight::Made made = reviewflight::make(shape);
        const auto flight = loaded(made.logPath, dir);
        QVERIFY(flight);
        const QString text = QString::fromUtf8(review::subtitles(*flight, flight->recordings.first()));
        // 90 pictures: three seconds, three cues.
        QVERIFY(text.startsWith(QStringLiteral("1\r\n00:00:00,000 --> 00:00:01,000\r\nheight 100 cm   speed ")));
        QVERIFY(text.contains(QStringLiteral("3\r\n00:00:02,000 --> 00:00:03,000\r\n")));
        QVERIFY(!text.contains(QStringLiteral("\r\n4\r\n")));
        QVERIFY(text.contains(QStringLiteral("battery 100 %\r\nlast command: forward 50\r\n")));
        QCOMPARE(review::subtitlesPathFor(made.videoPath), made.videoPath.chopped(4) + QStringLiteral(".srt"));
    }
};

QTEST_GUILESS_MAIN(TestReview)
#include "test_review.moc"
