// The commands file beside a flight log: the link's reports paired into
// rows in the order sent (an answer on its own command, "no answer" when
// its time ran out, a late answer on a row of its own, stick values owed
// none, the link's own datagrams left out), the rows as written, and the
// file read back with a late answer joined to its command.

#include "flightlog/Commands.h"

#include <QTest>

#include <cmath>

using flightlog::CommandRow;
using flightlog::CommandRows;

namespace {

answers::Sent sentOf(const QString &command, qint64 linkMs, bool silent = false)
{
    answers::Sent s;
    s.command = command;
    s.sentMs = linkMs;
    s.silent = silent;
    return s;
}

answers::Match matchOf(answers::Match::Type type, const answers::Sent &command)
{
    answers::Match m;
    m.type = type;
    m.command = command;
    m.isOk = true;
    return m;
}

QByteArray written(const QList<CommandRow> &rows)
{
    QByteArray bytes;
    for (const CommandRow &row : rows)
        flightlog::appendCommandRow(bytes, row);
    return bytes;
}

const QString kDrone = QStringLiteral("127.0.0.2");

} // namespace

class TestCommandLog : public QObject {
    Q_OBJECT
private slots:
    void rowsInTheOrderSent()
    {
        CommandRows rows;
        // Link times 500 on, flight times 3000 on: the link's only name
        // the commands.
        rows.sent(kDrone, QStringLiteral("takeoff"), 500, 3120, true);
        rows.sent(kDrone, QStringLiteral("rc 0 40 0 0"), 510, 3130, false);
        rows.sent(kDrone, QStringLiteral("forward 50"), 520, 3140, true);
        // The stick values are complete, but wait behind the take-off.
        QVERIFY(rows.takeReady().isEmpty());
        rows.answered(kDrone, QStringLiteral("ok"), matchOf(answers::Match::Type::OnTime, sentOf("takeoff", 500)), 8904);
        QCOMPARE(written(rows.takeReady()), QByteArray("3.120,takeoff,ok,8.904,127.0.0.2,\r\n"
                                                       "3.130,rc 0 40 0 0,,,127.0.0.2,\r\n"));
        // Overdue, then answered late: "no answer", and the late answer
        // on a row of its own with the command's time.
        // (the late answer before the next write, too).
        rows.overdue(kDrone, sentOf("forward 50", 520));
        rows.answered(kDrone, QStringLiteral("ok"), matchOf(answers::Match::Type::Late, sentOf("forward 50", 520)), 9100);
        QCOMPARE(written(rows.takeReady()), QByteArray("3.140,forward 50,no answer,,127.0.0.2,\r\n"
                                                       "3.140,forward 50,ok,9.100,127.0.0.2,late\r\n"));
        // An answer nobody is owed, the link's own "stop" and a landing
        // copy's answer.
        rows.answered(kDrone, QStringLiteral("ok"), matchOf(answers::Match::Type::None, {}), 9200);
        rows.answered(kDrone, QStringLiteral("ok"), matchOf(answers::Match::Type::OnTime, sentOf("stop", 530, true)), 9300);
        answers::Match copy = matchOf(answers::Match::Type::OnTime, sentOf("land", 540));
        copy.copyAnswer = true;
        rows.answered(kDrone, QStringLiteral("ok"), copy, 9400);
        QCOMPARE(written(rows.takeReady()), QByteArray(",,ok,9.200,127.0.0.2,unmatched\r\n"));
        // A late answer long after its "no answer" was written.
        rows.sent(kDrone, QStringLiteral("up 20"), 600, 9500, true);
        rows.overdue(kDrone, sentOf("up 20", 600));
        QCOMPARE(written(rows.takeReady()), QByteArray("9.500,up 20,no answer,,127.0.0.2,\r\n"));
        rows.answered(kDrone, QStringLiteral("ok"), matchOf(answers::Match::Type::Late, sentOf("up 20", 600)), 20000);
        QCOMPARE(written(rows.takeReady()), QByteArray("9.500,up 20,ok,20.000,127.0.0.2,late\r\n"));
    }

