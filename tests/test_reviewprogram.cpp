// A flight reviewed, from the air to the timeline: the built program on
// the test X server flies the built simulator with its video on through a
// short plan while the Video window records, then the review opens that
// flight. The simulator numbers its pictures in a band of cells and tells
// (--times) when each one left and when it answered "streamon", on the
// machine's monotonic clock; the commands file gives the moment that
// answer arrived on the flight's clock. So the picture the review shows
// at a command's time must carry the number of the picture that had
// arrived by then (±1 picture), in the program's own window on the screen
// and in a window of the test's own, whose plots, track and command list
// are read at the same moment.
//
// Runs only inside the private network namespace of scripts/test.sh, with
// its X server. Linux-only: processes are started and read as on Linux.

#include "VideoStream.h"
#include "XSession.h"

#include "flightlog/Commands.h"
#include "review/FlightReview.h"
#include "ui/review/ReviewWin.h"
#include "ui/telemetry/PlotStack.h"
#include "ui/telemetry/PlotView.h"
#include "ui/video/VideoView.h"
#include "video/NumberBand.h"
#include "video/codec/VideoFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <cmath>

using namespace xsession;
using namespace xsession::controls;

namespace {

constexpr int kPatience = 20000;   // ms a window, answer or stream may take
// A started program's first window: the sanitized build has now and then
// taken longer than kPatience to show it, with nothing reported and the
// machine idle (the failure then says where its threads wait).
constexpr int kStartPatience = 60000;
constexpr double kPictureMs = 1000.0 / 30;

QString artefact(const QString &name)
{
    QDir().mkpath(QStringLiteral(FLITBENCH_ARTEFACTS));
    return QDir(QStringLiteral(FLITBENCH_ARTEFACTS)).filePath(name);
}

// The simulator's moments (--times): "<what> @ <ms>".
double momentOf(const QString &output, const QString &what)
{
    const QRegularExpression line(QRegularExpression::escape(what) + QStringLiteral(" @ ([0-9.]+)"));
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : qQNaN();
}

// The pictures' departures, in the order of their numbers.
QList<double> pictureMoments(const QString &output)
{
    QList<double> moments;
    const QRegularExpression line(QStringLiteral("picture (\\d+) @ ([0-9.]+)"));
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toInt() == moments.size())
            moments << m.captured(2).toDouble();
    }
    return moments;
}

// Where the review window's picture is: its view is the black pane at the
// top left (the picture inside it at its own shape, in the middle), found
// along a column from the window's top and along a row through it.
QRect pictureIn(const QImage &screen, const QRect &window)
{
    const auto dark = [&](int x, int y) { return screen.rect().contains(x, y) && qGray(screen.pixel(x, y)) < 20; };
    // The windows' own grey, which no picture cell (white) or bar has.
    const auto light = [&](int x, int y) {
        if (!screen.rect().contains(x, y))
            return true;
        const QRgb c = screen.pixel(x, y);
        return std::abs(qRed(c) - qGreen(c)) <= 3 && std::abs(qGreen(c) - qBlue(c)) <= 3 && qGreen(c) >= 225
               && qGreen(c) <= 248;
    };
    const int x0 = window.left() + 15;
    int top = window.top() + 30;
    while (top < window.bottom() && !dark(x0, top))
        ++top;
    int bottom = top;
    while (bottom < window.bottom() && !light(x0, bottom + 1))
        ++bottom;
    int left = x0, right = x0;
    // Along the view's top row: the letterbox, or the black above the band's cells.
    while (dark(left - 1, top))
        --left;
    while (dark(right + 1, top))
        ++right;
    const QRect view(QPoint(left, top), QPoint(right, bottom));
    const QSize size = video::numberband::kPicture.scaled(view.size(), Qt::KeepAspectRatio);
    return QRect(view.left() + (view.width() - size.width()) / 2, view.top() + (view.height() - size.height()) / 2,
                 size.width(), size.height());
}

