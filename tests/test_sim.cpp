// The drone simulator: its model flown on a clock moved by hand (answers,
// by SDK version too, move times, moves over its mission pad, landing by
// itself, battery, sticks, state datagrams with the pad fields each version
// sends), and the built flitbench-sim program spoken to over loopback UDP.

#include "DroneModel.h"
#include "LoopbackPeer.h"
#ifdef Q_OS_LINUX
#include "Proc.h"
#endif

#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

using sim::DroneModel;
using sim::Reply;

// Lets plan::Sdk travel in QTest data columns and QFETCH for the rows that differ by version.
Q_DECLARE_METATYPE(plan::Sdk)

namespace {

// ---- the model -----------------------------------------------------------

const QString kLater = QStringLiteral("<later>");   // a move: answered when done

// A model and its clock. Steps:
//   "cmd"   sends cmd and flies on until it is answered, not with an error,
//   "&cmd"  sends cmd and leaves it running,
//   "~N"    lets N ms of drone time pass.
struct Flight {
    // Tests pass {sdk, battery} here to pick a version or a starting charge; the rest use the
    // defaults.
    explicit Flight(const sim::ModelOptions &options = {})
        : model(options)
    {
    }

    // The replies due when cmd arrives now; cmd's own reply is among them
    // unless it is a move.
    QList<Reply> send(const QByteArray &cmd)
    {
        // Each command gets a new tag, 1, 2, 3 and so on; the model puts it on the replies, which
        // is how find picks out this command's answer among others due at the same moment.
        lastTag = ++tags;
        return model.handle(cmd, now, lastTag);
    }

    QList<Reply> pass(qint64 ms)
    {
        // The clock only moves forward, and advance returns the replies that have come due by the
        // new time, such as the end of a move.
        now += ms;
        return model.advance(now);
    }

    // Empty when every step went as planned, else what went wrong.
    QString run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            // A "~N" step only lets time pass; anything after the ~ that is no number passes 0 ms.
            if (step.startsWith(u'~')) {
                pass(step.mid(1).toLongLong());
                continue;
            }
            // A "&" step's reply, if any, is discarded, so "&rc" and moves left running do not
            // fail the setup the way a plain step would.
            if (step.startsWith(u'&')) {
                send(step.mid(1).toUtf8());
                continue;
            }
            // A plain step waits in 10 ms slices, up to 60 s of drone time, for its own reply: a
            // take-off, answered after 6 s, ends after 600 slices.
            QList<Reply> due = send(step.toUtf8());
            for (int waited = 0; !find(due) && waited < 60000; waited += 10)
                due << pass(10);
            const std::optional<Reply> r = find(due);
            // The step fails if its reply never came, carried no answer (rc gets none), answered
            // exactly "error", or began with "unknown".
            if (!r || !r->answer || *r->answer == "error" || r->answer->startsWith("unknown"))
                return step + QStringLiteral(" failed");
        }
        // Notes left by the setup are dropped, so a later takeNotes sees only what happened after
        // run.
        model.takeNotes();
        return {};
    }

    // Looks only for the newest command's tag; replies to earlier commands in the same list are
    // passed over.
    std::optional<Reply> find(const QList<Reply> &replies) const
    {
        for (const Reply &r : replies) {
            if (r.tag == lastTag)
                return r;
        }
        return std::nullopt;
    }

    // Parses the model's current state datagram into field and value; CR LF is trimmed, and a
    // value keeps everything after its field's first colon, so mpry reads "0,0,0".
    QHash<QString, QString> state() const
    {
        QHash<QString, QString> fields;
        for (const QString &f : QString::fromLatin1(model.telemetry()).trimmed().split(u';', Qt::SkipEmptyParts))
            fields.insert(f.section(u':', 0, 0), f.section(u':', 1));
        return fields;
    }

    DroneModel model;
    qint64 now = 0;
    quint64 tags = 0;
    quint64 lastTag = 0;
};

// The setups before most rows: command mode only, or command mode and a finished take-off to 80
// cm.
const QStringList kReady = {QStringLiteral("command")};
const QStringList kFlying = {QStringLiteral("command"), QStringLiteral("takeoff")};

QStringList flyingThen(const QStringList &more)
{
    return kFlying + more;
}

// The state datagram, field by field, with its CR LF end.
const QString kStateFields = QStringLiteral(
    "pitch:-?\\d+;roll:-?\\d+;yaw:-?\\d+;vgx:-?\\d+;vgy:-?\\d+;vgz:-?\\d+;templ:\\d+;temph:\\d+;"
    "tof:\\d+;h:-?\\d+;bat:\\d+;baro:-?\\d+\\.\\d\\d;time:\\d+;agx:-?\\d+\\.\\d\\d;"
    "agy:-?\\d+\\.\\d\\d;agz:-?\\d+\\.\\d\\d;\\r\\n");
// The state datagram after the given mission pad fields.
QRegularExpression statePattern(const QString &padFields)
{
    // The pad fields are escaped so they match literally, and the anchored pattern makes the whole
    // datagram match, with nothing before, between or after.
    return QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(padFields) + kStateFields));
}

// ---- the program -----------------------------------------------------------

const QHostAddress kSimAddress(QStringLiteral("127.0.0.2"));
const QHostAddress kCommanderAddress(QStringLiteral("127.0.0.1"));

#ifdef Q_OS_LINUX
// The simulator's ffmpeg children that still run (not yet reaped ones
// have ended).
QList<qint64> videoChildren(qint64 parent)
{
    // Lists the children of parent whose process name is ffmpeg and whose state is not 'Z', so
    // ended but unreaped children do not count.
    QList<qint64> pids;
    for (qint64 pid : proc::children(parent)) {
        const std::optional<proc::Stat> s = proc::stat(pid);
        if (s && s->name == "ffmpeg" && s->state != 'Z')
            pids << pid;
    }
    return pids;
}

// True only while pid names a live ffmpeg process; a pid that has ended or now belongs to another
// program reads false.
bool running(qint64 pid)
{
    const std::optional<proc::Stat> s = proc::stat(pid);
    return s && s->name == "ffmpeg" && s->state != 'Z';
}
#endif

