// The exported Python program, run with python3 against the built
// simulator on 127.0.0.2 at a tenth of the drone's times: the simulator
// receives the plan's commands in order with their pauses (the sticks
// repeated), an error lands the drone, and so does Ctrl+C, also in the
// middle of a move the drone must finish first.

#include "LoopbackPeer.h"

#include "record/PythonExport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <signal.h>

namespace {

const QString kSim = QStringLiteral(FLITBENCH_SIM_BINARY);
const QString kSimAddress = QStringLiteral("127.0.0.2");
constexpr int kPatienceMs = 30000;

// The simulator, and each line it printed with the time it was read.
struct Sim {
    explicit Sim(quint16 port)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                lines << line;
                readAtS << clock.nsecsElapsed() / 1e9;
            }
        });
        clock.start();
        process.start(kSim, {QStringLiteral("--address"), kSimAddress, QStringLiteral("--port"),
                             QString::number(port), QStringLiteral("--time-scale"), QStringLiteral("0.1")});
    }
    ~Sim()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
    bool waitFor(const QString &line)
    {
        QDeadlineTimer deadline(kPatienceMs);
        while (!lines.contains(line) && !deadline.hasExpired())
            QTest::qWait(10);
        return lines.contains(line);
    }
    // "command -> ok" and the like; a stick command's line says "(no
    // answer)", the battery's its percentage ("battery? -> 97").
    QStringList answered() const
    {
        QStringList list;
        for (const QString &line : lines)
            if (line.contains(QLatin1String(" -> ")) && !line.startsWith(QLatin1String("flitbench-sim")))
                list << line;
        return list;
    }
    // When the simulator printed the first line that is `line`; -1 when none.
    double firstAt(const QString &line) const
    {
        const qsizetype i = lines.indexOf(line);
        return i < 0 ? -1 : readAtS[i];
    }
    QProcess process;
    QElapsedTimer clock;
    QStringList lines;
    QList<double> readAtS;
};

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(kSimAddress), 0);
    return probe.localPort();
}

// Whether the lines end in a landing: copies of "land" that the drone
// refuses while busy or landed already, and one it answers "ok".
bool endsLanded(const QStringList &answered)
{
    qsizetype i = answered.size();
    while (i > 0 && answered[i - 1].startsWith(QLatin1String("land -> ")))
        --i;
    return answered.mid(i).contains(QStringLiteral("land -> ok"));
}

// The consecutive repeats of a line folded into one.
QStringList folded(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        if (out.isEmpty() || out.last() != line)
            out << line;
    return out;
}

} // namespace

