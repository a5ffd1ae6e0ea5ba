// Whole flights as a user makes them: the built program under a real X
// server, driven by pointer clicks and key strokes at the controls' screen
// positions, against the built drone simulator on 127.0.0.2. What the
// simulator answered is read from its own output; screenshots are kept
// beside the build as test artefacts.
//
// Runs only inside the private network namespace of scripts/test.sh, with
// its X server. Linux-only: processes are inspected through /proc.

#include "Proc.h"
#include "XSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace xsession;

namespace {

constexpr int kPatience = 20000;   // ms a window, answer or stream may take

// The controls' places in the controller window (left, top, width, height).
const QRect kAddressField(73, 8, 107, 22);
const QRect kConnect(310, 8, 100, 28);
const QRect kLog(0, 368, 500, 163);
QRect commandButton(const QString &caption)
{
    static const QHash<QString, QRect> places{
        {"command", QRect(406, 8, 100, 28)},     {"takeoff", QRect(503, 8, 100, 28)},
        {"land", QRect(503, 35, 100, 28)},       {"forward 50", QRect(352, 107, 100, 28)},
        {"battery?", QRect(576, 132, 100, 28)},  {"streamon", QRect(600, 8, 100, 28)},
        {"streamoff", QRect(600, 35, 100, 28)},
    };
    return places.value(caption);
}

// A program started by the test, its output collected as it comes.
class Child {
public:
    QString output()
    {
        mOutput += QString::fromUtf8(mProcess.readAllStandardOutput());
        return mOutput;
    }
    // Waits until its output contains `text`; false when it ends first.
    bool waitForOutput(const QString &text, int ms = kPatience)
    {
        QDeadlineTimer deadline(ms);
        while (!output().contains(text)) {
            if (deadline.hasExpired() || mProcess.state() != QProcess::Running)
                return false;
            mProcess.waitForReadyRead(100);
        }
        return true;
    }
    qint64 pid() const { return mProcess.processId(); }

protected:
    QProcess mProcess;

private:
    QString mOutput;
};

// The drone simulator; ends politely, as on Ctrl+C.
class Simulator : public Child {
public:
    Simulator()
    {
        // Durations shortened fivefold: takeoff answers after about 1.2 s,
        // and an idle drone lands by itself only after 3 s, far longer than
        // a click takes even on a busy machine.
        mProcess.start(QStringLiteral(FLITBENCH_SIM_BINARY),
                       {QStringLiteral("--time-scale"), QStringLiteral("0.2")});
    }
    ~Simulator()
    {
        mProcess.terminate();
        if (!mProcess.waitForFinished(5000))
            mProcess.kill();
        mProcess.waitForFinished();
    }
    bool started() { return mProcess.waitForStarted(5000) && waitForOutput(QStringLiteral("listening")); }
    // The commands it answered, as "<command> -> <answer>" lines.
    QStringList answered()
    {
        QStringList lines;
        for (const QString &line : output().split(u'\n'))
            if (line.contains(QLatin1String(" -> ")))
                lines << line.trimmed();
        return lines;
    }
};

// The program on the test display, its own output and its player's
// together; killed at the end, which sends nothing.
class Program : public Child {
public:
    // Its output goes to outputFile when one is named: a player it
    // started can then never die of a closed pipe.
    explicit Program(const QString &binary, const QString &outputFile = {},
                     const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = environment();
        env.insert(extra);
        mProcess.setProcessEnvironment(env);
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        if (!outputFile.isEmpty())
            mProcess.setStandardOutputFile(outputFile);
        mProcess.start(binary, {});
    }
    ~Program() { kill(); }
    // Whether it ended by itself within ms, with exit code 0.
    bool endsCleanly(int ms)
    {
        return mProcess.waitForFinished(ms) && mProcess.exitStatus() == QProcess::NormalExit
               && mProcess.exitCode() == 0;
    }
    // SIGKILL: nothing of the program's own runs any more.
    void kill()
    {
        mProcess.kill();
        mProcess.waitForFinished();
    }
};

// The command names of the processes whose parent is `parent`.
QStringList childNames(qint64 parent)
{
    QStringList names;
    for (qint64 pid : proc::children(parent))
        if (const std::optional<proc::Stat> s = proc::stat(pid))
            names << QString::fromUtf8(s->name);
    return names;
}

// The child of `parent` with that command name; 0 when there is none.
qint64 childPid(qint64 parent, const QByteArray &name)
{
    for (qint64 pid : proc::children(parent))
        if (const std::optional<proc::Stat> s = proc::stat(pid); s && s->name == name)
            return pid;
    return 0;
}

// Whether the process runs (an ended one not yet reaped does not).
bool alive(qint64 pid)
{
    const std::optional<proc::Stat> s = proc::stat(pid);
    return s && s->state != 'Z';
}

// Dark (text) pixels in a part of the screen.
int darkPixels(const QImage &screen, const QRect &area)
{
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(screen.pixel(x, y)) < 100)
                ++dark;
    return dark;
}