// flitbench-sim started on a free port, twenty times faster than a drone,
// and a commander socket on 127.0.0.1 that talks to it.
class SimProgram {
public:
    explicit SimProgram(const QStringList &extra = {})
    {
        // Output is collected as it arrives; the signal is only delivered while an event loop
        // runs, as in the qWait calls below.
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { output += process.readAllStandardOutput(); });
        // Port 0 leaves the choice to the program, which reports it on its listening line; a time
        // scale of 0.05 makes a 6 s take-off take 0.3 s.
        process.start(QStringLiteral(FLITBENCH_SIM_BINARY),
                      QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                  QStringLiteral("--time-scale"), QStringLiteral("0.05")}
                          + extra);
        commander.bind(kCommanderAddress, 0);
    }

    ~SimProgram()
    {
        // A running program is asked to end, killed if it has not ended after 5 s, then waited for
        // again so no process outlives the test.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }

    // Waits for the line that tells where it listens and reads the port.
    bool listening()
    {
        // MultilineOption lets ^ match at any line start in the collected output, since other
        // lines may come before the listening one.
        static const QRegularExpression line(
            QStringLiteral("^flitbench-sim: listening on 127\\.0\\.0\\.2:(\\d+) "),
            QRegularExpression::MultilineOption);
        QRegularExpressionMatch m;
        QDeadlineTimer deadline(10000);
        // The whole output is matched again every 10 ms, for up to 10 s.
        while (!(m = line.match(QString::fromUtf8(output))).hasMatch() && !deadline.hasExpired())
            QTest::qWait(10);
        // Without a match the capture is empty and the port reads 0; the return value reports that
        // failure.
        port = quint16(m.captured(1).toUInt());
        return m.hasMatch() && commander.state() == QAbstractSocket::BoundState;
    }

    void send(const QByteArray &payload)
    {
        requireLoopback(kSimAddress);
        // Each datagram goes to the port read from the listening line.
        commander.writeDatagram(payload, kSimAddress, port);
    }

    // The next datagram the commander receives; null when none comes.
    QByteArray next(int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        // Waits in 5 ms slices so arriving datagrams are read in; a null QByteArray means nothing
        // came in time.
        while (!commander.hasPendingDatagrams() && !deadline.hasExpired())
            QTest::qWait(5);
        if (!commander.hasPendingDatagrams())
            return {};
        const QNetworkDatagram d = commander.receiveDatagram();
        // A datagram from anywhere but the simulator's address and port becomes a marker that no
        // expected answer equals.
        if (d.senderAddress() != kSimAddress || d.senderPort() != port)
            return QByteArrayLiteral("<from elsewhere>");
        return d.data();
    }

    // Takes whatever datagram comes next, which is not this payload's answer if one from an
    // earlier command is still due.
    QByteArray ask(const QByteArray &payload)
    {
        send(payload);
        return next();
    }

    QStringList lines() const
    {
        // Lines split on LF only, so a CR written by the program would stay at a line's end.
        return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    }

    // A line counts only when it equals a whole output line, not a part of one.
    bool waitForLine(const QString &line, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!lines().contains(line) && !deadline.hasExpired())
            QTest::qWait(10);
        return lines().contains(line);
    }

    QProcess process;
    QUdpSocket commander;
    QByteArray output;
    quint16 port = 0;
};

// A socket on the commander's address for what the simulator sends to a
// fixed port (state datagrams, video).
struct Receiver {
    explicit Receiver(quint16 port)
    {
        bound = socket.bind(kCommanderAddress, port,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    }

    // Gathers datagrams until count have come or ms have passed, so a short list means fewer
    // arrived.
    QList<QNetworkDatagram> take(int count, int ms = 15000)
    {
        QList<QNetworkDatagram> list;
        QDeadlineTimer deadline(ms);
        while (list.size() < count && !deadline.hasExpired()) {
            if (socket.hasPendingDatagrams())
                list << socket.receiveDatagram();
            else
                QTest::qWait(5);
        }
        return list;
    }

    QUdpSocket socket;
    bool bound = false;
};

#ifdef Q_OS_LINUX
bool ffmpegFound()
{
    // Video tests need ffmpeg on PATH and are skipped without it.
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}
#endif

} // namespace

class TestSim : public QObject {
    Q_OBJECT
private slots:
    // ---- the model ---------------------------------------------------------

    void answers_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("shown");   // the answer, or what the log says instead

        // Before "command", each datagram is only logged with this text, and its reply carries no
        // answer.
        const QString silent = QStringLiteral("(not in command mode)");
        QTest::newRow("query before command") << QStringList() << QByteArray("battery?") << silent;
        QTest::newRow("takeoff before command") << QStringList() << QByteArray("takeoff") << silent;
        // Neither bytes that are no text nor "command" with words after it enter command mode.
        QTest::newRow("bad input before command") << QStringList() << QByteArray("\xff") << silent;
        QTest::newRow("command with words") << QStringList() << QByteArray("command now") << silent;
        QTest::newRow("command") << QStringList() << QByteArray("command") << "ok";
        // A trailing CR LF is accepted on "command".
        QTest::newRow("command, line end") << QStringList() << QByteArray("command\r\n") << "ok";
        QTest::newRow("command again") << kReady << QByteArray("command") << "ok";

        // Speeds are answered with one decimal, the default being 100.
        QTest::newRow("speed?") << kReady << QByteArray("speed?") << "100.0";
        QTest::newRow("speed? when set") << kReady + QStringList{"speed 55"} << QByteArray("speed?") << "55.0";
        QTest::newRow("battery?") << kReady << QByteArray("battery?") << "100";
        // Landed, flight time reads 0 s, height 0 dm and tof 100 mm.
        QTest::newRow("time? landed") << kReady << QByteArray("time?") << "0s";
        QTest::newRow("height? landed") << kReady << QByteArray("height?") << "0dm";
        QTest::newRow("temp?") << kReady << QByteArray("temp?") << "60~63C";
        QTest::newRow("attitude?") << kReady << QByteArray("attitude?") << "pitch:0;roll:0;yaw:0;";
        QTest::newRow("baro? landed") << kReady << QByteArray("baro?") << "123.45";
        QTest::newRow("acceleration?") << kReady << QByteArray("acceleration?")
                                       << "agx:-4.00;agy:-14.00;agz:-1000.00;";
        QTest::newRow("tof? landed") << kReady << QByteArray("tof?") << "100mm";
        QTest::newRow("wifi?") << kReady << QByteArray("wifi?") << "90";
        QTest::newRow("sdk?") << kReady << QByteArray("sdk?") << "20";
        QTest::newRow("sn?") << kReady << QByteArray("sn?") << "FLITSIM0000001";
        QTest::newRow("query with words") << kReady << QByteArray("battery? now") << "error";
        // After the take-off to 80 cm: 8 dm, a tof of 900 mm, 6 s of flight time, the take-off's
        // own length, and a barometer 0.80 above its landed 123.45.
        QTest::newRow("height? flying") << kFlying << QByteArray("height?") << "8dm";
        QTest::newRow("tof? flying") << kFlying << QByteArray("tof?") << "900mm";
        QTest::newRow("time? flying") << kFlying << QByteArray("time?") << "6s";
        QTest::newRow("baro? flying") << kFlying << QByteArray("baro?") << "124.25";
        // Yaw is reported within ±180: 270° clockwise reads -90.
        QTest::newRow("attitude? turned") << flyingThen({"cw 90"}) << QByteArray("attitude?")
                                          << "pitch:0;roll:0;yaw:90;";
        QTest::newRow("attitude? past 180") << flyingThen({"cw 270"}) << QByteArray("attitude?")
                                            << "pitch:0;roll:0;yaw:-90;";