// What a started program was doing when its window never came: its own
// words, and each thread's state and where in the kernel it waits (Linux's
// /proc, which this X server test runs on anyway).
QString whyNoWindow(Child &child, const QString &title)
{
    screenshot().save(artefact(QStringLiteral("no-window.png")));
    QString why = QStringLiteral("no \"%1\" window; the program said: %2\n").arg(title, child.output());
    const QString proc = QStringLiteral("/proc/%1/task").arg(child.process().processId());
    for (const QString &task : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc + u'/' + task + QStringLiteral("/stat"));
        QFile wchan(proc + u'/' + task + QStringLiteral("/wchan"));
        if (stat.open(QIODevice::ReadOnly) && wchan.open(QIODevice::ReadOnly))
            why += QString::fromUtf8(stat.readAll().trimmed()).section(u' ', 1, 2) + u' '
                   + QString::fromUtf8(wchan.readAll()) + u'\n';
    }
    return why;
}

// Whether two picture numbers are within `slack` of each other, the band
// counting 0 to 1023 and over again.
bool near(int a, int b, int slack)
{
    const int d = std::abs(a - b) % 1024;
    return std::min(d, 1024 - d) <= slack;
}

} // namespace

class TestReviewProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (display().isEmpty())
            QSKIP(skipReason());
        for (const char *tool : {"xdotool", "xwininfo", "ffmpeg", "ffprobe"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 must be installed (scripts/install-deps.sh)").arg(tool)));
    }

    void recordedFlightReviewedOnOneClock()
    {
        QTemporaryDir home;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));

        Child sim;
        sim.process().start(QStringLiteral(FLITBENCH_SIM_BINARY),
                            {QStringLiteral("--time-scale"), QStringLiteral("0.5"), QStringLiteral("--times")});
        QVERIFY(sim.process().waitForStarted(kPatience));
        QVERIFY(sim.waitForOutput(QStringLiteral("listening")));
        auto program = std::make_unique<Child>();
        program->process().setProcessEnvironment(env);
        program->process().setProcessChannelMode(QProcess::MergedChannels);
        program->process().start(QStringLiteral(FLITBENCH_BINARY), {});
        QVERIFY(program->process().waitForStarted(kPatience));

        // ---- the flight -------------------------------------------------
        Window controller, recplay;
        if (!QTest::qWaitFor([&] { return (controller = findWindow(QStringLiteral("Flitbench"))).found; }, kStartPatience))
            QFAIL(qPrintable(whyNoWindow(*program, QStringLiteral("Flitbench"))));
        QTRY_VERIFY_WITH_TIMEOUT((recplay = findWindow(QStringLiteral("Record & Play"))).found, kPatience);
        const QPoint at = controller.geometry.topLeft();
        QString why;
        QVERIFY2(connectToSimulator(controller, sim, &why), qPrintable(why));
        const Window video = openVideoWindow(controller, recplay, 640, 1000);
        QVERIFY(video.found);
        QVERIFY(clickAt(at + kStreamOn.center()));
        QVERIFY2(sim.waitForOutput(QStringLiteral("streamon -> ok")), qPrintable(sim.output()));
        QVERIFY(sim.waitForOutput(QStringLiteral("picture 30 @")));
        // R: recording, from the next key picture on.
        QVERIFY(clickAt(video.geometry.center()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("r")}));
        // The plan, typed as a teacher would, each command once the last
        // is done.
        for (const QString &command : {QStringLiteral("takeoff"), QStringLiteral("forward 50"),
                                       QStringLiteral("cw 90"), QStringLiteral("land")}) {
            QVERIFY(clickAt(at + kCommandField.center()));
            QVERIFY(replaceFocusedText(command));
            QVERIFY(clickAt(at + kSend.center()));
            QVERIFY2(sim.waitForOutput(command + QStringLiteral(" -> ok")), qPrintable(sim.output()));
        }
        QVERIFY(clickAt(video.geometry.center()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("r")}));
        const QDir videos(home.filePath(QStringLiteral("Videos/Flitbench")));
        QTRY_COMPARE_WITH_TIMEOUT(videos.entryList({QStringLiteral("Video *.mkv")}).size(), 1, kPatience);
        QTest::qWait(500);
        QVERIFY(clickAt(at + kDisconnect.center()));
        QTest::qWait(1000);
        screenshot().save(artefact(QStringLiteral("review-flight.png")));
        // File > Quit (the menu's last item): a clean end, nothing left
        // to offer back at the next start.
        const QRect bar(recplay.geometry.left(), recplay.geometry.top(), recplay.geometry.width(), 24);
        const QList<int> titles = textRuns(screenshot(), bar.center().y(), bar.left() + 2, bar.right() - 2);
        QVERIFY(!titles.isEmpty());
        QVERIFY(clickAt(QPoint(titles.first(), bar.center().y())));
        QTest::qWait(500);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")}));
        QVERIFY2(program->process().waitForFinished(kPatience), qPrintable(program->output()));
        program.reset();

        // ---- what the flight left ---------------------------------------
        const QDir logs(home.filePath(QStringLiteral("Documents/FlightLogs")));
        const QStringList logNames = logs.entryList({QStringLiteral("Flight *.csv")}, QDir::Files, QDir::Name);
        QCOMPARE(logNames.size(), 2);   // the log and its commands
        const QString logPath = logs.filePath(logNames.first().contains(QStringLiteral("commands"))
                                                  ? logNames.last()
                                                  : logNames.first());
        const QString videoPath = videos.filePath(videos.entryList({QStringLiteral("Video *.mkv")}).first());
        video::FileInfo tags;
        QVERIFY(video::VideoFile::readTags(videoPath, &tags));
        QCOMPARE(tags.flightLog, QFileInfo(logPath).fileName());
        QList<flightlog::CommandRecord> commands;
        QString reason;
        QVERIFY2(flightlog::readCommandsFile(flightlog::commandsPathFor(logPath), &commands, &reason),
                 qPrintable(reason));
        const auto row = [&](const QString &command) {
            for (qsizetype i = 0; i < commands.size(); ++i)
                if (commands[i].command == command)
                    return i;
            return qsizetype(-1);
        };
        QVERIFY(row(QStringLiteral("streamon")) >= 0 && row(QStringLiteral("forward 50")) >= 0);
        const flightlog::CommandRecord streamon = commands[row(QStringLiteral("streamon"))];
        QCOMPARE(streamon.answer, QStringLiteral("ok"));
        QVERIFY(tags.flightStartS > streamon.answerS);

        // The flight's clock on the machine's: the simulator's "ok" to
        // streamon left a moment before the program stamped its arrival.
        const double offsetMs = momentOf(sim.output(), QStringLiteral("streamon -> ok")) - streamon.answerS * 1000;
        const QList<double> sent = pictureMoments(sim.output());
        QVERIFY(sent.size() > 100);
        // The picture that had arrived by a flight time.
        const auto expectedAt = [&](double t) {
            const double ms = t * 1000 + offsetMs;
            const qsizetype after = std::upper_bound(sent.begin(), sent.end(), ms) - sent.begin();
            return int((after - 1) % 1024);
        };
        // The chosen moment: "forward 50" leaves, in the middle of the recording.
        const qsizetype forward = row(QStringLiteral("forward 50"));
        const double chosen = commands[forward].sentS;

        // ---- the review, in a window of the test's own --------------------
        ReviewWin review({logs.path(), videos.path()});
        review.resize(1280, 900);
        review.show();
        QSignalSpy loaded(&review, &ReviewWin::reviewLoaded);
        review.openFlight(logPath);
        QVERIFY(loaded.wait(kPatience) && loaded.first().first().toBool());
        QVERIFY2(review.notes().isEmpty(), qPrintable(review.notes()));
        QSignalSpy shown(&review, &ReviewWin::pictureShown);
        review.setCursorTime(chosen);
        QTRY_VERIFY_WITH_TIMEOUT(review.shownPicture().picture == review.wantedPicture().picture
                                     && review.shownPicture().picture >= 0 && !review.videoView()->picture().isNull(),
                                 kPatience);
        const QImage picture = review.videoView()->picture();
        const std::optional<int> number = videostream::pictureNumber(picture, picture.rect());
        QVERIFY2(number, "no number in the picture");
        QVERIFY2(near(*number, expectedAt(chosen), 1),
                 qPrintable(QStringLiteral("at %1 s picture %2, expected %3").arg(chosen).arg(*number).arg(expectedAt(chosen))));
        // The plots' line, the drone's place and the command in force, at
        // the same moment.
        for (PlotView *plot : review.plots()->plots()) {
            QVERIFY(plot->crosshairShown());
            const double perPixel = (plot->timeAxis()->max() - plot->timeAxis()->min()) / plot->chart()->plotArea().width();
            QVERIFY(std::abs(plot->timeAt(plot->crosshairX()) - chosen) <= 1.5 * perPixel);
        }
        const std::optional<plan::Pose> place = review::poseAt(*review.flight(), chosen);
        QVERIFY(place && review.scene().marker);
        QCOMPARE(review.scene().marker->x, place->x);
        QCOMPARE(review.markedCommandRow(), int(forward));

        // ---- the review in the program's own window, on the screen --------
        Child reviewer;
        reviewer.process().setProcessEnvironment(env);
        reviewer.process().setProcessChannelMode(QProcess::MergedChannels);
        reviewer.process().start(QStringLiteral(FLITBENCH_BINARY), {QStringLiteral("--review"), logPath});
        QVERIFY(reviewer.process().waitForStarted(kPatience));
        Window window, reviewerController;
        if (!QTest::qWaitFor([&] { return (window = findWindow(QStringLiteral("Flight Review"))).found; }, kStartPatience))
            QFAIL(qPrintable(whyNoWindow(reviewer, QStringLiteral("Flight Review"))));
        QTRY_VERIFY_WITH_TIMEOUT((reviewerController = findWindow(QStringLiteral("Flitbench"))).found, kPatience);
        // Its controller and Record & Play window out of the way, below the
        // screen: the controller still aims at the drone's default address,
        // and no click may ever land there.
        Window reviewerRecPlay;
        QTRY_VERIFY_WITH_TIMEOUT((reviewerRecPlay = findWindow(QStringLiteral("Record & Play"))).found, kPatience);
        reviewerController = placeWindow(QStringLiteral("Flitbench"),
                                         QRect(QPoint(0, 1100), reviewerController.geometry.size()));
        reviewerRecPlay = placeWindow(QStringLiteral("Record & Play"),
                                      QRect(QPoint(0, 1800), reviewerRecPlay.geometry.size()));
        QVERIFY(reviewerController.found && reviewerRecPlay.found);
        window = placeWindow(QStringLiteral("Flight Review"), QRect(0, 0, 1280, 1000));
        QVERIFY(window.found);
        QTest::qWait(1500);
        // Page Down from the start: one command at a time (answers to no
        // command are none), to "forward 50". The keys go to the review,
        // focused by a click on its title.
        const QPoint title = window.geometry.topLeft() + QPoint(700, 12);
        QVERIFY(!reviewerController.geometry.contains(title) && !reviewerRecPlay.geometry.contains(title));
        QVERIFY(clickAt(title));
        for (qsizetype i = 0; i <= forward; ++i)
            if (!commands[i].unmatched)
                QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Next")}));
        // The picture in the left pane, its number read off the screen.
        std::optional<int> onScreen;
        QImage screen;
        QDeadlineTimer deadline(kPatience);
        do {
            QTest::qWait(200);
            screen = screenshot();
            onScreen = videostream::pictureNumber(screen, pictureIn(screen, window.geometry));
        } while ((!onScreen || !near(*onScreen, expectedAt(chosen), 1)) && !deadline.hasExpired());
        QVERIFY(screen.save(artefact(QStringLiteral("review-window.png"))));
        qInfo("screenshot kept: %s", qPrintable(artefact(QStringLiteral("review-window.png"))));
        QVERIFY2(onScreen && near(*onScreen, expectedAt(chosen), 1),
                 qPrintable(QStringLiteral("on screen %1, expected %2").arg(onScreen.value_or(-1)).arg(expectedAt(chosen))));
    }

};

QTEST_MAIN(TestReviewProgram)
#include "test_reviewprogram.moc"
