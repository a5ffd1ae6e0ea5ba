// The Flight Review window on the offscreen platform: a flight opens in
// the background; the cursor brings the picture of its time, the plots'
// line, the drone's place and the command in force together; the
// timeline, the keys, a command, a plot and a point of the track move it;
// gaps show; the subtitles and the picture are exported.

#include "ReviewFlight.h"
#include "VideoStream.h"

#include "review/FlightReview.h"
#include "ui/FileTypes.h"
#include "ui/review/ReviewWin.h"
#include "ui/review/TimelineBar.h"
#include "ui/telemetry/PlotStack.h"
#include "ui/telemetry/PlotView.h"
#include "ui/video/VideoView.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QValueAxis>

#include <cmath>

namespace {

constexpr int kPatienceMs = 10000;

struct Opened {
    QTemporaryDir dir;
    reviewflight::Made made;
    std::unique_ptr<ReviewWin> win;

    explicit Opened(reviewflight::Shape shape)
    {
        shape.folder = dir.path();
        made = reviewflight::make(shape);
        win = std::make_unique<ReviewWin>(review::Folders{dir.path(), dir.path()});
        win->show();
        QSignalSpy loaded(win.get(), &ReviewWin::reviewLoaded);
        win->openFlight(made.logPath);
        if (!loaded.wait(kPatienceMs) || !loaded.first().first().toBool())
            qWarning("not loaded: %s", qPrintable(win->message()));
    }
};

reviewflight::Shape standard()
{
    reviewflight::Shape shape;
    shape.videoStartS = 2;
    shape.pauseAfter = 89;   // no pause within the 90 pictures
    shape.stateGaps = {{15, 17}};
    return shape;
}

// Waits until the picture of the cursor's time is on screen.
bool pictureAtCursor(ReviewWin &win)
{
    const review::PictureAt wanted = review::pictureAt(*win.flight(), win.cursorTime());
    QDeadlineTimer deadline(kPatienceMs);
    while (!deadline.hasExpired()) {
        const review::PictureAt shown = win.shownPicture();
        if (shown.recording == wanted.recording && shown.picture == wanted.picture
            && !win.videoView()->picture().isNull())
            return true;
        QTest::qWait(5);
    }
    return false;
}

} // namespace