        // Distances run 20–500 cm and must be positive, turns 1–360°, speeds 10–100; a value
        // outside answers error at once, while a good move is answered only when done.
        QTest::newRow("forward 19") << kFlying << QByteArray("forward 19") << "error";
        QTest::newRow("forward 20") << kFlying << QByteArray("forward 20") << kLater;
        QTest::newRow("back 500") << kFlying << QByteArray("back 500") << kLater;
        QTest::newRow("up 501") << kFlying << QByteArray("up 501") << "error";
        QTest::newRow("left -20") << kFlying << QByteArray("left -20") << "error";
        QTest::newRow("cw 0") << kFlying << QByteArray("cw 0") << "error";
        QTest::newRow("cw 1") << kFlying << QByteArray("cw 1") << kLater;
        QTest::newRow("ccw 360") << kFlying << QByteArray("ccw 360") << kLater;
        QTest::newRow("ccw 361") << kFlying << QByteArray("ccw 361") << "error";
        QTest::newRow("speed 9") << kReady << QByteArray("speed 9") << "error";
        QTest::newRow("speed 10") << kReady << QByteArray("speed 10") << "ok";
        QTest::newRow("speed 100") << kReady << QByteArray("speed 100") << "ok";
        QTest::newRow("speed 101") << kReady << QByteArray("speed 101") << "error";
        // go is refused when x, y and z all lie within 20 cm; a single 21 is enough.
        QTest::newRow("go near") << kFlying << QByteArray("go 20 -20 20 50") << "error";
        QTest::newRow("go just out") << kFlying << QByteArray("go 20 -20 21 50") << kLater;
        // Each of go's coordinates may run from -500 to 500.
        QTest::newRow("go 501") << kFlying << QByteArray("go 501 0 0 50") << "error";
        QTest::newRow("go -500") << kFlying << QByteArray("go -500 0 0 50") << kLater;
        QTest::newRow("go speed 9") << kFlying << QByteArray("go 100 0 0 9") << "error";
        QTest::newRow("go speed 101") << kFlying << QByteArray("go 100 0 0 101") << "error";
        // A pad move needs detection, which is off until "mon".
        QTest::newRow("go pad, no detection") << kFlying << QByteArray("go 100 0 0 50 m1") << "error No valid marker";
        QTest::newRow("go short") << kFlying << QByteArray("go 100 0 50") << "error";
        // A curve's speed tops out at 60, and it is refused when either point lies within 20 cm on
        // every axis.
        QTest::newRow("curve") << kFlying << QByteArray("curve 50 50 0 100 0 0 60") << kLater;
        QTest::newRow("curve speed 61") << kFlying << QByteArray("curve 50 50 0 100 0 0 61") << "error";
        QTest::newRow("curve near first") << kFlying << QByteArray("curve 10 10 10 100 0 0 30") << "error";
        QTest::newRow("curve near second") << kFlying << QByteArray("curve 50 50 0 0 20 0 30") << "error";
        QTest::newRow("curve 501") << kFlying << QByteArray("curve 50 50 0 501 0 0 30") << "error";
        // A distance must be one whole number: a missing number, words, a fraction and a second
        // number all answer error.
        QTest::newRow("no number") << kFlying << QByteArray("forward") << "error";
        QTest::newRow("not a number") << kFlying << QByteArray("forward ten") << "error";
        QTest::newRow("fraction") << kFlying << QByteArray("forward 50.5") << "error";
        QTest::newRow("two numbers") << kFlying << QByteArray("forward 50 50") << "error";
        QTest::newRow("flip") << kFlying << QByteArray("flip l") << kLater;
        QTest::newRow("flip nowhere") << kFlying << QByteArray("flip x") << "error";

        // rc never gets an answer, not even out of range or landed; its reply shows this text.
        const QString none = QStringLiteral("(no answer)");
        QTest::newRow("rc") << kFlying << QByteArray("rc 0 10 0 0") << none;
        QTest::newRow("rc out of range") << kFlying << QByteArray("rc 101 0 0 0") << none;
        QTest::newRow("rc landed") << kReady << QByteArray("rc 0 10 0 0") << none;

        // Take-off works only from the floor, moves, flips and land only in the air; stop and
        // emergency answer ok either way.
        QTest::newRow("takeoff") << kReady << QByteArray("takeoff") << kLater;
        QTest::newRow("takeoff flying") << kFlying << QByteArray("takeoff") << "error";
        QTest::newRow("move landed") << kReady << QByteArray("forward 50") << "error";
        QTest::newRow("turn landed") << kReady << QByteArray("cw 90") << "error";
        QTest::newRow("flip landed") << kReady << QByteArray("flip l") << "error";
        QTest::newRow("land landed") << kReady << QByteArray("land") << "error";
        QTest::newRow("land") << kFlying << QByteArray("land") << kLater;
        QTest::newRow("stop landed") << kReady << QByteArray("stop") << "ok";
        QTest::newRow("stop flying") << kFlying << QByteArray("stop") << "ok";
        QTest::newRow("emergency landed") << kReady << QByteArray("emergency") << "ok";
        QTest::newRow("emergency flying") << kFlying << QByteArray("emergency") << "ok";

        // forward 500 takes 5 s at the default 100 cm/s, and no time passes after it is sent, so
        // it is still under way.
        const QStringList moving = flyingThen({"&forward 500"});
        // While it moves, other moves, speed, command and land are refused, queries are answered,
        // rc is taken silently, and stop or emergency end it.
        QTest::newRow("busy: turn") << moving << QByteArray("cw 90") << "error";
        QTest::newRow("busy: speed") << moving << QByteArray("speed 50") << "error";
        QTest::newRow("busy: command") << moving << QByteArray("command") << "error";
        QTest::newRow("busy: land") << moving << QByteArray("land") << "error";
        QTest::newRow("busy: query") << moving << QByteArray("battery?") << "100";
        QTest::newRow("busy: rc") << moving << QByteArray("rc 0 0 0 0") << none;
        QTest::newRow("busy: stop") << moving << QByteArray("stop") << "ok";
        QTest::newRow("busy: emergency") << moving << QByteArray("emergency") << "ok";
        QTest::newRow("busy: unknown") << moving << QByteArray("hover") << "unknown command: hover";
        // During take-off, stop is refused but emergency is not.
        const QStringList rising = kReady + QStringList{"&takeoff"};
        QTest::newRow("taking off: stop") << rising << QByteArray("stop") << "error";
        QTest::newRow("taking off: emergency") << rising << QByteArray("emergency") << "ok";

        // Unknown commands are echoed as sent: matching is case-sensitive and keeps double spaces.
        QTest::newRow("unknown") << kReady << QByteArray("hello") << "unknown command: hello";
        QTest::newRow("upper case") << kReady << QByteArray("TAKEOFF") << "unknown command: TAKEOFF";
        QTest::newRow("unknown, words") << kReady << QByteArray("fly  to the moon")
                                        << "unknown command: fly  to the moon";
        QTest::newRow("streamon") << kReady << QByteArray("streamon") << "ok";
        QTest::newRow("streamoff") << kReady << QByteArray("streamoff") << "ok";
        QTest::newRow("mon") << kReady << QByteArray("mon") << "ok";
        QTest::newRow("moff") << kReady << QByteArray("moff") << "ok";
        // mdirection 2 is accepted and 3 refused; the pad rows below also use 1.
        QTest::newRow("mdirection 2") << kReady << QByteArray("mdirection 2") << "ok";
        QTest::newRow("mdirection 3") << kReady << QByteArray("mdirection 3") << "error";
        // wifi needs both a name and a password.
        QTest::newRow("wifi") << kReady << QByteArray("wifi lesson secret") << "ok";
        QTest::newRow("wifi no password") << kReady << QByteArray("wifi lesson") << "error";