class TestPyFlight : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(mFolder.isValid());
        mPython = QStandardPaths::findExecutable(QStringLiteral("python3"));
        QVERIFY2(!mPython.isEmpty(), "python3 is not on the PATH (scripts/install-deps.sh installs it)");
    }

    void init()
    {
        mPort = freePort();
        mSim = std::make_unique<Sim>(mPort);
        QVERIFY(mSim->waitFor(QStringLiteral("flitbench-sim: listening on %1:%2 as a drone of SDK 2.0 "
                                             "(telemetry and video go to the address that sends \"command\")")
                                  .arg(kSimAddress)
                                  .arg(mPort)));
        mOutput.clear();
    }
    void cleanup()
    {
        if (mProgram.state() != QProcess::NotRunning) {
            mProgram.kill();
            mProgram.waitForFinished();
        }
        mSim.reset();
    }

    void flightWithItsPauses()
    {
        start("command:WAIT30\r\nspeed 50:WAIT45\r\ntakeoff:WAIT60\r\nforward 50:WAIT30\r\n"
              "rc 0 20 0 0:WAIT30\r\nrc 0 0 0 0:WAIT30\r\nbattery?:WAIT30\r\nland:WAIT0\r\n");
        QVERIFY(finished());
        QCOMPARE(mProgram.exitCode(), 0);
        const QStringList answered = mSim->answered();
        const QString battery = answered.filter(QStringLiteral("battery? -> ")).value(0);
        QVERIFY(QRegularExpression(QStringLiteral("^battery\\? -> [0-9]+$")).match(battery).hasMatch());
        QCOMPARE(folded(answered),
                 (QStringList{"command -> ok", "speed 50 -> ok", "takeoff -> ok", "forward 50 -> ok",
                              "rc 0 20 0 0 -> (no answer)", "rc 0 0 0 0 -> (no answer)", battery,
                              "land -> ok"}));
        // Sticks every 0.1 s through their pause; the centre three more times.
        QCOMPARE(answered.count("rc 0 20 0 0 -> (no answer)"), 5);
        QCOMPARE(answered.count("rc 0 0 0 0 -> (no answer)"), 4);
        // The pauses, seen where the simulator answers at once: never
        // shorter than recorded (less what reading its lines may shift).
        const auto gap = [this](const char *from, const char *to) {
            return mSim->firstAt(QString::fromLatin1(to)) - mSim->firstAt(QString::fromLatin1(from));
        };
        constexpr double kReadingSlackS = 0.1;
        QVERIFY(gap("command -> ok", "speed 50 -> ok") >= 0.5 - kReadingSlackS);
        QVERIFY(gap("speed 50 -> ok", "rc 0 20 0 0 -> (no answer)") >= 0.75 + 1.0 + 0.5 - kReadingSlackS);
        QVERIFY(gap("rc 0 20 0 0 -> (no answer)", "rc 0 0 0 0 -> (no answer)") >= 0.5 - kReadingSlackS);
        QVERIFY(mSim->firstAt(battery) - mSim->firstAt(QStringLiteral("rc 0 0 0 0 -> (no answer)"))
                >= 0.5 - kReadingSlackS);
        // Each answer printed.
        for (const QString &line : {QStringLiteral("command -> ok"), QStringLiteral("takeoff -> ok"), battery,
                                    QStringLiteral("land -> ok"), QStringLiteral("Done.")})
            QVERIFY2(mOutput.contains(line), qPrintable(mOutput));
    }

    // "forward 600" is out of range: the drone refuses, the program lands
    // it and says why.
    void errorLands()
    {
        start("command:WAIT30\r\ntakeoff:WAIT60\r\nforward 600:WAIT60\r\ncw 90:WAIT60\r\nland:WAIT0\r\n");
        QVERIFY(finished());
        QCOMPARE(mProgram.exitCode(), 1);
        const QStringList answered = mSim->answered();
        QVERIFY2(!answered.contains("cw 90 -> ok"), qPrintable(answered.join(u'\n')));
        QVERIFY2(endsLanded(answered), qPrintable(answered.join(u'\n')));
        QVERIFY2(mOutput.contains("forward 600: the drone answered \"error\" - landing.\nland -> ok"),
                 qPrintable(mOutput));
    }

    // Ctrl+C during a long move: the drone refuses "land" until the move
    // is done, so "land" goes on until it is answered "ok" (the move's own
    // "ok" coming first).
    void ctrlCLands()
    {
        start("command:WAIT30\r\nspeed 20:WAIT30\r\ntakeoff:WAIT60\r\nforward 500:WAIT1500\r\nland:WAIT0\r\n");
        QVERIFY(waitForOutput("takeoff -> ok"));
        // "forward 500" leaves 1 s after "takeoff" (which the simulator
        // answers after 0.6 s) and flies 2.5 s at this scale.
        QTest::qWait(1000);
        QCOMPARE(::kill(pid_t(mProgram.processId()), SIGINT), 0);
        QVERIFY(finished());
        QCOMPARE(mProgram.exitCode(), 130);
        QVERIFY2(endsLanded(mSim->answered()), qPrintable(mSim->lines.join(u'\n')));
        QVERIFY(mSim->answered().contains("forward 500 -> ok"));
        QVERIFY2(mOutput.contains("Ctrl+C: landing.\nforward 500 -> ok\nland -> ok\n"), qPrintable(mOutput));
    }

private:
    void start(const char *plan)
    {
        record::python::ExportOptions options;
        options.droneAddress = kSimAddress;
        options.dronePort = mPort;
        const QString path = mFolder.filePath(QStringLiteral("flight.py"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(record::python::program(QString::fromLatin1(plan), options).toUtf8());
        file.close();
        QObject::disconnect(&mProgram, nullptr, nullptr, nullptr);
        connect(&mProgram, &QProcess::readyReadStandardOutput, this,
                [this] { mOutput += QString::fromUtf8(mProgram.readAllStandardOutput()); });
        mProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -u: each line as it is printed, not when the program ends.
        mProgram.start(mPython, {QStringLiteral("-u"), path});
        QVERIFY(mProgram.waitForStarted());
    }
    bool finished()
    {
        QDeadlineTimer deadline(kPatienceMs);
        while (mProgram.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(20);
        mOutput += QString::fromUtf8(mProgram.readAllStandardOutput());
        return mProgram.state() == QProcess::NotRunning && mProgram.exitStatus() == QProcess::NormalExit;
    }
    bool waitForOutput(const char *text)
    {
        QDeadlineTimer deadline(kPatienceMs);
        while (!mOutput.contains(QLatin1String(text)) && !deadline.hasExpired())
            QTest::qWait(10);
        return mOutput.contains(QLatin1String(text));
    }

    QTemporaryDir mFolder;
    QString mPython;
    quint16 mPort = 0;
    std::unique_ptr<Sim> mSim;
    QProcess mProgram;
    QString mOutput;
};

QTEST_MAIN(TestPyFlight)
#include "test_pyflight.moc"
