// The flight plan's path and check: poses after plans that must close, go
// and curve end points, the arc's middle, stick flight, line numbers and due
// times, landing by itself, waits of any length, one row for each kind of
// problem, the summary and the console report, the kept settings, the SDK
// versions read from a drone's answer, and the drone simulator agreeing
// with the check, version by version, on commands at their range edges and
// on a table of what each version takes.

#include "DroneModel.h"

#include "plan/DroneRules.h"
#include "plan/FlightPath.h"
#include "plan/PlanCheck.h"
#include "record/PlayQueue.h"

#include <QHash>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using plan::Problem;
using Kind = plan::Problem::Kind;

// Declared as metatypes so that Kind and Sdk can be data-table columns read with QFETCH.
Q_DECLARE_METATYPE(plan::Problem::Kind)
Q_DECLARE_METATYPE(plan::Sdk)

namespace {

// The lines of a plan as the "Original" form holds them.
QString planText(const QStringList &lines)
{
    // Every line, the last included, ends with CRLF. So {"a", "b"} gives "a\r\nb\r\n".
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A wait of that many recorded ticks (1/60 s each), in whole ms.
qint64 ticks(double n)
{
    // Truncates toward zero: ticks(30) = 500, ticks(60) = 1000, ticks(90) = 1500, ticks(360) =
    // 6000, and ticks(1) = 16.
    return qint64(n * 1000.0 / 60.0);
}

// The opening every recorded plan has: listening and in the air.
const QStringList kAirborne = {QStringLiteral("command:WAIT30"), QStringLiteral("takeoff:WAIT360")};

QStringList airborne(const QStringList &more)
{
    return kAirborne + more;
}

// Rounded to whole centimetres and degrees, so that float drift does not break list compares.
QList<int> rounded(const plan::Pose &p)
{
    return {qRound(p.x), qRound(p.y), qRound(p.z), qRound(p.heading)};
}

// A Point has no heading, so callers compare it with the first three values of a pose.
QList<int> rounded(const plan::Point &p)
{
    return {qRound(p.x), qRound(p.y), qRound(p.z)};
}

// "kind@line" for each problem, in order: a whole list compares at once.
QStringList found(const plan::CheckResult &result)
{
    // Each problem is written as "<kind as int>@<line>", in the order the check gives them. An
    // empty list means a clean plan.
    QStringList out;
    for (const Problem &p : result.problems)
        out << QStringLiteral("%1@%2").arg(int(p.kind)).arg(p.line);
    return out;
}

// Builds the same "<kind>@<line>" form as found(), for the expected side of a compare.
QString expected(Kind kind, int line)
{
    return QStringLiteral("%1@%2").arg(int(kind)).arg(line);
}

// The drone simulator of a version, listening, looking for mission pads
// where it can ("mon"), and in the air over its pad with nothing to do.
struct FlyingSim {
    // The simulated drone. It is driven only through handle() and advance(), both at the time held
    // in now.
    sim::DroneModel model;
    // The simulator's clock in ms. It is shared by the constructor and takes() so that each
    // command arrives after the take-off has finished.
    qint64 now = 0;
    // "command" comes first so the drone listens, and "mon" follows so pad commands can be
    // accepted. Advancing to just past kTakeoffMs leaves the drone hovering, so a refusal in
    // takes() is about the command itself, not about a take-off still under way.
    explicit FlyingSim(plan::Sdk sdk)
        : model(sim::ModelOptions{sdk, 100})
    {
        model.handle("command", now);
        model.handle("mon", now);
        model.handle("takeoff", now);
        now = plan::kTakeoffMs + 1;
        model.advance(now);
    }

    // Whether the drone takes the command: answers other than an error, a
    // move answered later, or stick values that move it.
    bool takes(const QByteArray &command)
    {
        const sim::Pose before = model.pose();
        // Replies are tagged, and only those carrying this tag are looked at. Replies still due
        // for earlier commands are skipped.
        constexpr quint64 kTag = 99;
        // The first tagged reply decides. A text answer counts as taken unless it starts with
        // "error" or "unknown command". A reply with no answer breaks out of the loop so the
        // command is judged by its effect.
        for (const sim::Reply &r : model.handle(command, now, kTag)) {
            if (r.tag != kTag)
                continue;
            if (!r.answer)
                break;   // "rc": judged by its effect below
            return !r.answer->startsWith("error") && !r.answer->startsWith("unknown command");
        }
        const sim::Pose after = model.pose();
        const bool moved = before.x != after.x || before.y != after.y || before.z != after.z
                           || before.yaw != after.yaw;
        // Any command other than "rc" that got no answer yet counts as taken, because a move is
        // answered only when it is done.
        if (!command.startsWith("rc "))
            return true;   // a move under way: answered when done
        // Stick values are judged by motion. The command is taken if the pose changed at once or
        // within the next 100 ms. For example, "rc -101 0 0 0" changes nothing and gives false.
        model.advance(now + 100);
        const sim::Pose later = model.pose();
        return moved || later.x != after.x || later.y != after.y || later.z != after.z
               || later.yaw != after.yaw;
    }
};

// Whether the check takes the command from a drone of that version in the
// air: no problem on its line that is a refusal.
// A row for each version: the command and whether it takes it.
void verdictColumns()
{
    QTest::addColumn<plan::Sdk>("sdk");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("takes");
}
// Adds three rows, one for each version in the order 1.3, 2.0, 3.0, named like "<version>: forward
// 19". Each row carries the version, the command and that version's verdict.
void verdicts(const char *command, bool v13, bool v20, bool v30)
{
    using plan::Sdk;
    for (const auto &[sdk, takes] : {std::pair{Sdk::V1_3, v13}, std::pair{Sdk::V2_0, v20}, std::pair{Sdk::V3_0, v30}})
        QTest::addRow("%s: %s", qPrintable(plan::sdkName(sdk)), command) << sdk << QString::fromLatin1(command) << takes;
}

bool checkTakes(plan::Sdk sdk, const QString &command)
{
    plan::CheckSettings settings;
    settings.sdk = sdk;
    const plan::CheckResult result = plan::checkPlan(planText(airborne({command + ":WAIT6000", "land"})), settings);
    return std::none_of(result.problems.cbegin(), result.problems.cend(),
                        [](const Problem &p) { return p.line == 3 && p.kind <= Kind::AlreadyFlying; });
}

// The row's verdict, from the check and from the simulator of its version.
void compareVerdicts()
{
    QFETCH(plan::Sdk, sdk);
    QFETCH(QString, command);
    QFETCH(bool, takes);
    // Both sides must give the row's verdict. A fresh FlyingSim for each row keeps one command
    // from affecting the next.
    QCOMPARE(checkTakes(sdk, command), takes);
    QCOMPARE(FlyingSim(sdk).takes(command.toUtf8()), takes);
}

} // namespace

// The slots call the plan functions and the simulator directly, with no window, which is why the
// file uses QTEST_APPLESS_MAIN.
class TestPlan : public QObject {
    Q_OBJECT
private slots:
    // ---- the path ------------------------------------------------------------