        // Malformed datagrams answer error: empty, blank, no UTF-8, a NUL or a tab inside, or
        // 65507 bytes, the largest UDP payload over IPv4.
        QTest::newRow("empty") << kReady << QByteArray("") << "error";
        QTest::newRow("blanks") << kReady << QByteArray("  \r\n") << "error";
        QTest::newRow("not UTF-8") << kReady << QByteArray("\xff\xfe takeoff") << "error";
        QTest::newRow("NUL") << kReady << QByteArray("com\0mand", 8) << "error";
        QTest::newRow("tab") << kReady << QByteArray("forward\t50") << "error";
        QTest::newRow("64 KiB") << kReady << QByteArray(65507, 'x') << "error";
    }

    void answers()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, command);
        QFETCH(QString, shown);
        Flight f;
        // The setup steps must all succeed before the command under test is sent.
        const QString failed = f.run(steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        const std::optional<Reply> r = f.find(f.send(command));
        // A move is answered later, so nothing is due at once.
        if (shown == kLater) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->shown, shown);
        // The reply also names the command as shownCommand prints it.
        QCOMPARE(r->command, sim::shownCommand(command));
        // Texts in parentheses are only shown; such a reply carries no answer at all.
        if (shown.startsWith(u'('))
            QVERIFY(!r->answer);
        else
            QCOMPARE(r->answer, std::optional<QByteArray>(shown.toUtf8()));
    }

    void moves_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QList<int>>("pose");   // x, y, z in cm, yaw

        // Take-off lasts 6 s and ends at 80 cm; landing lasts 4 s.
        QTest::newRow("takeoff") << kReady << QByteArray("takeoff") << 6000LL << QList<int>{0, 0, 80, 0};
        QTest::newRow("land") << kFlying << QByteArray("land") << 4000LL << QList<int>{0, 0, 0, 0};
        // At the default 100 cm/s, 50 cm take 500 ms; x points ahead, y to the left, z up.
        QTest::newRow("forward") << kFlying << QByteArray("forward 50") << 500LL << QList<int>{50, 0, 80, 0};
        QTest::newRow("back") << kFlying << QByteArray("back 50") << 500LL << QList<int>{-50, 0, 80, 0};
        QTest::newRow("left") << kFlying << QByteArray("left 30") << 300LL << QList<int>{0, 30, 80, 0};
        QTest::newRow("right") << kFlying << QByteArray("right 30") << 300LL << QList<int>{0, -30, 80, 0};
        QTest::newRow("up") << kFlying << QByteArray("up 50") << 500LL << QList<int>{0, 0, 130, 0};
        QTest::newRow("down") << kFlying << QByteArray("down 40") << 400LL << QList<int>{0, 0, 40, 0};
        // down 100 from 80 cm stops at 20 cm, the 60 cm taking 600 ms.
        QTest::newRow("down to the floor") << kFlying << QByteArray("down 100") << 600LL
                                           << QList<int>{0, 0, 20, 0};
        // At speed 10, 20 cm take 2 s.
        QTest::newRow("slow") << flyingThen({"speed 10"}) << QByteArray("forward 20") << 2000LL
                              << QList<int>{20, 0, 80, 0};
        // After a 90° clockwise turn, forward goes along -y, and the pose keeps yaw 90.
        QTest::newRow("forward when turned") << flyingThen({"cw 90"}) << QByteArray("forward 50")
                                             << 500LL << QList<int>{0, -50, 80, 90};
        // Turns go at 90°/s: 270° counter-clockwise take 3 s and -270° wraps to 90.
        QTest::newRow("cw") << kFlying << QByteArray("cw 90") << 1000LL << QList<int>{0, 0, 80, 90};
        QTest::newRow("ccw past 180") << kFlying << QByteArray("ccw 270") << 3000LL
                                      << QList<int>{0, 0, 80, 90};
        // A flip takes 2 s and ends where it began.
        QTest::newRow("flip") << kFlying << QByteArray("flip b") << 2000LL << QList<int>{0, 0, 80, 0};
        // go's distance is the straight line: 30 and 40 give 50 cm, 1 s at speed 50.
        QTest::newRow("go") << kFlying << QByteArray("go 30 40 0 50") << 1000LL
                            << QList<int>{30, 40, 80, 0};
        // Facing -90°, the drone's x runs along world +y; √(100² + 30²) ≈ 104.4 cm at 100 cm/s
        // take 1044 ms.
        QTest::newRow("go when turned") << flyingThen({"ccw 90"}) << QByteArray("go 100 0 -30 100")
                                        << 1044LL << QList<int>{0, 100, 50, -90};
        // The curve through (0, 0), (50, 50) and (100, 0) is a half circle of radius 50: π × 50 ≈
        // 157.1 cm at 20 cm/s take 7854 ms.
        QTest::newRow("curve") << kFlying << QByteArray("curve 50 50 0 100 0 0 20") << 7854LL
                               << QList<int>{100, 0, 80, 0};
    }

    void moves()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, command);
        QFETCH(qint64, ms);
        QFETCH(QList<int>, pose);
        Flight f;
        const QString failed = f.run(steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The move answers nothing when sent and nothing 1 ms before its time, then exactly one
        // ok, tagged as the move, at that time.
        QVERIFY(f.send(command).isEmpty());
        QVERIFY(f.pass(ms - 1).isEmpty());
        const QList<Reply> done = f.pass(1);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0].tag, f.lastTag);
        QCOMPARE(done[0].command, QString::fromUtf8(command));
        QCOMPARE(done[0].answer, std::optional<QByteArray>("ok"));
        const sim::Pose p = f.model.pose();
        QCOMPARE((QList<int>{qRound(p.x), qRound(p.y), qRound(p.z), qRound(p.yaw)}), pose);
    }

    void interruptedMove_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("height");
        // stop keeps the drone in the air at 80 cm; emergency cuts the motors and leaves it on the
        // floor.
        QTest::newRow("stop") << QByteArray("stop") << 80;
        QTest::newRow("emergency") << QByteArray("emergency") << 0;
    }

    void interruptedMove()
    {
        // The cancelled move gets no answer; the drone stays where it was.
        QFETCH(QByteArray, command);
        QFETCH(int, height);
        Flight f;
        // 400 ms at 100 cm/s leave forward 100 at x = 40.
        QVERIFY(f.run(flyingThen({"&forward 100", "~400"})).isEmpty());
        const quint64 moveTag = f.lastTag;
        const QList<Reply> due = f.send(command);
        // Both come at once: the cancelled move's reply first, then the command's ok.
        QCOMPARE(due.size(), 2);
        QCOMPARE(due[0].tag, moveTag);
        QCOMPARE(due[0].shown, QStringLiteral("(no answer: cancelled by %1)").arg(QString::fromUtf8(command)));
        QVERIFY(!due[0].answer);
        QCOMPARE(due[1].answer, std::optional<QByteArray>("ok"));
        QCOMPARE(qRound(f.model.pose().x), 40);
        QCOMPARE(qRound(f.model.pose().z), height);
        QCOMPARE(f.model.motorsOn(), height > 0);
        // Five seconds later no late answer to the move has come and the drone has not moved.
        QVERIFY(f.pass(5000).isEmpty());
        QCOMPARE(qRound(f.model.pose().x), 40);
    }

    void landsWhenLeftAlone_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qint64>("landingAt");   // drone time the landing starts
        // Take-off is done at 6 s; the idle time counts from there.
        QTest::newRow("left alone") << kFlying << 21000LL;
        // The query at 16 s restarts the 15 s, so landing starts at 31 s.
        QTest::newRow("a query") << flyingThen({"~10000", "battery?"}) << 31000LL;
        QTest::newRow("rc") << flyingThen({"~10000", "&rc 0 0 0 0"}) << 31000LL;
        // rc counts when it arrives, even with a stick held.
        QTest::newRow("rc held") << flyingThen({"~10000", "&rc 0 0 10 0"}) << 31000LL;
        // A move counts from its end: forward 100 done at 17 s means landing at 32 s.
        QTest::newRow("a move") << flyingThen({"~10000", "forward 100"}) << 32000LL;
        // The "&" step sends an empty datagram, which does not count, so landing still starts at
        // 21 s.
        QTest::newRow("a bad datagram") << flyingThen({"~10000", "&"}) << 21000LL;
    }

    void landsWhenLeftAlone()
    {
        QFETCH(QStringList, steps);
        QFETCH(qint64, landingAt);
        Flight f;
        QVERIFY(f.run(steps).isEmpty());
        // Up to 1 ms before, there is neither a reply nor a note, and the drone still hovers or
        // flies.
        QVERIFY(f.pass(landingAt - 1 - f.now).isEmpty());
        QVERIFY(f.model.takeNotes().isEmpty());
        QVERIFY(f.model.status().startsWith(u"hovering") || f.model.status().startsWith(u"flying"));
        QVERIFY(f.pass(1).isEmpty());
        QCOMPARE(f.model.takeNotes(), QStringList{QStringLiteral("no command for 15 s: landing by itself")});
        QVERIFY(f.model.status().startsWith(u"landing"));
        // After kLandMs the drone is on the floor with its motors off.
        QVERIFY(f.pass(plan::kLandMs).isEmpty());
        QVERIFY(!f.model.motorsOn());
        QCOMPARE(f.model.pose().z, 0.0);
    }

    void batteryDrainsInFlight()
    {
        Flight f;
        QVERIFY(f.run(kFlying).isEmpty());
        // A query every 8 s keeps the drone in the air.
        for (int percent = 100; percent >= 90; --percent) {
            // The motors start with the take-off at drone time 0, so this is also the drone time
            // at which percent is reached; when f.now is already past it, no time is passed.
            const qint64 motorMs = (100 - percent) * sim::kDrainMsPerPercent;
            if (f.now < motorMs)
                f.pass(motorMs - f.now);
            // The query's answer and the state datagram show the same percent.
            QCOMPARE(f.find(f.send("battery?"))->answer, std::optional<QByteArray>(QByteArray::number(percent)));
            QCOMPARE(f.state().value("bat"), QString::number(percent));
        }
        QVERIFY(f.run({"land", "~100000"}).isEmpty());
        // The landing's 4 s took less than a whole percent; landed, nothing drains.
        QCOMPARE(f.model.battery(), 90);
    }

    void lowBattery()
    {
        // ModelOptions take the version and the starting battery; one percent below
        // kTakeoffBattery, take-off answers error.
        Flight weak({plan::kDefaultSdk, sim::kTakeoffBattery - 1});
        QVERIFY(weak.run(kReady).isEmpty());
        QCOMPARE(weak.find(weak.send("takeoff"))->answer, std::optional<QByteArray>("error"));

        Flight f({plan::kDefaultSdk, sim::kTakeoffBattery});
        QVERIFY(f.run(kFlying).isEmpty());
        // The drain from the take-off charge down to kLowBattery is reached at this motor time.
        const qint64 lowAt = (sim::kTakeoffBattery - sim::kLowBattery) * sim::kDrainMsPerPercent;
        // A query every 10 s keeps the idle landing, due 15 s after the last command, from coming
        // first.
        while (f.now + 10000 < lowAt)
            QVERIFY(f.run({"~10000", "battery?"}).isEmpty());
        f.pass(lowAt - 1 - f.now);
        QVERIFY(f.model.takeNotes().isEmpty());
        f.pass(1);
        QCOMPARE(f.model.takeNotes(), QStringList{QStringLiteral("battery at 5%: landing by itself")});
        f.pass(plan::kLandMs);
        QVERIFY(!f.model.motorsOn());
    }

    void sticks_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("rc");
        QTest::addColumn<QList<int>>("pose");   // after 2 s: x, y, z, yaw
        // A stick of 50 moves 50 cm/s, so 100 cm in 2 s; a full stick moves 100 cm/s.
        QTest::newRow("ahead") << kFlying << QByteArray("rc 0 50 0 0") << QList<int>{100, 0, 80, 0};
        QTest::newRow("back") << kFlying << QByteArray("rc 0 -100 0 0") << QList<int>{-200, 0, 80, 0};
        // The first value is the sideways stick; right is -y.
        QTest::newRow("right") << kFlying << QByteArray("rc 50 0 0 0") << QList<int>{0, -100, 80, 0};
        QTest::newRow("up") << kFlying << QByteArray("rc 0 0 100 0") << QList<int>{0, 0, 180, 0};
        // Down stops 20 cm above the floor.
        QTest::newRow("down to the floor") << kFlying << QByteArray("rc 0 0 -100 0") << QList<int>{0, 0, 20, 0};
        // The yaw stick at 50 turns 45°/s, 90° in 2 s.
        QTest::newRow("turn") << kFlying << QByteArray("rc 0 0 0 50") << QList<int>{0, 0, 80, 90};
        QTest::newRow("ahead when turned") << flyingThen({"cw 90"}) << QByteArray("rc 0 50 0 0")
                                           << QList<int>{0, -100, 80, 90};
        // Landed, the sticks move nothing.
        QTest::newRow("landed") << kReady << QByteArray("rc 0 100 0 0") << QList<int>{0, 0, 0, 0};
    }

    void sticks()
    {
        // The latest stick values hold until changed.
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, rc);
        QFETCH(QList<int>, pose);
        Flight f;
        QVERIFY(f.run(steps).isEmpty());
        // Sent once; the two 1000 ms passes show the value holds across steps.
        f.send(rc);
        f.pass(1000);
        f.pass(1000);
        sim::Pose p = f.model.pose();
        QCOMPARE((QList<int>{qRound(p.x), qRound(p.y), qRound(p.z), qRound(p.yaw)}), pose);
        // Zero sticks stop the drone: the pose is the same 2 s later.
        f.send("rc 0 0 0 0");
        f.pass(2000);
        p = f.model.pose();
        QCOMPARE((QList<int>{qRound(p.x), qRound(p.y), qRound(p.z), qRound(p.yaw)}), pose);
    }

    // What drones of each version send before the state's own fields.
    void stateShape_data()
    {
        QTest::addColumn<plan::Sdk>("sdk");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("padFields");
        using plan::Sdk;
        // Pad fields as each version sends them: 2.0 seeing nothing, 3.0 seeing nothing, 3.0 with
        // detection off, and over the pad at take-off height.
        const QString none = QStringLiteral("mid:-1;x:0;y:0;z:0;mpry:0,0,0;");
        const QString none3 = QStringLiteral("mid:-1;x:-100;y:-100;z:-100;mpry:0,0,0;");
        const QString off3 = QStringLiteral("mid:-2;x:-200;y:-200;z:-200;mpry:0,0,0;");
        const QString over = QStringLiteral("mid:1;x:0;y:0;z:80;mpry:0,0,0;");
        const QStringList watching = {"command", "mon", "takeoff"};
        // 150 cm forward leaves the pad behind.
        const QStringList away = watching + QStringList{"forward 150"};
        // 1.3 never sends pad fields; 2.0 sends none while detection is off.
        QTest::newRow("1.3: none") << Sdk::V1_3 << kFlying << QString();
        QTest::newRow("1.3: no mon either") << Sdk::V1_3 << QStringList{"command", "&mon", "takeoff"} << QString();
        QTest::newRow("2.0: detection off, none") << Sdk::V2_0 << kFlying << QString();
        QTest::newRow("2.0: over the pad") << Sdk::V2_0 << watching << over;
        QTest::newRow("2.0: away from it") << Sdk::V2_0 << away << none;
        QTest::newRow("2.0: on the floor") << Sdk::V2_0 << QStringList{"command", "mon"} << none;
        QTest::newRow("2.0: detection off again") << Sdk::V2_0 << watching + QStringList{"moff"} << QString();
        // The forward camera alone misses the pad under the drone; both cameras see it.
        QTest::newRow("2.0: forward camera only") << Sdk::V2_0 << watching + QStringList{"mdirection 1"} << none;
        QTest::newRow("2.0: both cameras") << Sdk::V2_0 << watching + QStringList{"mdirection 2"} << over;
        // 3.0 always sends pad fields, with -2 and -200 while detection is off.
        QTest::newRow("3.0: detection off") << Sdk::V3_0 << kFlying << off3;
        QTest::newRow("3.0: over the pad") << Sdk::V3_0 << watching << over;
        QTest::newRow("3.0: away from it") << Sdk::V3_0 << away << none3;
        // 230 cm up is too high to see the pad.
        QTest::newRow("3.0: too high") << Sdk::V3_0 << watching + QStringList{"up 150"} << none3;
        // Pad coordinates follow the drone: 50 ahead, 30 left, 100 high, yaw 90.
        QTest::newRow("3.0: moved and turned over it")
            << Sdk::V3_0 << watching + QStringList{"forward 50", "left 30", "up 20", "cw 90"}
            << QStringLiteral("mid:1;x:50;y:30;z:100;mpry:0,0,90;");
        // 150 forward then 140 back leaves x at 10 from the pad.
        QTest::newRow("3.0: back over it") << Sdk::V3_0 << away + QStringList{"back 140"}
                                           << QStringLiteral("mid:1;x:10;y:0;z:80;mpry:0,0,0;");
    }

    void stateShape()
    {
        QFETCH(plan::Sdk, sdk);
        QFETCH(QStringList, steps);
        QFETCH(QString, padFields);
        // The result of each run is ignored here; only the shape of the state datagram is checked.
        Flight f({sdk, 100});
        // 1.3 has no "mon": its "unknown command" is all it answers.
        for (const QString &step : steps)
            f.run({sdk == plan::Sdk::V1_3 && step.endsWith(u"mon") ? QStringLiteral("~1") : step});
        // telemetry() is read directly from the model; no datagram is sent in these tests.
        const QString state = QString::fromLatin1(f.model.telemetry());
        QVERIFY2(statePattern(padFields).match(state).hasMatch(), qPrintable(state));
    }

    void answersByVersion_data()
    {
        QTest::addColumn<plan::Sdk>("sdk");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("shown");
        using plan::Sdk;
        const QStringList watching = {"command", "mon", "takeoff"};
        // 1.3 knows neither sdk? nor stop; 2.0 and 3.0 report 20 and 30.
        QTest::newRow("1.3: sdk?") << Sdk::V1_3 << kReady << QByteArray("sdk?") << "unknown command: sdk?";
        QTest::newRow("2.0: sdk?") << Sdk::V2_0 << kReady << QByteArray("sdk?") << "20";
        QTest::newRow("3.0: sdk?") << Sdk::V3_0 << kReady << QByteArray("sdk?") << "30";
        QTest::newRow("1.3: stop") << Sdk::V1_3 << kFlying << QByteArray("stop") << "unknown command: stop";
        // 1.3 accepts a turn of 3600°, answered when done.
        QTest::newRow("1.3: cw 3600") << Sdk::V1_3 << kFlying << QByteArray("cw 3600") << kLater;
        // motoron, throwfly, hardware? and the EXT commands are answered by 3.0 only.
        QTest::newRow("2.0: motoron") << Sdk::V2_0 << kReady << QByteArray("motoron") << "unknown command: motoron";
        QTest::newRow("3.0: motoron") << Sdk::V3_0 << kReady << QByteArray("motoron") << "ok";
        QTest::newRow("3.0: throwfly") << Sdk::V3_0 << kReady << QByteArray("throwfly") << kLater;
        QTest::newRow("3.0: hardware?") << Sdk::V3_0 << kReady << QByteArray("hardware?") << "RMTT";
        QTest::newRow("3.0: LED") << Sdk::V3_0 << kReady << QByteArray("EXT led 0 0 255") << "led ok";
        QTest::newRow("3.0: matrix") << Sdk::V3_0 << kReady << QByteArray("EXT mled s p heart") << "matrix ok";
        QTest::newRow("3.0: controller's tof?") << Sdk::V3_0 << kFlying << QByteArray("EXT tof?") << "tof 900";
        // mid? with detection off reads -2; over the pad with detection on it reads the pad's id,
        // 1.
        QTest::newRow("3.0: mid? off") << Sdk::V3_0 << kReady << QByteArray("mid?") << "-2";
        QTest::newRow("2.0: mid? over the pad") << Sdk::V2_0 << watching << QByteArray("mid?") << "1";
        QTest::newRow("2.0: keepalive") << Sdk::V2_0 << kFlying << QByteArray("keepalive") << "ok";
        // A pad move goes ahead only for a pad the drone sees: m1 under it, not m2, not from 200
        // cm away, not with the forward camera alone.
        QTest::newRow("2.0: pad move over the pad") << Sdk::V2_0 << watching << QByteArray("go 50 0 100 50 m1") << kLater;
        QTest::newRow("2.0: a pad it does not see") << Sdk::V2_0 << watching << QByteArray("go 50 0 100 50 m2")
                                                    << "error No valid marker";
        QTest::newRow("2.0: away from the pad") << Sdk::V2_0 << watching + QStringList{"forward 200"}
                                                << QByteArray("go 50 0 100 50 m1") << "error No valid marker";
        QTest::newRow("2.0: looking ahead only") << Sdk::V2_0 << watching + QStringList{"mdirection 1"}
                                                 << QByteArray("go 50 0 100 50 m1") << "error No valid marker";
        // On 3.0, m-2 names the nearest pad seen.
        QTest::newRow("3.0: the nearest pad") << Sdk::V3_0 << watching << QByteArray("go 50 0 100 50 m-2") << kLater;
        QTest::newRow("3.0: jump on to a pad it does not see")
            << Sdk::V3_0 << watching << QByteArray("jump 50 0 100 50 0 m1 m3") << "error No valid marker";
        // The drone over the pad at (0, 0, 80) and both points lie on the x axis, so no circle
        // runs through them and the curve is refused.
        QTest::newRow("2.0: a curve over the pad on one line with the drone")
            << Sdk::V2_0 << watching << QByteArray("curve 50 0 80 100 0 80 30 m1") << "error";
    }

    void answersByVersion()
    {
        QFETCH(plan::Sdk, sdk);
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, command);
        QFETCH(QString, shown);
        Flight f({sdk, 100});
        const QString failed = f.run(steps);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const std::optional<Reply> r = f.find(f.send(command));
        if (shown == kLater) {
            QVERIFY(!r);
            return;
        }
        QVERIFY(r);
        QCOMPARE(r->answer, std::optional<QByteArray>(shown.toUtf8()));
    }

    // Moves over the mission pad, which lies under the take-off spot along
    // the drone's first heading, whatever way the drone faces now.
    void padMoves_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QList<int>>("pose");   // x, y, z in cm, yaw
        const QStringList watching = {"command", "mon", "takeoff"};
        // Pad coordinates keep the drone's first heading after a turn: (0, 0, 80) to (50, 0, 100)
        // is √2900 ≈ 53.9 cm, 1077 ms at 50 cm/s, and the yaw stays 90.
        QTest::newRow("go, turned") << watching + QStringList{"cw 90"} << QByteArray("go 50 0 100 50 m1") << 1077LL
                                    << QList<int>{50, 0, 100, 90};
        // The jump ends at (0, 0, 80) over the pad, facing 90°, as the row expects.
        QTest::newRow("jump back over the pad, turning to its yaw")
            << watching << QByteArray("jump 100 0 80 50 90 m1 m1") << 5000LL << QList<int>{0, 0, 80, 90};
        // From the pad at (0, 0, 80), through (50, 50, 80) to (100, 0, 80) is a half circle of
        // radius 50, about 157.1 cm, 5236 ms at 30 cm/s.
        QTest::newRow("curve through the drone") << watching << QByteArray("curve 50 50 80 100 0 80 30 m1") << 5236LL
                                                 << QList<int>{100, 0, 80, 0};
    }

    void padMoves()
    {
        QFETCH(QStringList, steps);
        QFETCH(QByteArray, command);
        QFETCH(qint64, ms);
        QFETCH(QList<int>, pose);
        Flight f;
        QVERIFY(f.run(steps).isEmpty());
        QVERIFY(f.send(command).isEmpty());
        QVERIFY(f.pass(ms - 1).isEmpty());
        const QList<Reply> done = f.pass(1);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0].answer, std::optional<QByteArray>("ok"));
        const sim::Pose p = f.model.pose();
        QCOMPARE((QList<int>{qRound(p.x), qRound(p.y), qRound(p.z), qRound(p.yaw)}), pose);
    }

    void stateValues_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Landed, h is 0 and tof 10; in the air h is 80 and tof 90.
        QTest::newRow("h landed") << kReady << "h" << "0";
        QTest::newRow("tof landed") << kReady << "tof" << "10";
        QTest::newRow("bat") << kReady << "bat" << "100";
        QTest::newRow("baro landed") << kReady << "baro" << "123.45";
        QTest::newRow("temperature") << kReady << "templ" << "60";
        QTest::newRow("h flying") << kFlying << "h" << "80";
        QTest::newRow("tof flying") << kFlying << "tof" << "90";
        QTest::newRow("baro flying") << kFlying << "baro" << "124.25";
        QTest::newRow("time") << kFlying << "time" << "6";
        // 2 s more of flight take bat to 99.
        QTest::newRow("bat drained") << flyingThen({"~2000"}) << "bat" << "99";
        // Halfway through the 6 s take-off h is 40, half of 80.
        QTest::newRow("h rising") << kReady + QStringList{"&takeoff", "~3000"} << "h" << "40";
        QTest::newRow("yaw") << flyingThen({"cw 90"}) << "yaw" << "90";
        // cw 200 from 0 reads -160.
        QTest::newRow("yaw past 180") << flyingThen({"cw 200"}) << "yaw" << "-160";
        // 100 cm/s reads 10 in vgx, vgy or vgz; right is negative, and vgx is 0 once the move is
        // done.
        QTest::newRow("vgx ahead") << flyingThen({"&forward 500", "~1000"}) << "vgx" << "10";
        QTest::newRow("vgy right") << flyingThen({"&right 500", "~1000"}) << "vgy" << "-10";
        QTest::newRow("vgz up") << flyingThen({"&up 100", "~500"}) << "vgz" << "10";
        QTest::newRow("vgx still") << flyingThen({"forward 100"}) << "vgx" << "0";
        QTest::newRow("vgx rc") << flyingThen({"&rc 0 -100 0 0", "~500"}) << "vgx" << "-10";
        QTest::newRow("h emergency") << flyingThen({"emergency"}) << "h" << "0";
        // time stops with the motors: the 6 s take-off and the 4 s landing make 10.
        QTest::newRow("time after landing") << flyingThen({"land"}) << "time" << "10";
    }

    void stateValues()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, value);
        Flight f;
        QVERIFY(f.run(steps).isEmpty());
        QCOMPARE(f.state().value(key), value);
    }

    void shownCommand_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QByteArray("forward 50") << "forward 50";
        // An empty payload shows as "(empty)"; NUL, CR, LF and bytes that are no UTF-8 are
        // escaped, and a backslash is doubled so escapes stay unambiguous.
        QTest::newRow("empty") << QByteArray() << "(empty)";
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << "a\\x00b";
        QTest::newRow("line end") << QByteArray("cw 90\r\n") << "cw 90\\r\\n";
        QTest::newRow("backslash") << QByteArray("a\\b") << "a\\\\b";
        QTest::newRow("not UTF-8") << QByteArray("ok\xff\xfe") << "ok\\xff\\xfe";
        // Valid UTF-8 is shown as its characters.
        QTest::newRow("UTF-8") << QByteArray("wifi caf\xc3\xa9 1") << QString::fromUtf8("wifi caf\xc3\xa9 1");
        // Long payloads are cut to 60 characters of their shown form with the byte count added:
        // 100 NULs give 15 escapes of four characters each.
        QTest::newRow("long") << QByteArray(65507, 'x') << QString(60, u'x') + "... (65507 bytes)";
        QTest::newRow("long, escaped") << QByteArray(100, '\0')
                                       << QString("\\x00").repeated(15) + "... (100 bytes)";
    }

    void shownCommand()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, shown);
        QCOMPARE(sim::shownCommand(payload), shown);
    }

    // ---- the program ---------------------------------------------------------

    void answersOverUdp()
    {
        SimProgram sim;
        QVERIFY(sim.listening());
        // A query before "command" gets no datagram, only a log line; waiting for that line keeps
        // it ahead of what follows.
        sim.send("battery?");
        QVERIFY(sim.waitForLine("battery? -> (not in command mode)"));
        // Nothing came for the query: the first answer is the one to "command".
        QCOMPARE(sim.ask("command"), QByteArray("ok"));
        QCOMPARE(sim.ask("battery?"), QByteArray("100"));
        QCOMPARE(sim.ask("speed 10"), QByteArray("ok"));
        // The take-off's 6 s of drone time take 0.3 s at this time scale.
        QCOMPARE(sim.ask("takeoff"), QByteArray("ok"));
        // A slow move: the query sent after it is answered before it.
        sim.send("forward 500");
        // forward 500 at speed 10 runs for 50 s of drone time, 2.5 s here.
        QCOMPARE(sim.ask("height?"), QByteArray("8dm"));
        // rc gets no datagram, so the next one is the move's ok.
        sim.send("rc 0 0 0 0");
        QCOMPARE(sim.next(), QByteArray("ok"));
        QCOMPARE(sim.ask("hello"), QByteArray("unknown command: hello"));
        // The log prints each command with its answer, or its shown text; lines are matched whole.
        for (const char *line : {"command -> ok", "takeoff -> ok", "height? -> 8dm",
                                 "rc 0 0 0 0 -> (no answer)", "forward 500 -> ok",
                                 "hello -> unknown command: hello"})
            QVERIFY2(sim.waitForLine(QString::fromLatin1(line)), line);
        const QStringList lines = sim.lines();
        QVERIFY(lines.indexOf("height? -> 8dm") < lines.indexOf("forward 500 -> ok"));
    }

    void sendsState_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("padFields");
        QTest::newRow("2.0") << QStringList() << QString();
        QTest::newRow("1.3") << QStringList{QStringLiteral("--sdk"), QStringLiteral("1.3")} << QString();
        QTest::newRow("3.0") << QStringList{QStringLiteral("--sdk"), QStringLiteral("3.0")}
                             << QStringLiteral("mid:-2;x:-200;y:-200;z:-200;mpry:0,0,0;");
    }

    void sendsState()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, padFields);
        // State goes to the fixed port 8890 on the commander's address, bound before the program
        // starts.
        Receiver state(8890);
        QVERIFY(state.bound);
        SimProgram sim(args);
        QVERIFY(sim.listening());
        QCOMPARE(sim.ask("command"), QByteArray("ok"));
        const QList<QNetworkDatagram> got = state.take(3);
        QCOMPARE(got.size(), 3);
        for (const QNetworkDatagram &d : got) {
            QCOMPARE(d.senderAddress(), kSimAddress);
            // States come from the same address and port as the answers.
            QCOMPARE(d.senderPort(), int(sim.port));
            QVERIFY2(statePattern(padFields).match(QString::fromLatin1(d.data())).hasMatch(), d.data().constData());
        }
    }

    void badInputAnswersError_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("line");
        // Log lines show the payload as shownCommand prints it, then the answer.
        QTest::newRow("empty") << QByteArray() << "(empty) -> error";
        QTest::newRow("64 KiB") << QByteArray(65507, 'x') << QString(60, u'x') + "... (65507 bytes) -> error";
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x00", 3) << "\\xff\\xfe\\x00 -> error";
    }

    void badInputAnswersError()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, line);
        SimProgram sim;
        QVERIFY(sim.listening());
        QCOMPARE(sim.ask("command"), QByteArray("ok"));
        QCOMPARE(sim.ask(payload), QByteArray("error"));
        QVERIFY(sim.waitForLine(line));
        // The program goes on answering after bad input.
        QCOMPARE(sim.ask("battery?"), QByteArray("100"));
    }

    void endsOnTermination_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("idle") << false;
        QTest::newRow("sending video") << true;
    }

    void endsOnTermination()
    {
#ifndef Q_OS_LINUX
        QSKIP("asks the simulator to end with a signal and reads /proc");
#else
        QFETCH(bool, video);
        if (video && !ffmpegFound())
            QSKIP("ffmpeg is not on PATH");
        SimProgram sim;
        QVERIFY(sim.listening());
        QCOMPARE(sim.ask("command"), QByteArray("ok"));
        QList<qint64> children;
        if (video) {
            QCOMPARE(sim.ask("streamon"), QByteArray("ok"));
            // Waits up to 10 s for streamon to start ffmpeg and keeps its pids to check once the
            // program is gone.
            QTRY_VERIFY_WITH_TIMEOUT(!(children = videoChildren(sim.process.processId())).isEmpty(), 10000);
        }
        // terminate sends SIGTERM on Linux; the program must end by itself within 10 s, with exit
        // code 0.
        sim.process.terminate();
        QVERIFY(sim.process.waitForFinished(10000));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);
        // Output written just before exit may not yet have been delivered by the signal.
        sim.output += sim.process.readAllStandardOutput();
        QCOMPARE(sim.lines().last(), QStringLiteral("flitbench-sim: stopped"));
        QVERIFY(!sim.output.contains('\r'));   // no status line into a pipe
        // Every ffmpeg child the program started must have ended with it.
        for (qint64 pid : children)
            QVERIFY2(!running(pid), qPrintable(QString::number(pid)));
