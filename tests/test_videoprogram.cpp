// The Video window in the whole program, as a user meets it: the built
// program on the test X server with a player beside it, the built drone
// simulator's stream, the window opened from the Window menu. Stream on
// then shows a picture in the window and starts no player; P and R leave a
// snapshot and a recording in the private home's folders; streamoff frees
// the port.
//
// Runs only inside the private network namespace of scripts/test.sh, with
// its X server. Linux-only: processes are inspected through /proc.

#include "Proc.h"
#include "VideoStream.h"
#include "XSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace xsession;
using namespace xsession::controls;

namespace {

constexpr int kPatience = 20000;   // ms a window, answer or stream may take

QStringList childNames(qint64 parent)
{
    QStringList names;
    for (qint64 pid : proc::children(parent))
        if (const std::optional<proc::Stat> s = proc::stat(pid); s && s->state != 'Z')
            names << QString::fromUtf8(s->name);
    return names;
}

// How many distinct colours a part of the screen holds (sampled).
int colours(const QImage &screen, const QRect &area)
{
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3)
            seen.insert(screen.pixel(x, y));
    return int(seen.size());
}

QString artefact(const QString &name)
{
    QDir().mkpath(QStringLiteral(FLITBENCH_ARTEFACTS));
    return QDir(QStringLiteral(FLITBENCH_ARTEFACTS)).filePath(name);
}

} // namespace

class TestVideoProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (display().isEmpty())
            QSKIP(skipReason());
        for (const char *tool : {"xdotool", "xwininfo", "ffmpeg", "ffplay", "ffprobe"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 must be installed (scripts/install-deps.sh)").arg(tool)));
    }

    void streamOnShowsThePictureInTheVideoWindow()
    {
        // A copy of the program with a real player beside it, so that a
        // player would start if the window did not take the stream.
        QTemporaryDir folder;
        const QString binary = folder.filePath(QStringLiteral("Flitbench"));
        QVERIFY(QFile::copy(QStringLiteral(FLITBENCH_BINARY), binary));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ffmpeg")));
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffplay")),
                            folder.filePath(QStringLiteral("ffmpeg/ffplay"))));
        QTemporaryDir home;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));

        Child sim;
        sim.process().start(QStringLiteral(FLITBENCH_SIM_BINARY), {QStringLiteral("--time-scale"), QStringLiteral("0.2")});
        QVERIFY(sim.process().waitForStarted(kPatience));
        QVERIFY(sim.waitForOutput(QStringLiteral("listening")));
        Child program;
        program.process().setProcessEnvironment(env);
        program.process().setProcessChannelMode(QProcess::MergedChannels);
        program.process().start(binary, {});
        QVERIFY(program.process().waitForStarted(kPatience));

        Window controller, recplay;
        QTRY_VERIFY_WITH_TIMEOUT((controller = findWindow(QStringLiteral("Flitbench"))).found, kPatience);
        QTRY_VERIFY_WITH_TIMEOUT((recplay = findWindow(QStringLiteral("Record & Play"))).found, kPatience);
        const QPoint at = controller.geometry.topLeft();
        QString why;
        QVERIFY2(connectToSimulator(controller, sim, &why), qPrintable(why));
        const Window video = openVideoWindow(controller, recplay, 800, 1020);
        QVERIFY(video.found);
        QVERIFY(clickAt(at + kStreamOn.center()));
        if (!sim.waitForOutput(QStringLiteral("streamon -> ok"))) {
            // Where everything was: the windows, the program's own words.
            const auto where = [](const QString &title) {
                const Window w = findWindow(title);
                const QRect g = w.geometry;
                return w.found ? QStringLiteral("%1 at %2,%3 %4x%5\n").arg(title).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                               : title + QStringLiteral(" not found\n");
            };
            screenshot().save(artefact(QStringLiteral("streamon-not-sent.png")));
            QFAIL(qPrintable(QStringLiteral("the click at %1,%2 sent no streamon\n").arg((at + kStreamOn.center()).x()).arg((at + kStreamOn.center()).y()) +
                             where(QStringLiteral("Flitbench")) + where(QStringLiteral("Video")) +
                             where(QStringLiteral("Record & Play")) + QStringLiteral("simulator:\n") + sim.output() +
                             QStringLiteral("program:\n") + program.output()));
        }
        // The picture: the simulator's moving test pattern, many colours.
        const QRect picture = video.geometry.adjusted(0, 0, 0, -40);
        QImage screen;
        QTRY_VERIFY_WITH_TIMEOUT(colours(screen = screenshot(), picture) > 50, kPatience);
        QTest::qWait(1000);
        screen = screenshot();
        QVERIFY(screen.save(artefact(QStringLiteral("video-window.png"))));
        qInfo("screenshot kept: %s", qPrintable(artefact(QStringLiteral("video-window.png"))));
        QVERIFY(colours(screen, picture) > 50);
        QVERIFY2(!childNames(program.process().processId()).contains(QStringLiteral("ffplay")),
                 qPrintable(childNames(program.process().processId()).join(u' ')));

        // P: a snapshot; R and R again: a recording.
        QVERIFY(clickAt(picture.center()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("p")}));
        const QDir pictures(home.filePath(QStringLiteral("Pictures/Flitbench")));
        QTRY_COMPARE_WITH_TIMEOUT(pictures.entryList({QStringLiteral("Snapshot *.png")}).size(), 1, kPatience);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("r")}));
        QTest::qWait(3000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("r")}));
        const QDir videos(home.filePath(QStringLiteral("Videos/Flitbench")));
        QTRY_COMPARE_WITH_TIMEOUT(videos.entryList({QStringLiteral("Video *.mkv")}).size(), 1, kPatience);
        QTest::qWait(500);
        const videostream::Probe probe =
            videostream::probe(videos.filePath(videos.entryList({QStringLiteral("Video *.mkv")}).first()));
        QVERIFY2(probe.read && probe.frames > 10, qPrintable(probe.output));
        QCOMPARE(QSize(probe.width, probe.height), QSize(960, 720));

        // streamoff frees the port.
        QVERIFY(clickAt(at + kStreamOff.center()));
        QVERIFY2(sim.waitForOutput(QStringLiteral("streamoff -> ok")), qPrintable(sim.output()));
        QTRY_VERIFY_WITH_TIMEOUT(QUdpSocket().bind(QHostAddress::AnyIPv4, 11111), kPatience);
        QVERIFY(screenshot().save(artefact(QStringLiteral("video-window-off.png"))));
        QVERIFY(!childNames(program.process().processId()).contains(QStringLiteral("ffplay")));
    }
};

QTEST_GUILESS_MAIN(TestVideoProgram)
#include "test_videoprogram.moc"