// The rightmost column of a field that holds a dark (text) pixel, leaving
// out the field's frame; -1 when the field is empty.
int textEnd(const QImage &screen, const QRect &field)
{
    const QRect inside = field.adjusted(3, 3, -3, -3);
    for (int x = inside.right(); x >= inside.left(); --x)
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            if (qGray(screen.pixel(x, y)) < 100)
                return x;
    return -1;
}

QString artefact(const QString &name)
{
    QDir().mkpath(QStringLiteral(FLITBENCH_ARTEFACTS));
    return QDir(QStringLiteral(FLITBENCH_ARTEFACTS)).filePath(name);
}

} // namespace

class TestFlight : public QObject {
    Q_OBJECT

    // Waits for the controller window and returns where it stands.
    QRect controller()
    {
        Window w;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((w = findWindow(QStringLiteral("Flitbench"))).found, kPatience); }();
        return w.geometry;
    }

    // Types the simulator's address into the address field and connects.
    void connectTo(const QRect &window)
    {
        const QRect field = kAddressField.translated(window.topLeft());
        const QImage before = screenshot();
        QVERIFY(clickAt(field.center()));
        QVERIFY(replaceFocusedText(QStringLiteral("127.0.0.2")));
        // Nothing may be sent before the field holds the loopback address
        // instead of the drone's: the typed text is three characters
        // shorter, so it must end well left of where the default ended.
        QTest::qWait(200);
        const QImage after = screenshot();
        QVERIFY(!before.isNull() && !after.isNull());
        const int defaultEnd = textEnd(before, field);
        const int typedEnd = textEnd(after, field);
        QVERIFY2(typedEnd > field.left() && typedEnd < defaultEnd - 8,
                 qPrintable(QStringLiteral("text ends at %1, was %2").arg(typedEnd).arg(defaultEnd)));
        QVERIFY(clickAt(window.topLeft() + kConnect.center()));
    }

    // Clicks a command button and waits for the simulator's answer.
    void press(const QRect &window, Simulator &sim, const QString &caption, const QString &answer)
    {
        QVERIFY2(clickAt(window.topLeft() + commandButton(caption).center()), qPrintable(caption));
        QVERIFY2(sim.waitForOutput(caption + QStringLiteral(" -> ") + answer),
                 qPrintable(caption + QStringLiteral(": ") + sim.output()));
    }