class TestReviewWin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(videostream::toolsFound(), "ffmpeg and ffprobe must be installed (scripts/install-deps.sh)");
    }

    // One time for every part.
    void cursorTiesThePartsTogether()
    {
        Opened o(standard());
        ReviewWin &w = *o.win;
        QVERIFY(w.flight());
        QVERIFY2(w.notes().isEmpty(), qPrintable(w.notes()));
        w.setCursorTime(3.0);
        QVERIFY(pictureAtCursor(w));
        QCOMPARE(w.shownPicture().picture, qsizetype(30));
        // Every plot's line stands at the same place, at 3 s.
        for (PlotView *plot : w.plots()->plots()) {
            QVERIFY(plot->crosshairShown());
            QVERIFY(std::abs(plot->timeAt(plot->crosshairX()) - 3.0) < 2 * (plot->timeAxis()->max() / plot->width()));
        }
        // The drone measured over its pad at 3 s, and "takeoff" in force.
        QVERIFY(w.scene().marker);
        QCOMPARE(w.scene().marker->x, 3.0);
        QCOMPARE(w.markedCommandRow(), 1);
        QCOMPARE(w.commandList()->topLevelItem(1)->text(1), QStringLiteral("takeoff"));
        QVERIFY(w.timeline()->xOf(3.0) > w.timeline()->xOf(2.9));
    }

    void movingTheCursor()
    {
        Opened o(standard());
        ReviewWin &w = *o.win;
        // The timeline: pressed at 10 s.
        TimelineBar *bar = w.timeline();
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->xOf(10), bar->videoBand().center().y()));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->xOf(10), bar->videoBand().center().y()));
        QVERIFY(std::abs(w.cursorTime() - 10) < 1.5 * o.win->flight()->endS() / bar->width());
        // A command: "back 50" at 14 s.
        QTreeWidget *list = w.commandList();
        const int row = o.made.commands.indexOf(QStringLiteral("back 50"));
        QTreeWidgetItem *item = list->topLevelItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QCOMPARE(w.cursorTime(), 14.0);
        QCOMPARE(w.markedCommandRow(), row);
        // A plot, at its middle.
        PlotView *plot = w.plots()->plots().first();
        const QPoint middle(int(plot->chart()->plotArea().center().x()), int(plot->chart()->plotArea().center().y()));
        const double there = plot->timeAt(middle.x());
        QTest::mouseClick(plot->viewport(), Qt::LeftButton, {}, middle);
        QCOMPARE(w.cursorTime(), there);
        // A point of the track: where it first reached 10 cm forward, from above.
        const QList<review::TrackPoint> &track = w.flight()->track;
        const auto point = std::find_if(track.begin(), track.end(),
                                        [](const review::TrackPoint &p) { return p.point.x == 10; });
        QVERIFY(point != track.end());
        // Zoomed in on it: its neighbours, a centimetre away, are pixels away.
        w.topView()->setViewState({QPointF(10, 0), 10});
        QTest::mouseClick(w.topView(), Qt::LeftButton, {}, w.topView()->pixelOf(point->point).toPoint());
        QCOMPARE(w.cursorTime(), point->t);

        // The keys: a picture on, a command on, back, and play.
        w.setCursorTime(2.5);
        const double picture = review::nextPictureTime(*w.flight(), 2.5);
        QTest::keyClick(&w, Qt::Key_Right);
        QCOMPARE(w.cursorTime(), picture);
        QTest::keyClick(&w, Qt::Key_Left);
        QCOMPARE(w.cursorTime(), review::previousPictureTime(*w.flight(), picture));
        QTest::keyClick(&w, Qt::Key_PageDown);
        QCOMPARE(w.cursorTime(), 6.0);
        QTest::keyClick(&w, Qt::Key_PageUp);
        QCOMPARE(w.cursorTime(), 1.0);
        w.setSpeed(10);
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("speed"))->currentText(), QStringLiteral("10x"));
        QTest::keyClick(&w, Qt::Key_Space);
        QVERIFY(w.isPlaying());
        QTRY_VERIFY(w.cursorTime() > 3.0);
        QTest::keyClick(&w, Qt::Key_Space);
        QVERIFY(!w.isPlaying());
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("play"))->text(), QStringLiteral("Play"));
    }

    // The stream's pause, the states' gap and the log's end show as gaps.
    void gapsShowAsGaps()
    {
        reviewflight::Shape shape = standard();
        shape.pauseAfter = 44;
        shape.pauseS = 3;
        Opened o(shape);
        ReviewWin &w = *o.win;
        w.setCursorTime(2 + 44.0 / 30 + 1.5);
        QVERIFY(w.videoView()->picture().isNull());
        QVERIFY(w.videoView()->message().startsWith(QStringLiteral("No video at")));
        w.setCursorTime(2 + 46.0 / 30 + 3);
        QVERIFY(pictureAtCursor(w));
        for (PlotView *plot : w.plots()->plots())
            QCOMPARE(plot->gapsShown(), 1);
        // The timeline's bands are hatched there: not the band's colour.
        const QImage bar = w.timeline()->grab().toImage();
        const QRect states = w.timeline()->stateBand();
        const QRgb solid = bar.pixel(w.timeline()->xOf(5), states.center().y());
        int other = 0;
        for (int x = w.timeline()->xOf(15.3); x < w.timeline()->xOf(16.7); ++x)
            other += bar.pixel(x, states.center().y()) != solid;
        QVERIFY(other > 0);
    }

    void exports()
    {
        Opened o(standard());
        ReviewWin &w = *o.win;
        QVERIFY(w.ExportSubtitles_Action());
        const QString srt = review::subtitlesPathFor(o.made.videoPath);
        QVERIFY2(QFileInfo(srt).size() > 100, qPrintable(w.message()));
        QVERIFY(w.message().contains(QStringLiteral("Subtitles written")));
        const QString png = o.dir.filePath(QStringLiteral("review.png"));
        dialogs::setSaveDialog([&](QWidget *, const FileType &, const QString &) { return png; });
        w.setCursorTime(3);
        QVERIFY(pictureAtCursor(w));
        QVERIFY(w.ExportPicture_Action());
        dialogs::setSaveDialog({});
        QImage saved(png);
        QCOMPARE(saved.size(), w.grab().size());
        // Open... a recording: its flight, found by its tag.
        dialogs::setOpenDialog([&](QWidget *, const FileType &, const QString &) { return o.made.videoPath; });
        QSignalSpy loaded(&w, &ReviewWin::reviewLoaded);
        QVERIFY(w.Open_Action());
        dialogs::setOpenDialog({});
        QVERIFY(loaded.wait(kPatienceMs));
        QCOMPARE(w.flight()->logPath, o.made.logPath);
    }
};

QTEST_MAIN(TestReviewWin)
#include "test_reviewwin.moc"