    void poses_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<int>>("pose");   // after the last line: x, y, z cm, heading
        const QString side = QStringLiteral("forward 100:WAIT90");
        const QString corner = QStringLiteral("cw 90:WAIT90");
        // The heading adds up to 360 instead of wrapping round to 0.
        QTest::newRow("a square of four sides and turns closes")
            << airborne({side, corner, side, corner, side, corner, side, corner}) << QList<int>{0, 0, 80, 360};
        QTest::newRow("out and back closes") << airborne({"forward 200:WAIT150", "back 200:WAIT150"})
                                             << QList<int>{0, 0, 80, 0};
        QTest::newRow("out, turn about and back closes")
            << airborne({"forward 150:WAIT120", "cw 180:WAIT150", "forward 150:WAIT120"})
            << QList<int>{0, 0, 80, 180};
        // Heading 90 faces -y, and the drone's left then points to +x, so "left 100" ends at x =
        // 100.
        QTest::newRow("left and right go across the heading")
            << airborne({"cw 90:WAIT90", "left 100:WAIT90"}) << QList<int>{100, 0, 80, 90};
        // ccw gives a negative heading (-90, not 270). Facing +y, the drone's right is +x.
        QTest::newRow("ccw turns the other way") << airborne({"ccw 90:WAIT90", "right 50:WAIT60"})
                                                 << QList<int>{50, 0, 80, -90};
        QTest::newRow("up and down") << airborne({"up 100:WAIT90", "down 50:WAIT60"})
                                     << QList<int>{0, 0, 130, 0};
        // In the drone's frame: forward 100 along -y, left 50 along +x, up 20 from 80 cm. This
        // gives (50, -100, 100).
        QTest::newRow("go in the drone's own frame") << airborne({"cw 90:WAIT90", "go 100 50 20 60:WAIT150"})
                                                     << QList<int>{50, -100, 100, 90};
        // The curve's second point (100, 0, 0) is relative to the start, so the drone ends 100 cm
        // ahead at the same height.
        QTest::newRow("curve ends at its second point") << airborne({"curve 50 50 0 100 0 0 20:WAIT500"})
                                                        << QList<int>{100, 0, 80, 0};
        QTest::newRow("curve when turned") << airborne({"ccw 90:WAIT90", "curve 50 50 0 100 0 0 20:WAIT500"})
                                           << QList<int>{0, 100, 80, -90};
        QTest::newRow("flip stays in place") << airborne({"flip l:WAIT150"}) << QList<int>{0, 0, 80, 0};
        QTest::newRow("land to the floor") << airborne({"forward 50:WAIT60", "land"}) << QList<int>{50, 0, 0, 0};
        QTest::newRow("emergency drops to the floor") << airborne({"forward 50:WAIT60", "emergency"})
                                                      << QList<int>{50, 0, 0, 0};
        // From 80 cm, "down 100" would reach -20. The pose stops at 20 cm instead.
        QTest::newRow("down past the floor holds at the lowest height") << airborne({"down 100:WAIT60"})
                                                                        << QList<int>{0, 0, 20, 0};
        QTest::newRow("a plan without command is drawn as if it was sent")
            << QStringList{"takeoff:WAIT360", "forward 100:WAIT90"} << QList<int>{100, 0, 80, 0};
        QTest::newRow("moves on the floor are refused") << QStringList{"command:WAIT30", "forward 100:WAIT90"}
                                                        << QList<int>{0, 0, 0, 0};
        // 600 cm is outside the 20 to 500 cm range, so the step is refused and the pose stays put.
        QTest::newRow("a bad value moves nothing") << airborne({"forward 600:WAIT90"}) << QList<int>{0, 0, 80, 0};
        // The speed changes only the duration: 100 cm at 20 cm/s needs 5000 ms, and WAIT320 gives
        // 5333 ms.
        QTest::newRow("slow speed changes no pose") << airborne({"speed 20:WAIT10", "forward 100:WAIT320"})
                                                    << QList<int>{100, 0, 80, 0};
        // Forward stick 50 held for 60 ticks (1000 ms) moves 50 cm. In this row, the stick value
        // reads as cm/s.
        QTest::newRow("sticks ahead, held for the wait") << airborne({"rc 0 50 0 0:WAIT60", "rc 0 0 0 0"})
                                                         << QList<int>{50, 0, 80, 0};
        QTest::newRow("sticks right and up") << airborne({"rc 100 0 100 0:WAIT60", "rc 0 0 0 0"})
                                             << QList<int>{0, -100, 130, 0};
        // 1 s at 100 cm/s turning 90 degrees a second: a quarter circle of
        // radius 200/pi cm.
        QTest::newRow("sticks ahead while turning bend into an arc")
            << airborne({"rc 0 100 0 100:WAIT60", "rc 0 0 0 0"}) << QList<int>{64, -64, 80, 90};
    }
    // Each line gives exactly one step, and the drawn path must end at the last step's pose.
    void poses()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, pose);
        const plan::FlightPath path = plan::layOut(planText(lines));
        QCOMPARE(path.steps.size(), lines.size());
        QCOMPARE(rounded(path.steps.last().pose), pose);
        // The way ends where the pose says.
        QCOMPARE(rounded(path.points.last()), pose.mid(0, 3));
    }

    void arcPassesThroughItsPoints_data()
    {
        QTest::addColumn<QString>("curve");
        QTest::addColumn<QList<int>>("middle");   // the point half way along the arc
        QTest::addColumn<QList<int>>("centre");
        QTest::addColumn<int>("lengthCm");
        // From (0, 0, 80), the points (50, 50, 0) and (100, 0, 0) lie on a circle around (50, 0,
        // 80) of radius 50. Half of it is pi * 50 = 157 cm.
        QTest::newRow("half circle ahead") << "curve 50 50 0 100 0 0 20" << QList<int>{50, 50, 80}
                                           << QList<int>{50, 0, 80} << 157;
        // The points (100, 0, 100) and (200, 0, 0) give a circle around (100, 0, 80) of radius 100
        // that passes through (100, 0, 180). Half of it is 314 cm.
        QTest::newRow("half circle upward") << "curve 100 0 100 200 0 0 30" << QList<int>{100, 0, 180}
                                            << QList<int>{100, 0, 80} << 314;
    }
    void arcPassesThroughItsPoints()
    {
        QFETCH(QString, curve);
        QFETCH(QList<int>, middle);
        QFETCH(QList<int>, centre);
        QFETCH(int, lengthCm);
        const plan::FlightPath path = plan::layOut(planText(airborne({curve + ":WAIT1000"})));
        const plan::Step &s = path.steps.last();
        QVERIFY(s.accepted());
        // More than 8 gaps between the step's first and last point shows the arc is sampled, not
        // drawn as one straight chord.
        QVERIFY(s.lastPoint - s.firstPoint > 8);   // sampled, not a chord
        // The point halfway between the step's first and last index must be the arc's middle.
        QCOMPARE(rounded(path.points[(s.firstPoint + s.lastPoint) / 2]), middle);
        const double radius = std::hypot(middle[0] - centre[0], middle[1] - centre[1], middle[2] - centre[2]);
        // Every sampled point must lie at the radius, to the nearest centimetre.
        for (int i = s.firstPoint; i <= s.lastPoint; ++i) {
            const plan::Point &p = path.points[i];
            QCOMPARE(qRound(std::hypot(p.x - centre[0], p.y - centre[1], p.z - centre[2])), qRound(radius));
        }
        QCOMPARE(qRound(s.motion.lengthCm), lengthCm);
    }

    void linesAndDueTimes()
    {
        // Empty lines are skipped but counted; due times add up the waits
        // as playback schedules them.
        const plan::FlightPath path = plan::layOut(QStringLiteral(
            "command:WAIT30\r\n\r\ntakeoff:WAIT180\r\nforward 50:WAIT120\r\n\r\n\r\ncw 90:WAIT90:x\r\nland"));
        QList<int> lines;
        QList<qint64> due;
        QStringList texts;
        for (const plan::Step &s : path.steps) {
            lines << s.line;
            due << s.dueMs;
            texts << s.text;
        }
        QCOMPARE(lines, (QList<int>{1, 3, 4, 7, 8}));
        // The first step is due at 0, and each later step is due at the previous due time plus the
        // previous wait. Takeoff is due at ticks(30) = 500 ms.
        const qint64 takeoffDue = ticks(30);
        QCOMPARE(due, (QList<qint64>{0, takeoffDue, takeoffDue + ticks(180), takeoffDue + ticks(180) + ticks(120),
                                     takeoffDue + ticks(180) + ticks(120) + ticks(90)}));
        QCOMPARE(texts, (QStringList{"command", "takeoff", "forward 50", "cw 90", "land"}));
        // "land" has no wait, so the total time is its due time.
        QCOMPARE(path.totalMs(), due.last());
        QCOMPARE(path.stepOfLine(7), 3);
        QCOMPARE(path.stepOfLine(2), -1);
    }

    // Laying out only where the text changed gives what a whole layout gives.
    void layOutWhereItChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString recorded = planText(airborne({"speed 50:WAIT10", "forward 100:WAIT150", "rc 0 30 0 20:WAIT9"}));
        // chopped(2) cuts the last CRLF, so "WAIT9" becomes "WAIT90" and a new line starts. This
        // is how a recording grows while digits are written.
        QTest::newRow("a recording grows by a line")
            << recorded.chopped(2) << recorded.chopped(2) + QStringLiteral("0\r\ncw 90");
        QTest::newRow("the last wait written") << recorded + QStringLiteral("cw 90")
                                               << recorded + QStringLiteral("cw 90:WAIT60\r\nforward 50:WAIT60\r\nland");
        QTest::newRow("a move after a change of speed")
            << planText(airborne({"speed 50:WAIT10"})) + QStringLiteral("forward 100")
            << planText(airborne({"speed 50:WAIT10", "forward 100:WAIT200"}));
        QTest::newRow("a line in the middle edited") << recorded << QString(recorded).replace("speed 50", "speed 20");
        QTest::newRow("the first line edited") << recorded << QString(recorded).replace("command:WAIT30", "command:WAIT3");
        QTest::newRow("lines removed at the end") << recorded << planText(kAirborne);
        // chopped(1) removes only the final "\n", leaving a stray "\r".
        QTest::newRow("a line end taken away") << recorded << recorded.chopped(1);
        QTest::newRow("from nothing") << QString() << recorded;
        QTest::newRow("to nothing") << recorded << QString();
    }
    void layOutWhereItChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Every field of every step and every point is rendered to three decimals. Any difference
        // between the two layouts then shows up in the compared lists.
        const auto shape = [](const plan::FlightPath &path) {
            QStringList out;
            for (const plan::Step &s : path.steps) {
                out << QStringLiteral("%1 %2 %3 %4 %5%6%7%8 %9,%10,%11,%12 %13-%14 %15 %16")
                           .arg(s.line).arg(s.text).arg(s.dueMs).arg(s.waitMs)
                           .arg(int(s.refusal)).arg(s.beforeCommand).arg(s.flying).arg(s.approximate)
                           .arg(s.pose.x, 0, 'f', 3).arg(s.pose.y, 0, 'f', 3).arg(s.pose.z, 0, 'f', 3)
                           .arg(s.pose.heading, 0, 'f', 3).arg(s.firstPoint).arg(s.lastPoint).arg(s.speedCmPerS)
                           .arg(s.motion.durationMs);
            }
            for (const plan::Point &p : path.points)
                out << QStringLiteral("%1,%2,%3").arg(p.x, 0, 'f', 3).arg(p.y, 0, 'f', 3).arg(p.z, 0, 'f', 3);
            return out;
        };
        const plan::FlightPath whole = plan::layOut(after);
        QVERIFY(!whole.points.isEmpty());
        // Passing the earlier path and its text must give the same result as laying out from
        // scratch.
        QCOMPARE(shape(plan::layOut(after, plan::kDefaultSdk, plan::layOut(before), before)), shape(whole));
        // Another version is laid out anew.
        QCOMPARE(shape(plan::layOut(after, plan::Sdk::V1_3, plan::layOut(before), before)),
                 shape(plan::layOut(after, plan::Sdk::V1_3)));
    }

    void approximateSteps()
    {
        const plan::FlightPath path = plan::layOut(
            planText(airborne({"rc 0 40 0 0:WAIT30", "go 100 0 100 50 m1:WAIT200", "forward 50:WAIT60"})));
        QList<bool> approximate;
        for (const plan::Step &s : path.steps)
            approximate << s.approximate;
        // The stick step and the pad move are approximate. The plain forward after the pad move is
        // not.
        QCOMPARE(approximate, (QList<bool>{false, false, true, true, false}));
        // Over a pad, z is the height over the pad (taken as the floor).
        QCOMPARE(rounded(path.steps[3].pose), (QList<int>{120, 0, 100, 0}));
    }

    // Where playback has brought the drone: along the step being flown by
    // the share of its duration that has passed.
    void poseAtTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QList<int>>("pose");
        // takeoff due after 30 ticks (6 s), forward 100 360 ticks later
        // (1 s), cw 90 90 ticks after that (1 s).
        const qint64 takeoff = ticks(30);
        const qint64 forward = takeoff + ticks(360);
        const qint64 turn = forward + ticks(90);
        QTest::newRow("before PLAY's first command") << qint64(-1) << QList<int>{0, 0, 0, 0};
        // 3000 ms into the take-off gives z = 40, half of the 80 cm hover.
        QTest::newRow("half way up") << takeoff + 3000 << QList<int>{0, 0, 40, 0};
        QTest::newRow("up, waiting") << forward - 10 << QList<int>{0, 0, 80, 0};
        // At 250 ms the drone is at 25 cm, so the move takes 1000 ms at the default speed. One
        // second in, it is done.
        QTest::newRow("a quarter of the move") << forward + 250 << QList<int>{25, 0, 80, 0};
        QTest::newRow("move done") << forward + 1000 << QList<int>{100, 0, 80, 0};
        // Halfway through the turn's second, the heading is 45.
        QTest::newRow("turning") << turn + 500 << QList<int>{100, 0, 80, 45};
        QTest::newRow("long after the end") << qint64(100000) << QList<int>{100, 0, 80, 90};
    }
    void poseAtTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QList<int>, pose);
        const plan::FlightPath path =
            plan::layOut(planText(airborne({"forward 100:WAIT90", "cw 90:WAIT90"})));
        QCOMPARE(rounded(path.poseAt(ms)), pose);
    }

    // ---- the check -------------------------------------------------------------

    // Each plan has exactly the one problem named.
    void problems_data()
    {
        QTest::addColumn<QStringList>("lines");
        // RoomBox{-100, 300, -100, 100} gives x from -100 to 300 and y from -100 to 100.
        QTest::addColumn<bool>("room");   // a room 4 m by 2 m, from 1 m behind the start
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("after");   // what follows from it, in order ("kind@line")
        const QString land = QStringLiteral("land");
        QTest::newRow("an empty command") << airborne({":WAIT30", land}) << false << Kind::Unreadable << 3 << QStringList();
        QTest::newRow("an unknown command") << airborne({"forwrad 50:WAIT60", land}) << false
                                            << Kind::UnknownCommand << 3 << QStringList();
        QTest::newRow("a command in upper case") << airborne({"Land:WAIT30", land}) << false << Kind::UnknownCommand << 3 << QStringList();
        QTest::newRow("a distance out of range") << airborne({"forward 600:WAIT400", land}) << false
                                                 << Kind::BadValues << 3 << QStringList();
        QTest::newRow("an angle out of range") << airborne({"cw 400:WAIT400", land}) << false
                                               << Kind::BadValues << 3 << QStringList();
        QTest::newRow("a wrong count of values") << airborne({"forward 50 50:WAIT60", land}) << false
                                                 << Kind::BadValues << 3 << QStringList();
        QTest::newRow("a curve too wide") << airborne({"curve 250 5 0 500 0 0 30:WAIT60", land}) << false
                                          << Kind::BadValues << 3 << QStringList();
        QTest::newRow("movements without command, told once")
            << QStringList{"takeoff:WAIT360", "forward 50:WAIT60", land} << false << Kind::BeforeCommand << 1 << QStringList();
        QTest::newRow("a movement before takeoff")
            << QStringList{"command:WAIT30", "forward 50:WAIT60", "takeoff:WAIT360", land} << false
            << Kind::NotFlying << 2 << QStringList();
        QTest::newRow("a movement after landing") << airborne({"land:WAIT300", "cw 90"}) << false
                                                  << Kind::NotFlying << 4 << QStringList();
        QTest::newRow("takeoff in the air") << airborne({"takeoff:WAIT360", land}) << false
                                            << Kind::AlreadyFlying << 3 << QStringList();
        // The drone is on the floor when "land" comes: it refuses it.
        QTest::newRow("a wait over 15 s in the air") << airborne({"cw 90:WAIT1000", land}) << false
                                                     << Kind::IdleLanding << 3
                                                     << QStringList{expected(Kind::NotFlying, 4)};
        QTest::newRow("sticks turning for ages") << airborne({"rc 0 50 0 100:WAIT99999999999", land}) << false
                                                 << Kind::IdleLanding << 3
                                                 << QStringList{expected(Kind::NotFlying, 4)};
        // A wait of 216 000 ticks is 3 600 000 ms.
        QTest::newRow("a wait of an hour at the end") << airborne({"cw 90:WAIT216000"}) << false
                                                      << Kind::IdleLanding << 3
                                                      << QStringList{expected(Kind::EndsInAir, 3)};
        QTest::newRow("a command the drone of this version does not know")
            << airborne({"motoron:WAIT30", land}) << false << Kind::UnknownCommand << 3 << QStringList();
        QTest::newRow("a command in no guide, noted") << airborne({"downvision 1:WAIT30", land}) << false
                                                      << Kind::Undocumented << 3 << QStringList();
        QTest::newRow("a curve over a pad on one line with the drone")
            << airborne({"curve 50 0 80 100 0 80 30 m1:WAIT600", land}) << false << Kind::BadValues << 3
            << QStringList();
        // At the default speed, 500 cm needs 5000 ms, and WAIT60 gives only 1000 ms.
        QTest::newRow("a wait shorter than the move")
            << airborne({"forward 500:WAIT60", "cw 90:WAIT90", land}) << false << Kind::StillMoving << 3 << QStringList();
        // WAIT180 is 3000 ms, shorter than the take-off.
        QTest::newRow("a wait shorter than the take-off")
            << QStringList{"command:WAIT30", "takeoff:WAIT180", "forward 50:WAIT60", land} << false
            << Kind::StillMoving << 2 << QStringList();
        QTest::newRow("a wait too short at the set speed")
            << airborne({"speed 20:WAIT10", "forward 100:WAIT120", land}) << false << Kind::StillMoving << 4 << QStringList();
        // From 80 cm, up 300 reaches 380, above the default ceiling of 300. Compare "the ceiling
        // exactly", which stops at 300.
        QTest::newRow("above the ceiling") << airborne({"up 300:WAIT200", land}) << false
                                           << Kind::AboveCeiling << 3 << QStringList();
        QTest::newRow("an arc above the ceiling") << airborne({"curve 150 0 220 200 0 0 60:WAIT700", land})
                                                  << false << Kind::AboveCeiling << 3 << QStringList();
        // From 80 cm, down 100 would reach -20.
        QTest::newRow("below the floor") << airborne({"down 100:WAIT60", land}) << false << Kind::BelowFloor << 3 << QStringList();
        // Forward 400 reaches x = 400, past the room's far wall at 300.
        QTest::newRow("out of the room") << airborne({"forward 400:WAIT250", land}) << true
                                         << Kind::OutsideRoom << 3 << QStringList();
        QTest::newRow("out of the room sideways, by sticks")
            << airborne({"rc 0 0 0 0:WAIT30", "rc -100 0 0 0:WAIT90", "rc 0 0 0 0:WAIT30", land}) << true
            << Kind::OutsideRoom << 4 << QStringList();
        QTest::newRow("ends in the air") << airborne({"forward 50:WAIT60"}) << false << Kind::EndsInAir << 3 << QStringList();
    }
    void problems()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, room);
        QFETCH(Kind, kind);
        QFETCH(int, line);
        QFETCH(QStringList, after);
        plan::CheckSettings settings;
        // A room is set only for rows that need one. Without it, no OutsideRoom problem can occur.
        if (room)
            settings.room = plan::RoomBox{-100, 300, -100, 100};
        const plan::CheckResult result = plan::checkPlan(planText(lines), settings);
        // The named problem comes first, then the problems that follow from it, in order, and
        // nothing else.
        QCOMPARE(found(result), QStringList{expected(kind, line)} + after);
        QVERIFY(!result.problems.first().text.isEmpty());
        // Of these kinds, only Undocumented is counted as a note instead of a problem.
        QCOMPARE(result.noteCount(), kind == Kind::Undocumented ? 1 : 0);
    }

    // Plans the drone flies as written.
    void cleanPlans_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a recorded flight") << airborne({"forward 50:WAIT120", "cw 90:WAIT90", "land"});
        // WAIT0 sends the query while the move is still flying, and this is not flagged.
        QTest::newRow("a query while moving") << airborne({"forward 200:WAIT0", "battery?:WAIT150", "land"});
        QTest::newRow("stop cuts a move short") << airborne({"forward 500:WAIT60", "stop:WAIT30", "land"});
        // Long waits on the floor cause no idle landing, because the drone is not in the air.
        QTest::newRow("a long wait on the floor")
            << QStringList{"command:WAIT1200", "takeoff:WAIT360", "land:WAIT1200"};
        QTest::newRow("sticks through a long flight")
            << airborne({"rc 0 50 0 0:WAIT600", "rc 0 50 0 0:WAIT600", "rc 0 0 0 0:WAIT30", "land"});
        QTest::newRow("a mission pad move") << airborne({"go 100 0 100 50 m1:WAIT200", "land"});
        QTest::newRow("the ceiling exactly") << airborne({"up 220:WAIT150", "land"});
    }
    void cleanPlans()
    {
        QFETCH(QStringList, lines);
        // The one-argument checkPlan uses the default settings, so no room and a 300 cm ceiling.
        QCOMPARE(found(plan::checkPlan(planText(lines))), QStringList());
    }

    void summaryOfASquare()
    {
        const QString side = QStringLiteral("forward 100:WAIT90");
        const QString corner = QStringLiteral("cw 90:WAIT90");
        const plan::CheckResult result = plan::checkPlan(
            planText(airborne({side, corner, side, corner, side, corner, side, corner, "land"})));
        QVERIFY(result.problems.isEmpty());
        // 500 + 6000 + 8 * 1500 = 18 500 ms. "land" adds no wait.
        QCOMPARE(result.summary.totalMs, ticks(30) + ticks(360) + 8 * ticks(90));
        // 80 cm up, four sides of 100, and 80 cm down.
        QCOMPARE(qRound(result.summary.lengthCm), 80 + 400 + 80);
        QCOMPARE(qRound(result.summary.highestCm), 80);
        // 141 is the far corner of the 100 cm square: 100 * sqrt(2).
        QCOMPARE(qRound(result.summary.farthestCm), 141);
    }

    void consoleReport()
    {
        const plan::CheckResult result =
            plan::checkPlan(planText(airborne({"forward 600:WAIT60", "up 50:WAIT60"})));
        // (500 + 6000 + 2 * 1000) / 1000 = 8.5, written with one decimal.
        const QString total = QString::number((ticks(30) + ticks(360) + 2 * ticks(60)) / 1000.0, 'f', 1);
        // The refused forward moves nothing, so the path is 80 + 50 = 130 cm, all upward.
        // "Farthest from the start 0.00 m" next to "highest 1.30 m" shows the farthest distance is
        // measured across the floor.
        QCOMPARE(plan::reportText(result),
                 QStringLiteral(
                     "line 3: \"forward 600\": the distance must be 20 to 500 cm, not 600; the drone "
                     "answers it with an error.\n"
                     "line 4: the plan ends with the drone in the air; it lands by itself 15 s after "
                     "the last command (end the plan with \"land\").\n"
                     "2 problems.\n"
                     "Total time %1 s, path 1.30 m, highest point 1.30 m, farthest from the start 0.00 m.\n")
                     .arg(total));
        // reportLines gives one line per entry. A plan that only lands starts with "No problems.".
        QCOMPARE(plan::reportLines(plan::checkPlan(planText(airborne({"land"})))).first(),
                 QStringLiteral("No problems."));
    }

    void settingsKept()
    {
        // The directory and its file are removed when dir goes out of scope.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings empty(file, QSettings::IniFormat);
            const plan::CheckSettings defaults = plan::loadCheckSettings(empty);
            QCOMPARE(defaults.ceilingCm, 300.0);
            QVERIFY(!defaults.room);
        }
        plan::CheckSettings chosen;
        chosen.ceilingCm = 250;
        chosen.room = plan::RoomBox{-50, 400, -150, 120};
        {
            QSettings settings(file, QSettings::IniFormat);
            plan::saveCheckSettings(settings, chosen);
        }
        QSettings again(file, QSettings::IniFormat);
        const plan::CheckSettings read = plan::loadCheckSettings(again);
        QCOMPARE(read.ceilingCm, 250.0);
        QVERIFY(read.room);
        QCOMPARE((QList<double>{read.room->minXCm, read.room->maxXCm, read.room->minYCm, read.room->maxYCm}),
                 (QList<double>{-50, 400, -150, 120}));
        // A value that is not a number gives the default.
        again.setValue(QStringLiteral("flightPath/ceilingCm"), QStringLiteral("high"));
        QCOMPARE(plan::loadCheckSettings(again).ceilingCm, 300.0);
    }

    // ---- the SDK versions ------------------------------------------------------

    void sdkFromAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("version");   // empty: none
        // Numbers read as major and minor digits, then fall to the nearest known version not above
        // them: "25" gives 2.0 and "31" gives 3.0. A single digit is a major version. An "unknown
        // command" answer in any case means 1.3, because 1.3 has no "sdk?". Zero, negatives, words
        // and an empty answer give no version.
        QTest::newRow("2.0 drone") << "20" << "2.0";
        QTest::newRow("3.0 drone") << "30" << "3.0";
        QTest::newRow("a later 2.x") << "25" << "2.0";
        QTest::newRow("a later version") << "31" << "3.0";
        QTest::newRow("with a line end") << "30\r\n" << "3.0";
        QTest::newRow("written as a version") << "2.0" << "2.0";
        QTest::newRow("one digit") << "3" << "3.0";
        QTest::newRow("1.3 drone by number") << "13" << "1.3";
        QTest::newRow("1.3 drone, which has no sdk?") << "unknown command: sdk?" << "1.3";
        QTest::newRow("in capitals") << "Unknown Command" << "1.3";
        QTest::newRow("an error") << "error" << "";
        QTest::newRow("ok") << "ok" << "";
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("negative") << "-20" << "";
        QTest::newRow("no number") << "inf" << "";
    }
    void sdkFromAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, version);
        const std::optional<plan::Sdk> sdk = plan::sdkFromAnswer(answer);
        QCOMPARE(sdk ? plan::sdkName(*sdk) : QString(), version);
    }

    void sdkNames()
    {
        // Every version's name reads back as that version.
        for (plan::Sdk v : plan::kSdks)
            QCOMPARE(plan::sdkFromName(plan::sdkName(v)), std::optional<plan::Sdk>(v));
        // Names must match exactly: "2" is not "2.0", and unknown versions give nothing.
        QCOMPARE(plan::sdkFromName(u"2"), std::nullopt);
        QCOMPARE(plan::sdkFromName(u"4.0"), std::nullopt);
    }

    void unknownTellsTheVersionsThatHaveIt_data()
    {
        QTest::addColumn<plan::Sdk>("sdk");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("problem");
        QTest::newRow("stop on 1.3") << plan::Sdk::V1_3 << "stop"
                                     << "unknown command \"stop\" for a drone of SDK 1.3 (SDK 2.0 and 3.0 have it)";
        QTest::newRow("motoron on 2.0") << plan::Sdk::V2_0 << "motoron"
                                        << "unknown command \"motoron\" for a drone of SDK 2.0 (SDK 3.0 has it)";
        QTest::newRow("the controller's LED on 2.0")
            << plan::Sdk::V2_0 << "EXT led 0 0 255"
            << "unknown command \"EXT led\" for a drone of SDK 2.0 (SDK 3.0 has it)";
        QTest::newRow("in no version") << plan::Sdk::V3_0 << "hover" << "unknown command \"hover\"";
        // A command known in lower case gets a hint instead of the plain unknown-command text.
        QTest::newRow("capitals") << plan::Sdk::V3_0 << "Stop"
                                  << "unknown command \"Stop\" (the drone knows \"stop\": its commands are in lower case)";
        // A 1.3 turn is checked against 2.0's range and gets the range message.
        QTest::newRow("a 1.3 turn on 2.0") << plan::Sdk::V2_0 << "cw 3600" << "the angle must be 1 to 360 degrees, not 3600";
        QTest::newRow("a 3.0 pad on 2.0") << plan::Sdk::V2_0 << "go 100 0 100 50 m-1"
                                          << "the mission pad must be m1 to m8, not \"m-1\"";
        QTest::newRow("over a pad, 3.0 keeps z above it") << plan::Sdk::V3_0 << "go 100 0 -10 50 m1"
                                                          << "the z must be 0 to 500 cm, not -10";
        QTest::newRow("all the modes of the matrix") << plan::Sdk::V3_0 << "EXT mled x rb"
                                                     << "the mode must be g, l, r, u, d, s, sg, sc or sl, not \"x\"";
    }
    void unknownTellsTheVersionsThatHaveIt()
    {
        QFETCH(plan::Sdk, sdk);
        QFETCH(QString, command);
        QFETCH(QString, problem);
        // readCommand parses one command for one version. Its problem text is compared word for
        // word.
        QCOMPARE(plan::readCommand(command, sdk).problem, problem);
    }

    // ---- landing by itself, and waits of any length ------------------------------

    void landsByItselfAndStaysDown()
    {
        // 1200 ticks (20 s) after a move of 0.5 s the drone has landed.
        const plan::FlightPath path = plan::layOut(planText(airborne(
            {"forward 50:WAIT1200", "cw 90:WAIT60", "takeoff:WAIT360", "forward 50:WAIT60", "land"})));
        QList<bool> flying, accepted;
        for (const plan::Step &s : path.steps) {
            flying << s.flying;
            accepted << s.accepted();
        }
        // Step 3, the turn, finds the drone landed. The turn is refused, and the take-off after it
        // is accepted.
        QCOMPARE(flying, (QList<bool>{false, true, true, false, true, true, false}));
        QCOMPARE(accepted, (QList<bool>{true, true, true, false, true, true, true}));
        const plan::Step &turn = path.steps[3];
        // The 15 s count starts when the 500 ms forward move ends, not when its line is due.
        QCOMPARE(turn.idleLandingMs, path.steps[2].dueMs + 500 + plan::kIdleLandMs);
        QCOMPARE(rounded(turn.pose), (QList<int>{50, 0, 0, 0}));
        // Its way is the landing: the drawing shows the drone come down.
        QCOMPARE(turn.lastPoint, turn.firstPoint + 1);
        QCOMPARE(rounded(path.points[turn.lastPoint]), (QList<int>{50, 0, 0}));
        // On the schedule: in the air, half way down, then down.
        QCOMPARE(qRound(path.poseAt(turn.idleLandingMs - 1).z), 80);
        // Halfway through the landing, z is 40, half of the 80 cm hover.
        QCOMPARE(qRound(path.poseAt(turn.idleLandingMs + plan::kLandMs / 2).z), 40);
        // The drone is already down before the turn is due.
        QCOMPARE(qRound(path.poseAt(turn.dueMs - 1).z), 0);
        // The take-off after it flies from the floor.
        QCOMPARE(qRound(path.poseAt(path.steps[4].dueMs + plan::kTakeoffMs / 2).z), 40);

        // check() works on a path that is already laid out, without reading the text again.
        const plan::CheckResult result = plan::check(path);
        QCOMPARE(found(result), (QStringList{expected(Kind::IdleLanding, 3), expected(Kind::NotFlying, 4)}));
        // The problem text names the line after which the drone landed by itself.
        QVERIFY2(result.problems[1].text.contains(QLatin1String("landed by itself after line 3")),
                 qPrintable(result.problems[1].text));
    }

    void unreadableLinesDoNotKeepItUp()
    {
        // Datagrams the drone cannot read are no commands: it lands 15 s
        // after the move, and the first line after that finds it down.
        const plan::FlightPath path = plan::layOut(
            planText(airborne({"forward 50:WAIT600", ":WAIT600", "\t:WAIT600", "cw 90", "land"})));
        QList<qint64> landings;
        for (const plan::Step &s : path.steps)
            landings << (s.idleLandingMs >= 0 ? s.line : 0);
        QCOMPARE(landings, (QList<qint64>{0, 0, 0, 0, 5, 0, 0}));
    }

    void absurdWaitsAreLongHovers_data()
    {
        QTest::addColumn<QString>("wait");
        // 216 000 ticks is 3 600 000 ms. 1 892 160 000 ticks is about 3.15e10 ms. The third value
        // in ticks comes close to what a qint64 holds once it is turned into ms. The last value
        // cannot be held at all.
        QTest::newRow("an hour") << "216000";
        QTest::newRow("a year") << "1892160000";
        QTest::newRow("near the 64-bit limit") << "542551296285575047";
        QTest::newRow("past it") << "99999999999999999999999";
    }
    void absurdWaitsAreLongHovers()
    {
        QFETCH(QString, wait);
        // Steps 2 to 6 are the rc, a forward on the floor, a new take-off, the turn and "land".
        const QStringList lines = airborne({"rc 0 50 0 100:WAIT" + wait, "forward 50:WAIT60", "takeoff:WAIT360",
                                            "cw 90:WAIT" + wait, "land:WAIT" + wait});
        const plan::FlightPath path = plan::layOut(planText(lines));
        QCOMPARE(path.steps.size(), lines.size());
        qint64 due = 0;
        for (const plan::Step &s : path.steps) {
            // Due times must never go back. A wait that wrapped round past the qint64 range would
            // make them go back.
            QVERIFY(s.dueMs >= due);
            QVERIFY(std::isfinite(s.pose.x) && std::isfinite(s.pose.z) && std::isfinite(s.pose.heading));
            due = s.dueMs;
        }
        QVERIFY(path.totalMs() >= path.steps.last().dueMs);
        // The sticks are held until the drone lands: 15 s, however long the wait.
        QCOMPARE(path.steps[2].motion.durationMs, plan::kIdleLandMs);
        // Each long wait in the air ends on the floor, and the take-off
        // after one flies again.
        QList<bool> flying;
        for (const plan::Step &s : path.steps)
            flying << s.flying;
        QCOMPARE(flying, (QList<bool>{false, true, true, false, true, true, false}));
        // Even at the largest time, the pose is finite and on the floor.
        const plan::Pose late = path.poseAt(std::numeric_limits<qint64>::max());
        QVERIFY(std::isfinite(late.x) && late.z == 0);
        const plan::CheckResult result = plan::check(path);
        QVERIFY(found(result).contains(expected(Kind::IdleLanding, 3)));
        QVERIFY(std::all_of(result.problems.cbegin(), result.problems.cend(),
                            [](const Problem &p) { return !p.text.contains(u'-'); }));   // no wrapped-round times
    }

    // ---- the simulator and the check agree -----------------------------------

    // Every number's range at its edges and one past them, and commands
    // cut short or misspelt, with the verdict each version's guide gives:
    // the check and the simulator of that version both give it.
    void simulatorAgrees_data()
    {
        // Each verdicts call adds one row for each of 1.3, 2.0 and 3.0.
        verdictColumns();
        // Moves: 20 to 500 cm in every version.
        verdicts("forward 19", false, false, false);
        verdicts("forward 20", true, true, true);
        verdicts("back 500", true, true, true);
        verdicts("back 501", false, false, false);
        verdicts("up 19", false, false, false);
        verdicts("down 500", true, true, true);
        verdicts("left 501", false, false, false);
        verdicts("right 20", true, true, true);
        // Turns: 1 to 3600 in 1.3, 1 to 360 later.
        verdicts("cw 0", false, false, false);
        verdicts("cw 1", true, true, true);
        verdicts("ccw 361", true, false, false);
        verdicts("ccw 3600", true, false, false);
        // Speed and sticks.
        verdicts("speed 9", false, false, false);
        verdicts("speed 10", true, true, true);
        verdicts("speed 100", true, true, true);
        verdicts("speed 101", false, false, false);
        verdicts("rc -100 100 -100 100", true, true, true);
        verdicts("rc -101 0 0 0", false, false, false);
        verdicts("rc 0 0 101 0", false, false, false);
        // go: 20 to 500 in 1.3, -500 to 500 from 2.0; speed 10 to 100.
        verdicts("go 500 500 500 100", true, true, true);
        verdicts("go 501 30 30 50", false, false, false);
        verdicts("go -500 30 30 50", false, true, true);
        verdicts("go -501 30 30 50", false, false, false);
        verdicts("go 100 30 30 9", false, false, false);
        verdicts("go 100 30 30 10", true, true, true);
        verdicts("go 100 30 30 101", false, false, false);
        verdicts("go 19 20 20 50", false, false, false);
        // curve: speed 10 to 60; an arc of 0.5 to 10 m.
        verdicts("curve 50 50 20 100 20 20 60", true, true, true);
        verdicts("curve 50 50 20 100 20 20 61", false, false, false);
        verdicts("curve 50 50 20 100 20 20 9", false, false, false);
        verdicts("curve 501 0 0 500 500 0 30", false, false, false);
        // The points are in one line with the start, so no circle passes through them.
        verdicts("curve 100 0 0 200 0 0 30", false, false, false);        // no arc
        verdicts("curve 49 49 0 98 0 0 30", false, false, false);         // 0.49 m
        verdicts("curve 250 100 0 500 0 0 30", false, true, true);        // 3.6 m
        verdicts("curve 250 20 0 500 0 0 30", false, false, false);       // 15.7 m
        // Mission pads.
        verdicts("go 100 0 0 50 m1", false, true, true);
        verdicts("go 100 0 0 50 m9", false, false, false);
        verdicts("go 100 0 0 50 m-3", false, false, false);
        // Words and counts.
        verdicts("flip b", true, true, true);
        verdicts("flip x", false, false, false);
        verdicts("forward", false, false, false);
        verdicts("forward ten", false, false, false);
        verdicts("forward 50.5", false, false, false);
        verdicts("hover", false, false, false);
        verdicts("mdirection", false, false, false);
        verdicts("EXT", false, false, false);
        verdicts("EXT led", false, false, false);
        // 3.0's settings and the open-source controller's.
        verdicts("port 1025 65535", false, false, true);
        verdicts("port 8890 65536", false, false, false);
        verdicts("setbitrate 0", false, false, true);
        verdicts("EXT led 0 0 0", false, false, true);
        verdicts("EXT led br 0.1 0 0 255", false, false, true);
        verdicts("EXT led bl 10.1 255 0 0 0 0 255", false, false, false);
        verdicts("EXT mled sl 0", false, false, true);
        // With 70 characters after "1 ", 3.0 accepts; with 71 (next row), no version does.
        verdicts(qPrintable(QStringLiteral("EXT mled l r 1 ") + QString(70, u'a')), false, false, true);
        verdicts(qPrintable(QStringLiteral("EXT mled l r 1 ") + QString(71, u'a')), false, false, false);
    }
    void simulatorAgrees()
    {
        // Reads the current row and checks it against both the plan check and the simulator.
        compareVerdicts();
    }

    // What each version takes, as its guide and the issue say; both the
    // check and the simulator of that version must agree.
    void versions_data()
    {
        verdictColumns();
        // Commands by version.
        verdicts("stop", false, true, true);
        verdicts("mon", false, true, true);
        verdicts("mdirection 2", false, true, true);
        verdicts("ap lab secret", false, true, true);
        verdicts("sdk?", false, true, true);
        verdicts("sn?", false, true, true);
        verdicts("motoron", false, false, true);
        verdicts("motoroff", false, false, true);
        verdicts("reboot", false, false, true);
        verdicts("setfps high", false, false, true);
        verdicts("setfps fast", false, false, false);
        verdicts("setbitrate 5", false, false, true);
        verdicts("setbitrate 6", false, false, false);
        verdicts("setresolution low", false, false, true);
        verdicts("port 8890 11111", false, false, true);
        verdicts("port 1024 11111", false, false, false);
        verdicts("wifisetchannel 149", false, false, true);
        verdicts("multiwifi lab secret", false, false, true);
        verdicts("hardware?", false, false, true);
        verdicts("wifiversion?", false, false, true);
        verdicts("ap?", false, false, true);
        verdicts("ssid?", false, false, true);
        verdicts("EXT led 255 0 0", false, false, true);
        verdicts("EXT led 256 0 0", false, false, false);
        verdicts("EXT led br 2.5 0 0 255", false, false, true);
        verdicts("EXT led br 2.6 0 0 255", false, false, false);
        verdicts("EXT led bl 10 255 0 0 0 0 255", false, false, true);
        verdicts("EXT mled g rbp0rbp0", false, false, true);
        verdicts("EXT mled g rbx", false, false, false);
        verdicts("EXT mled l r 1.5 hello class", false, false, true);
        verdicts("EXT mled u g 0.5 rrbb", false, false, true);
        verdicts("EXT mled s p heart", false, false, true);
        verdicts("EXT mled sc", false, false, true);
        verdicts("EXT mled sl 255", false, false, true);
        verdicts("EXT mled sl 256", false, false, false);
        verdicts("EXT tof?", false, false, true);
        verdicts("EXT version?", false, false, true);
        // The 1.3 queries stay: later drones answer them.
        verdicts("height?", true, true, true);
        verdicts("tof?", true, true, true);
        verdicts("acceleration?", true, true, true);
        // Found by users, in no guide: taken, with a note.
        verdicts("downvision 1", true, true, true);
        verdicts("downvision 2", false, false, false);
        verdicts("keepalive", true, true, true);
        verdicts("mid?", true, true, true);
        // Turns.
        verdicts("cw 360", true, true, true);
        verdicts("cw 3600", true, false, false);
        verdicts("ccw 3601", false, false, false);
        // go and curve: 20 to 500 in 1.3; either sign and the ±20 rule from 2.0.
        verdicts("go 100 0 0 50", false, true, true);
        verdicts("go -100 30 30 50", false, true, true);
        // These rows and "go 100 0 0 50" show that, from 2.0, a target with every coordinate
        // between -20 and 20 (20 included) is refused. One coordinate beyond that range is enough
        // to be accepted.
        verdicts("go 20 20 20 50", true, false, false);
        verdicts("go 10 10 10 20", false, false, false);
        verdicts("curve 50 50 20 100 20 20 30", true, true, true);
        verdicts("curve 50 50 0 100 0 0 30", false, true, true);
        verdicts("curve 20 20 20 100 20 20 30", false, false, false);
        // Mission pads: m1 to m8, and m-1, m-2 from 3.0, which also keeps z
        // at 0 or above over a pad.
        verdicts("go 50 0 100 50 m1", false, true, true);
        verdicts("go 50 0 100 50 m-1", false, false, true);
        verdicts("go 50 0 100 50 m-2", false, false, true);
        // z = -10 over a pad is accepted by 2.0 and refused by 3.0.
        verdicts("go 50 0 -10 50 m1", false, true, false);
        verdicts("go 50 0 100 50 m0", false, false, false);
        verdicts("curve 50 50 80 100 0 80 30 m1", false, true, true);
        verdicts("curve 50 50 -80 100 0 80 30 m1", false, true, false);
        // The jump: the ±20 rule; 2.0 gives no yaw range, 3.0's ranges are
        // unverified (only the count and whole numbers are asked for).
        verdicts("jump 10 10 10 50 0 m1 m1", false, false, false);
        verdicts("jump 100 0 100 50 90 m1 m1", false, true, true);
        verdicts("jump 100 0 100 50 720 m1 m1", false, true, true);
        verdicts("jump 100 0 100 200 90 m1 m1", false, false, true);
        verdicts("jump 100 0 100 50 m1 m1", false, false, false);
        verdicts("jump 100 0 100 50 90 m-1 m1", false, false, true);
        // "curve ... mid" runs through the drone (here over the pad, 80 cm
        // up), not through the pad's centre: on one line with the drone it
        // has no arc; through the floor under it, it has one.
        verdicts("curve 50 0 80 100 0 80 30 m1", false, false, false);
        verdicts("curve 50 0 0 100 0 0 30 m1", false, true, true);
    }
    void versions()
    {
        // Same comparison as simulatorAgrees, on this slot's rows.
        compareVerdicts();
    }

    // A plan of a version: checked for it, kept with the other settings.
    void versionChoiceIsKept()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // Empty settings give the default version.
        QCOMPARE(plan::loadCheckSettings(settings).sdk, plan::kDefaultSdk);
        plan::CheckSettings chosen;
        chosen.sdk = plan::Sdk::V1_3;
        plan::saveCheckSettings(settings, chosen);
        QCOMPARE(plan::loadCheckSettings(settings).sdk, plan::Sdk::V1_3);
        // A stored name that is not a known version falls back to the default.
        settings.setValue(QStringLiteral("flightPath/sdk"), QStringLiteral("9.9"));
        QCOMPARE(plan::loadCheckSettings(settings).sdk, plan::kDefaultSdk);
        chosen.sdk = plan::Sdk::V3_0;
        // "motoroff" is clean on 3.0 and an unknown command on 2.0.
        QCOMPARE(found(plan::checkPlan(planText(airborne({"motoroff:WAIT30", "land"})), chosen)), QStringList());
        chosen.sdk = plan::Sdk::V2_0;
        QCOMPARE(found(plan::checkPlan(planText(airborne({"motoroff:WAIT30", "land"})), chosen)),
                 QStringList{expected(Kind::UnknownCommand, 3)});
    }

    void notesAreNoProblems()
    {
        const plan::CheckResult result = plan::checkPlan(planText(airborne({"keepalive:WAIT30", "land"})));
        QCOMPARE(result.problemCount(), 0);
        QCOMPARE(result.noteCount(), 1);
        const QStringList lines = plan::reportLines(result);
        // The note line, the count line and one more.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("line 3 (note): \"keepalive\" is in no SDK guide; drones users tried take "
                                          "it, but this one may answer \"unknown command\"."));
        QCOMPARE(lines[1], QStringLiteral("No problems, 1 note."));
        const plan::CheckResult both =
            plan::checkPlan(planText(airborne({"keepalive:WAIT30", "mid?:WAIT30", "forwrad 50:WAIT30"})));
        // The notes are "keepalive" and "mid?". The two problems are the unknown "forwrad" and,
        // with no "land", the end in the air.
        QCOMPARE(plan::countText(both), QStringLiteral("2 problems, 2 notes."));
    }
};

// No application object is created. The slots use no widgets.
QTEST_APPLESS_MAIN(TestPlan)
#include "test_plan.moc"