    // A landing's error while its copies may still be answered "ok": the
    // "ok" that follows is its answer; without one, the error is. A
    // command still waiting when the flight ends has none.
    void landingsAndTheEnd()
    {
        CommandRows rows;
        rows.sent(kDrone, QStringLiteral("land"), 100, 1000, true);
        answers::Match error = matchOf(answers::Match::Type::OnTime, sentOf("land", 100));
        error.isOk = false;
        error.isError = true;
        error.waitsOn = true;
        rows.answered(kDrone, QStringLiteral("error"), error, 1500);
        QVERIFY(rows.takeReady().isEmpty());
        rows.answered(kDrone, QStringLiteral("ok"), matchOf(answers::Match::Type::OnTime, sentOf("land", 100)), 2500);
        QCOMPARE(written(rows.takeReady()), QByteArray("1.000,land,ok,2.500,127.0.0.2,\r\n"));

        rows.sent(kDrone, QStringLiteral("land"), 200, 3000, true);
        rows.answered(kDrone, QStringLiteral("error"), [&] { auto m = error; m.command = sentOf("land", 200); return m; }(), 3100);
        rows.overdue(kDrone, sentOf("land", 200));
        rows.sent(kDrone, QStringLiteral("battery?"), 300, 4000, true);
        rows.endAll();
        QCOMPARE(written(rows.takeReady()), QByteArray("3.000,land,error,3.100,127.0.0.2,\r\n"
                                                       "4.000,battery?,no answer,,127.0.0.2,ended\r\n"));
        QCOMPARE(rows.waiting(), 0);
    }

    void readBack()
    {
        QByteArray bytes = flightlog::commandHeaderRow();
        QCOMPARE(bytes, QByteArray("time_s,command,answer,answer_time_s,drone,note\r\n"));
        bytes += "3.120,takeoff,ok,8.904,127.0.0.2,\r\n"
                 "3.140,\"say \"\"hi\"\", now\",no answer,,127.0.0.2,\r\n"
                 "3.140,\"say \"\"hi\"\", now\",ok,9.100,127.0.0.2,late\r\n"
                 ",,ok,9.200,127.0.0.2,unmatched\r\n"
                 "9.900,land,no ans";   // cut off by a crash
        QList<flightlog::CommandRecord> records;
        QString reason;
        QVERIFY2(flightlog::parseCommands(bytes, &records, &reason), qPrintable(reason));
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].command, QStringLiteral("takeoff"));
        QCOMPARE(records[0].answerS, 8.904);
        QCOMPARE(records[1].command, QStringLiteral("say \"hi\", now"));
        QVERIFY(records[1].noAnswer && records[1].late);
        QCOMPARE(records[1].answer, QStringLiteral("ok"));
        QVERIFY(records[2].unmatched && std::isnan(records[2].sentS));
        QVERIFY(!flightlog::parseCommands("time_s,h\r\n1.0,2\r\n", &records, &reason));

        // A text that begins with U+FEFF (pasted from a file that had a
        // byte order mark) is kept as it was sent, not taken for a mark.
        CommandRow odd;
        odd.sentMs = 1000;
        odd.command = QStringLiteral("\uFEFFbattery?");
        odd.answer = QStringLiteral("\uFEFF87");
        odd.answerMs = 1100;
        QVERIFY(flightlog::parseCommands(flightlog::commandHeaderRow() + written({odd}), &records, &reason));
        QCOMPARE(records.value(0).command, odd.command);
        QCOMPARE(records.value(0).answer, odd.answer);
        QCOMPARE(flightlog::commandsPathFor(QStringLiteral("/a/Flight 2026-12-13 18-45-02 (2).csv")),
                 QStringLiteral("/a/Flight 2026-12-13 18-45-02 (2) commands.csv"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLog)
#include "test_commandlog.moc"