private slots:
    void initTestCase()
    {
        if (display().isEmpty())
            QSKIP(skipReason());
        for (const char *tool : {"xdotool", "xwininfo", "ffmpeg", "ffplay"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 must be installed (scripts/install-deps.sh)").arg(tool)));
    }

    // Ended from outside (Ctrl+C, a termination request, a closed
    // terminal), the program lands the drone as closing its window does,
    // keeps the unsaved recording for the next start, and ends by itself.
    void signalsLandTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalsLandTheProgram()
    {
        QFETCH(int, signal);
        Simulator sim;
        QVERIFY(sim.started());
        QTemporaryDir data;
        QProcessEnvironment own;
        own.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        Program program(QStringLiteral(FLITBENCH_BINARY), {}, own);
        const QRect window = controller();
        if (QTest::currentTestFailed())
            return;
        connectTo(window);
        if (QTest::currentTestFailed())
            return;
        press(window, sim, QStringLiteral("command"), QStringLiteral("ok"));
        press(window, sim, QStringLiteral("takeoff"), QStringLiteral("ok"));
        QVERIFY(::kill(pid_t(program.pid()), signal) == 0);
        QVERIFY2(sim.waitForOutput(QStringLiteral("land -> ")), qPrintable(sim.output()));
        QVERIFY(program.endsCleanly(kPatience));
        // The recording since "takeoff", kept where the next start offers it.
        QStringList kept;
        QDirIterator files(data.path(), {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("takeoff"))
                kept << f.fileName();
        }
        QCOMPARE(kept.size(), 1);
    }

    void flightByClicks()
    {
        Simulator sim;
        QVERIFY(sim.started());
        Program program(QStringLiteral(FLITBENCH_BINARY));
        const QRect window = controller();
        if (QTest::currentTestFailed())
            return;
        const QImage before = screenshot();
        QVERIFY(!before.isNull());

        connectTo(window);
        if (QTest::currentTestFailed())
            return;
        press(window, sim, QStringLiteral("command"), QStringLiteral("ok"));
        press(window, sim, QStringLiteral("takeoff"), QStringLiteral("ok"));
        press(window, sim, QStringLiteral("forward 50"), QStringLiteral("ok"));
        press(window, sim, QStringLiteral("battery?"), QString());
        press(window, sim, QStringLiteral("land"), QStringLiteral("ok"));

        // Exactly these commands reached the drone, each answered once;
        // "land" goes again until the drone confirms it, and the drone
        // answers those copies too. The simulator flies five times faster
        // than a drone: its answers to "takeoff" and "forward 50" come
        // sooner than any drone's can, so to the program they answer
        // nothing, the move may still be under way, and the landing stops
        // it first.
        QStringList answered = sim.answered();
        answered.removeIf([](const QString &line) { return line.startsWith(QLatin1String("stop -> ")); });
        QVERIFY2(answered.size() >= 5, qPrintable(answered.join(u'\n')));
        const QStringList landing = answered.mid(4);
        for (const QString &copy : landing)
            QVERIFY2(copy.startsWith(QLatin1String("land -> ")), qPrintable(copy));
        QVERIFY2(landing.contains(QStringLiteral("land -> ok")), qPrintable(landing.join(u'\n')));
        QCOMPARE(answered.at(0), QStringLiteral("command -> ok"));
        QCOMPARE(answered.at(1), QStringLiteral("takeoff -> ok"));
        QCOMPARE(answered.at(2), QStringLiteral("forward 50 -> ok"));
        QVERIFY2(QRegularExpression(QStringLiteral("^battery\\? -> \\d{1,3}$")).match(answered.at(3)).hasMatch(),
                 qPrintable(answered.at(3)));

        // The window shows the flight: the message log, empty at the
        // start, now holds its lines. Let the last reply be painted.
        QTest::qWait(500);
        const QImage after = screenshot();
        QVERIFY(!after.isNull());
        QVERIFY(after.save(artefact(QStringLiteral("flight.png"))));
        qInfo("screenshot kept: %s", qPrintable(artefact(QStringLiteral("flight.png"))));
        const QRect log = kLog.translated(window.topLeft());
        const int darkBefore = darkPixels(before, log);
        const int darkAfter = darkPixels(after, log);
        QVERIFY2(darkAfter > darkBefore + 200,
                 qPrintable(QStringLiteral("%1 -> %2").arg(darkBefore).arg(darkAfter)));
    }

    void videoByStreamon()
    {
        QTemporaryDir folder;
        const QString binary = programWithPlayer(folder);
        QVERIFY(!binary.isEmpty());

        Simulator sim;
        QVERIFY(sim.started());
        Program program(binary);
        const QRect window = streamOn(sim);
        if (QTest::currentTestFailed())
            return;

        // A real ffplay, started by the program, decodes the test pattern.
        QTRY_VERIFY_WITH_TIMEOUT(childNames(program.pid()).contains(QStringLiteral("ffplay")), kPatience);
        QVERIFY2(program.waitForOutput(QStringLiteral("Video: h264")), qPrintable(program.output()));
        Window player;
        QTRY_VERIFY_WITH_TIMEOUT((player = findWindow(QStringLiteral("udp://0.0.0.0:11111"))).found,
                                 kPatience);
        QTest::qWait(1000);
        const QImage screen = screenshot();
        QVERIFY(!screen.isNull());
        QVERIFY(screen.save(artefact(QStringLiteral("video.png"))));
        qInfo("screenshot kept: %s", qPrintable(artefact(QStringLiteral("video.png"))));

        press(window, sim, QStringLiteral("streamoff"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!childNames(program.pid()).contains(QStringLiteral("ffplay")), kPatience);
    }

    // A program that is killed (or crashes) takes its player along: a
    // player left behind would hold the stream's port, and the next run's
    // video would stay black.
    void killedProgramTakesItsPlayerAlong()
    {
        QTemporaryDir folder;
        const QString binary = programWithPlayer(folder);
        QVERIFY(!binary.isEmpty());
        Simulator sim;
        QVERIFY(sim.started());
        Program program(binary, folder.filePath(QStringLiteral("output.txt")));
        streamOn(sim);
        if (QTest::currentTestFailed())
            return;
        qint64 player = 0;
        QTRY_VERIFY_WITH_TIMEOUT((player = childPid(program.pid(), "ffplay")) > 0, kPatience);

        program.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!alive(player), 1000);
    }

private:
    // Connects the program on the test display to the simulator and
    // presses "command" and "streamon"; the controller window's place.
    QRect streamOn(Simulator &sim)
    {
        const QRect window = controller();
        if (QTest::currentTestFailed())
            return window;
        connectTo(window);
        if (QTest::currentTestFailed())
            return window;
        press(window, sim, QStringLiteral("command"), QStringLiteral("ok"));
        press(window, sim, QStringLiteral("streamon"), QStringLiteral("ok"));
        return window;
    }

    // The program finds its player in the folder "ffmpeg" beside it: a copy
    // of the built program gets one that is the real ffplay. The copy's
    // path, or an empty text when it could not be made.
    static QString programWithPlayer(const QTemporaryDir &folder)
    {
        const QString binary = folder.filePath(QStringLiteral("Flitbench"));
        if (!folder.isValid() || !QFile::copy(QStringLiteral(FLITBENCH_BINARY), binary)
            || !QDir(folder.path()).mkdir(QStringLiteral("ffmpeg"))
            || !QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffplay")),
                            folder.filePath(QStringLiteral("ffmpeg/ffplay"))))
            return {};
        return binary;
    }
};

QTEST_GUILESS_MAIN(TestFlight)
#include "test_flight.moc"
