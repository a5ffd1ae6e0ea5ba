// The flight plan's path and check: poses after plans that must close, go
// and curve end points, the arc's middle, stick flight, line numbers and due
// times, one row for each kind of problem, the summary and the console
// report, the kept settings, and the drone simulator agreeing with the
// check on commands at their range edges.

#include "DroneModel.h"

#include "plan/DroneRules.h"
#include "plan/FlightPath.h"
#include "plan/PlanCheck.h"

#include <QHash>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using plan::Problem;
using Kind = plan::Problem::Kind;

Q_DECLARE_METATYPE(plan::Problem::Kind)

namespace {

// The lines of a plan as the "Original" form holds them.
QString planText(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The opening every recorded plan has: listening and in the air.
const QStringList kAirborne = {QStringLiteral("command:WAIT30"), QStringLiteral("takeoff:WAIT360")};

QStringList airborne(const QStringList &more)
{
    return kAirborne + more;
}

QList<int> rounded(const plan::Pose &p)
{
    return {qRound(p.x), qRound(p.y), qRound(p.z), qRound(p.heading)};
}

QList<int> rounded(const plan::Point &p)
{
    return {qRound(p.x), qRound(p.y), qRound(p.z)};
}

// "kind@line" for each problem, in order: a whole list compares at once.
QStringList found(const plan::CheckResult &result)
{
    QStringList out;
    for (const Problem &p : result.problems)
        out << QStringLiteral("%1@%2").arg(int(p.kind)).arg(p.line);
    return out;
}

QString expected(Kind kind, int line)
{
    return QStringLiteral("%1@%2").arg(int(kind)).arg(line);
}

// The drone simulator, listening and in the air with nothing to do.
struct FlyingSim {
    sim::DroneModel model;
    qint64 now = 0;
    FlyingSim()
    {
        model.handle("command", now);
        model.handle("takeoff", now);
        now = plan::kTakeoffMs + 1;
        model.advance(now);
    }

    // Whether the drone takes the command: answers other than an error, a
    // move answered later, or stick values that move it.
    bool takes(const QByteArray &command)
    {
        const sim::Pose before = model.pose();
        constexpr quint64 kTag = 99;
        for (const sim::Reply &r : model.handle(command, now, kTag)) {
            if (r.tag != kTag)
                continue;
            if (!r.answer)
                break;   // "rc": judged by its effect below
            return *r.answer != "error" && !r.answer->startsWith("unknown command");
        }
        const sim::Pose after = model.pose();
        const bool moved = before.x != after.x || before.y != after.y || before.z != after.z
                           || before.yaw != after.yaw;
        if (!command.startsWith("rc "))
            return true;   // a move under way: answered when done
        model.advance(now + 100);
        const sim::Pose later = model.pose();
        return moved || later.x != after.x || later.y != after.y || later.z != after.z
               || later.yaw != after.yaw;
    }
};

} // namespace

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
        QTest::newRow("a square of four sides and turns closes")
            << airborne({side, corner, side, corner, side, corner, side, corner}) << QList<int>{0, 0, 80, 360};
        QTest::newRow("out and back closes") << airborne({"forward 200:WAIT150", "back 200:WAIT150"})
                                             << QList<int>{0, 0, 80, 0};
        QTest::newRow("out, turn about and back closes")
            << airborne({"forward 150:WAIT120", "cw 180:WAIT150", "forward 150:WAIT120"})
            << QList<int>{0, 0, 80, 180};
        QTest::newRow("left and right go across the heading")
            << airborne({"cw 90:WAIT90", "left 100:WAIT90"}) << QList<int>{100, 0, 80, 90};
        QTest::newRow("ccw turns the other way") << airborne({"ccw 90:WAIT90", "right 50:WAIT60"})
                                                 << QList<int>{50, 0, 80, -90};
        QTest::newRow("up and down") << airborne({"up 100:WAIT90", "down 50:WAIT60"})
                                     << QList<int>{0, 0, 130, 0};
        QTest::newRow("go in the drone's own frame") << airborne({"cw 90:WAIT90", "go 100 50 20 60:WAIT150"})
                                                     << QList<int>{50, -100, 100, 90};
        QTest::newRow("curve ends at its second point") << airborne({"curve 50 50 0 100 0 0 20:WAIT500"})
                                                        << QList<int>{100, 0, 80, 0};
        QTest::newRow("curve when turned") << airborne({"ccw 90:WAIT90", "curve 50 50 0 100 0 0 20:WAIT500"})
                                           << QList<int>{0, 100, 80, -90};
        QTest::newRow("flip stays in place") << airborne({"flip l:WAIT150"}) << QList<int>{0, 0, 80, 0};
        QTest::newRow("land to the floor") << airborne({"forward 50:WAIT60", "land"}) << QList<int>{50, 0, 0, 0};
        QTest::newRow("emergency drops to the floor") << airborne({"forward 50:WAIT60", "emergency"})
                                                      << QList<int>{50, 0, 0, 0};
        QTest::newRow("down past the floor holds at the lowest height") << airborne({"down 100:WAIT60"})
                                                                        << QList<int>{0, 0, 20, 0};
        QTest::newRow("a plan without command is drawn as if it was sent")
            << QStringList{"takeoff:WAIT360", "forward 100:WAIT90"} << QList<int>{100, 0, 80, 0};
        QTest::newRow("moves on the floor are refused") << QStringList{"command:WAIT30", "forward 100:WAIT90"}
                                                        << QList<int>{0, 0, 0, 0};
        QTest::newRow("a bad value moves nothing") << airborne({"forward 600:WAIT90"}) << QList<int>{0, 0, 80, 0};
        QTest::newRow("slow speed changes no pose") << airborne({"speed 20:WAIT10", "forward 100:WAIT320"})
                                                    << QList<int>{100, 0, 80, 0};
        QTest::newRow("sticks ahead, held for the wait") << airborne({"rc 0 50 0 0:WAIT60", "rc 0 0 0 0"})
                                                         << QList<int>{50, 0, 80, 0};
        QTest::newRow("sticks right and up") << airborne({"rc 100 0 100 0:WAIT60", "rc 0 0 0 0"})
                                             << QList<int>{0, -100, 130, 0};
        // 1 s at 100 cm/s turning 90 degrees a second: a quarter circle of
        // radius 200/pi cm.
        QTest::newRow("sticks ahead while turning bend into an arc")
            << airborne({"rc 0 100 0 100:WAIT60", "rc 0 0 0 0"}) << QList<int>{64, -64, 80, 90};
    }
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
        QTest::newRow("half circle ahead") << "curve 50 50 0 100 0 0 20" << QList<int>{50, 50, 80}
                                           << QList<int>{50, 0, 80} << 157;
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
        QVERIFY(s.lastPoint - s.firstPoint > 8);   // sampled, not a chord
        QCOMPARE(rounded(path.points[(s.firstPoint + s.lastPoint) / 2]), middle);
        const double radius = std::hypot(middle[0] - centre[0], middle[1] - centre[1], middle[2] - centre[2]);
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
        QCOMPARE(due, (QList<qint64>{0, 500, 3500, 5500, 7000}));
        QCOMPARE(texts, (QStringList{"command", "takeoff", "forward 50", "cw 90", "land"}));
        QCOMPARE(path.totalMs(), 7000);
        QCOMPARE(path.stepOfLine(7), 3);
        QCOMPARE(path.stepOfLine(2), -1);
    }

    // Laying out only where the text changed gives what a whole layout gives.
    void layOutWhereItChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString recorded = planText(airborne({"speed 50:WAIT10", "forward 100:WAIT150", "rc 0 30 0 20:WAIT9"}));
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
        QTest::newRow("a line end taken away") << recorded << recorded.chopped(1);
        QTest::newRow("from nothing") << QString() << recorded;
        QTest::newRow("to nothing") << recorded << QString();
    }
    void layOutWhereItChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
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
        QCOMPARE(shape(plan::layOut(after, plan::layOut(before), before)), shape(whole));
    }

    void approximateSteps()
    {
        const plan::FlightPath path = plan::layOut(
            planText(airborne({"rc 0 40 0 0:WAIT30", "go 100 0 100 50 m1:WAIT200", "forward 50:WAIT60"})));
        QList<bool> approximate;
        for (const plan::Step &s : path.steps)
            approximate << s.approximate;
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
        // takeoff due 500 ms (6 s), forward 100 due 6500 ms (1 s), cw 90 due 8000 ms (1 s).
        QTest::newRow("before PLAY's first command") << qint64(-1) << QList<int>{0, 0, 0, 0};
        QTest::newRow("half way up") << qint64(3500) << QList<int>{0, 0, 40, 0};
        QTest::newRow("up, the move not begun") << qint64(6500) << QList<int>{0, 0, 80, 0};
        QTest::newRow("a quarter of the move") << qint64(6750) << QList<int>{25, 0, 80, 0};
        QTest::newRow("move done") << qint64(7900) << QList<int>{100, 0, 80, 0};
        QTest::newRow("turning") << qint64(8500) << QList<int>{100, 0, 80, 45};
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
        QTest::addColumn<bool>("room");   // a room 4 m by 2 m, from 1 m behind the start
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("line");
        const QString land = QStringLiteral("land");
        QTest::newRow("an empty command") << airborne({":WAIT30", land}) << false << Kind::Unreadable << 3;
        QTest::newRow("an unknown command") << airborne({"forwrad 50:WAIT60", land}) << false
                                            << Kind::UnknownCommand << 3;
        QTest::newRow("a command in upper case") << airborne({"Land:WAIT30", land}) << false << Kind::UnknownCommand << 3;
        QTest::newRow("a distance out of range") << airborne({"forward 600:WAIT400", land}) << false
                                                 << Kind::BadValues << 3;
        QTest::newRow("an angle out of range") << airborne({"cw 400:WAIT400", land}) << false
                                               << Kind::BadValues << 3;
        QTest::newRow("a wrong count of values") << airborne({"forward 50 50:WAIT60", land}) << false
                                                 << Kind::BadValues << 3;
        QTest::newRow("a curve too wide") << airborne({"curve 250 5 0 500 0 0 30:WAIT60", land}) << false
                                          << Kind::BadValues << 3;
        QTest::newRow("movements without command, told once")
            << QStringList{"takeoff:WAIT360", "forward 50:WAIT60", land} << false << Kind::BeforeCommand << 1;
        QTest::newRow("a movement before takeoff")
            << QStringList{"command:WAIT30", "forward 50:WAIT60", "takeoff:WAIT360", land} << false
            << Kind::NotFlying << 2;
        QTest::newRow("a movement after landing") << airborne({"land:WAIT300", "cw 90"}) << false
                                                  << Kind::NotFlying << 4;
        QTest::newRow("takeoff in the air") << airborne({"takeoff:WAIT360", land}) << false
                                            << Kind::AlreadyFlying << 3;
        QTest::newRow("a wait over 15 s in the air") << airborne({"cw 90:WAIT1000", land}) << false
                                                     << Kind::IdleLanding << 3;
        QTest::newRow("sticks turning for ages") << airborne({"rc 0 50 0 100:WAIT99999999999", land}) << false
                                                 << Kind::IdleLanding << 3;
        QTest::newRow("a wait shorter than the move")
            << airborne({"forward 500:WAIT60", "cw 90:WAIT90", land}) << false << Kind::StillMoving << 3;
        QTest::newRow("a wait shorter than the take-off")
            << QStringList{"command:WAIT30", "takeoff:WAIT180", "forward 50:WAIT60", land} << false
            << Kind::StillMoving << 2;
        QTest::newRow("a wait too short at the set speed")
            << airborne({"speed 20:WAIT10", "forward 100:WAIT120", land}) << false << Kind::StillMoving << 4;
        QTest::newRow("above the ceiling") << airborne({"up 300:WAIT200", land}) << false
                                           << Kind::AboveCeiling << 3;
        QTest::newRow("an arc above the ceiling") << airborne({"curve 150 0 220 200 0 0 60:WAIT700", land})
                                                  << false << Kind::AboveCeiling << 3;
        QTest::newRow("below the floor") << airborne({"down 100:WAIT60", land}) << false << Kind::BelowFloor << 3;
        QTest::newRow("out of the room") << airborne({"forward 400:WAIT250", land}) << true
                                         << Kind::OutsideRoom << 3;
        QTest::newRow("out of the room sideways, by sticks")
            << airborne({"rc 0 0 0 0:WAIT30", "rc -100 0 0 0:WAIT90", "rc 0 0 0 0:WAIT30", land}) << true
            << Kind::OutsideRoom << 4;
        QTest::newRow("ends in the air") << airborne({"forward 50:WAIT60"}) << false << Kind::EndsInAir << 3;
    }
    void problems()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, room);
        QFETCH(Kind, kind);
        QFETCH(int, line);
        plan::CheckSettings settings;
        if (room)
            settings.room = plan::RoomBox{-100, 300, -100, 100};
        const plan::CheckResult result = plan::checkPlan(planText(lines), settings);
        QCOMPARE(found(result), QStringList{expected(kind, line)});
        QVERIFY(!result.problems.first().text.isEmpty());
    }

    // Plans the drone flies as written.
    void cleanPlans_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a recorded flight") << airborne({"forward 50:WAIT120", "cw 90:WAIT90", "land"});
        QTest::newRow("a query while moving") << airborne({"forward 200:WAIT0", "battery?:WAIT150", "land"});
        QTest::newRow("stop cuts a move short") << airborne({"forward 500:WAIT60", "stop:WAIT30", "land"});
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
        QCOMPARE(found(plan::checkPlan(planText(lines))), QStringList());
    }

    void summaryOfASquare()
    {
        const QString side = QStringLiteral("forward 100:WAIT90");
        const QString corner = QStringLiteral("cw 90:WAIT90");
        const plan::CheckResult result = plan::checkPlan(
            planText(airborne({side, corner, side, corner, side, corner, side, corner, "land"})));
        QVERIFY(result.problems.isEmpty());
        QCOMPARE(result.summary.totalMs, 500 + 6000 + 8 * 1500);
        QCOMPARE(qRound(result.summary.lengthCm), 80 + 400 + 80);
        QCOMPARE(qRound(result.summary.highestCm), 80);
        QCOMPARE(qRound(result.summary.farthestCm), 141);
    }

    void consoleReport()
    {
        const plan::CheckResult result =
            plan::checkPlan(planText(airborne({"forward 600:WAIT60", "up 50:WAIT60"})));
        QCOMPARE(plan::reportText(result),
                 QStringLiteral(
                     "line 3: \"forward 600\": the distance must be 20 to 500 cm, not 600; the drone "
                     "answers it with an error.\n"
                     "line 4: the plan ends with the drone in the air; it lands by itself 15 s after "
                     "the last command (end the plan with \"land\").\n"
                     "2 problems.\n"
                     "Total time 8.5 s, path 1.30 m, highest point 1.30 m, farthest from the start 0.00 m.\n"));
        QCOMPARE(plan::reportLines(plan::checkPlan(planText(airborne({"land"})))).first(),
                 QStringLiteral("No problems."));
    }

    void settingsKept()
    {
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

    // ---- the simulator and the check agree -----------------------------------

    void simulatorAgrees_data()
    {
        QTest::addColumn<QString>("command");
        // Every number of every form without a mission pad, at its edges
        // and one past them, the others in range.
        QSet<QString> rows;
        const auto row = [&rows](const QString &c) {
            if (!rows.contains(c))
                QTest::newRow(qPrintable(c)) << c;
            rows.insert(c);
        };
        // In range, with an arc where there must be one.
        const QHash<QString, QString> fineNumbers = {{"go", "100 30 30 30"}, {"curve", "50 50 0 100 0 0 30"}};
        for (const plan::CommandForm &f : plan::commandForms()) {
            const bool pad = std::any_of(f.values.cbegin(), f.values.cend(), [](const plan::ValueRule &v) {
                return v.kind == plan::ValueRule::Kind::Pad;
            });
            if (pad)
                continue;
            QStringList fine = fineNumbers.value(f.word).split(u' ', Qt::SkipEmptyParts);
            for (qsizetype i = fine.size(); i < f.values.size(); ++i) {
                const plan::ValueRule &v = f.values[i];
                if (v.kind == plan::ValueRule::Kind::Choice)
                    fine << v.choices.first();
                else if (v.kind == plan::ValueRule::Kind::Word)
                    fine << QStringLiteral("lesson");
                else
                    fine << QString::number(std::clamp(30, v.lo, v.hi));
            }
            row((QStringList{f.word} + fine).join(u' '));
            for (qsizetype i = 0; i < f.values.size(); ++i) {
                const plan::ValueRule &v = f.values[i];
                if (v.kind != plan::ValueRule::Kind::Number)
                    continue;
                for (int n : {v.lo - 1, v.lo, v.hi, v.hi + 1}) {
                    QStringList values = fine;
                    values[i] = QString::number(n);
                    row((QStringList{f.word} + values).join(u' '));
                }
            }
        }
        for (const char *c : {"go 20 -20 20 50", "go 20 -20 21 50", "curve 50 50 0 100 0 0 60",
                              "curve 49 49 0 98 0 0 30", "curve 1000 0 0 500 500 0 30",
                              "curve 500 0 1 -500 0 -1 30", "curve 100 0 0 200 0 0 30",
                              "curve 10 10 10 100 0 0 30", "flip b", "flip x", "forward", "forward ten",
                              "forward 50.5", "forward +50", "land now", "hover", "TAKEOFF", "wifi lesson",
                              "go 100 0 0 50 m9", "mdirection"})
            row(QString::fromLatin1(c));
    }
    void simulatorAgrees()
    {
        QFETCH(QString, command);
        FlyingSim sim;
        const bool simTakes = sim.takes(command.toUtf8());
        const plan::CheckResult result =
            plan::checkPlan(planText(airborne({command + ":WAIT6000", "land"})));
        bool checkTakes = true;
        for (const Problem &p : result.problems) {
            if (p.line == 3 && p.kind <= Kind::AlreadyFlying)
                checkTakes = false;
        }
        QCOMPARE(checkTakes, simTakes);
    }
};

QTEST_APPLESS_MAIN(TestPlan)
#include "test_plan.moc"