#endif
    }

    void streamsVideo()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads /proc");
#else
        if (!ffmpegFound())
            QSKIP("ffmpeg is not on PATH");
        // Video comes to the fixed port 11111 on the commander's address.
        Receiver video(11111);
        QVERIFY(video.bound);
        SimProgram sim;
        QVERIFY(sim.listening());
        QCOMPARE(sim.ask("command"), QByteArray("ok"));
        QCOMPARE(sim.ask("streamon"), QByteArray("ok"));
        // Thirty datagrams must arrive within 15 s.
        const QList<QNetworkDatagram> got = video.take(30);
        QCOMPARE(got.size(), 30);
        QByteArray stream;
        // From the drone's address, in datagrams of at most 1460 bytes, as
        // the drone sends them.
        for (const QNetworkDatagram &d : got) {
            QCOMPARE(d.senderAddress(), kSimAddress);
            QVERIFY2(d.data().size() <= 1460, qPrintable(QString::number(d.data().size())));
            stream += d.data();
        }
        // H.264 in Annex B form: start codes, each followed by a NAL unit
        // header; a decoder needs a sequence parameter set and a key frame.
        QSet<int> units;
        // Scans for each 00 00 01 start code; the next byte's low five bits are the NAL unit type,
        // 7 a sequence parameter set and 5 a key frame slice. A four-byte start code contains the
        // three-byte one, so it is found too.
        for (qsizetype at = stream.indexOf(QByteArray("\0\0\1", 3)); at >= 0 && at + 3 < stream.size();
             at = stream.indexOf(QByteArray("\0\0\1", 3), at + 3))
            units.insert(stream.at(at + 3) & 0x1f);
        QVERIFY(units.contains(7));
        QVERIFY(units.contains(5));

        const qint64 pid = sim.process.processId();
        // streamoff must end the ffmpeg child within 10 s.
        QVERIFY(!videoChildren(pid).isEmpty());
        QCOMPARE(sim.ask("streamoff"), QByteArray("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(videoChildren(pid).isEmpty(), 10000);
#endif
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("text");
        // --help succeeds and names the options; each bad value fails with a message naming its
        // problem.
        QTest::newRow("help") << QStringList{"--help"} << true << "--time-scale <factor>";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << "frobnicate";
        // The message for a wildcard address names --allow-non-loopback.
        QTest::newRow("wildcard address") << QStringList{"--address", "0.0.0.0"} << false
                                          << "--allow-non-loopback";
        QTest::newRow("not an address") << QStringList{"--address", "drone"} << false
                                        << "not an IP address";
        // 70000 is above the largest port, 65535.
        QTest::newRow("port") << QStringList{"--port", "70000"} << false << "not a port";
        QTest::newRow("time scale") << QStringList{"--time-scale", "0"} << false << "time scale";
        QTest::newRow("sdk") << QStringList{"--sdk", "4.0"} << false << "1.3, 2.0 or 3.0";
        QTest::newRow("battery") << QStringList{"--battery", "0"} << false << "battery";
        QTest::newRow("stray argument") << QStringList{"fly"} << false << "unexpected argument";
    }

    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, succeeds);
        QFETCH(QString, text);
        QProcess program;
        // Messages may go to either stream; merging them searches both.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(FLITBENCH_SIM_BINARY), args);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode() == 0, succeeds);
        const QString output = QString::fromUtf8(program.readAll());
        QVERIFY2(output.contains(text), qPrintable(output));
        // No run of these options may reach listening.
        QVERIFY(!output.contains(u"listening"));
    }
};

// Creates an application object without a GUI, whose event loop qWait runs for the sockets and the
// process.
QTEST_GUILESS_MAIN(TestSim)
#include "test_sim.moc"
