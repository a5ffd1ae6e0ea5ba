// A flight plan as a Python program, without running it: the flight's
// lines (each command with the time the drone has to answer it and the
// recorded pause), the settings at the top, the string literals, and
// File > Export as Python... in the Record & Play window. Running the
// program against the simulator is test_pyflight's.

#include "Fixture.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "record/PythonExport.h"
#include "ui/FileTypes.h"
#include "ui/recplay/FileReports.h"
#include "ui/recplay/RecWin.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using record::python::ExportOptions;

namespace {

// The body of flight(): the lines after "def flight():" up to the blank
// line that ends it.
QStringList flightLines(const QString &program)
{
    const qsizetype start = program.indexOf(QLatin1String("def flight():\n"));
    if (start < 0)
        return {QStringLiteral("no flight()")};
    const qsizetype from = program.indexOf(u'\n', start) + 1;
    const qsizetype to = program.indexOf(QLatin1String("\n\n"), from);
    return program.mid(from, to - from).split(u'\n');
}

// The value a line of the settings gives, e.g. `"127.0.0.2"` for
// "DRONE_ADDRESS"; empty when no line sets it.
QString setting(const QString &program, const QString &name)
{
    const QRegularExpression line(QStringLiteral("^%1 = (.*)$").arg(name), QRegularExpression::MultilineOption);
    return line.match(program).captured(1);
}

} // namespace

class TestPyExport : public QObject {
    Q_OBJECT
private slots:
    // Plans in the "Original" form, CR LF line ends, and the flight the
    // program makes of them. The answer windows are the drone's time for
    // each command and 5 s: takeoff 6 s, land 4 s, a move its distance at
    // the speed set (100 cm/s at first), a turn 90 degrees a second, a
    // flip 2 s.
    void flight_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a recorded flight, its pauses and answer windows")
            << "command:WAIT30\r\ntakeoff:WAIT400\r\nforward 50:WAIT120\r\nbattery?:WAIT10\r\n"
               "cw 90:WAIT90\r\nflip f:WAIT120\r\nland:WAIT0\r\n"
            << QStringList{"    fly(\"command\", answer_within=5.0, pause=0.5)",
                           "    fly(\"takeoff\", answer_within=11.0, pause=6.667)",
                           "    fly(\"forward 50\", answer_within=5.5, pause=2.0)",
                           "    fly(\"battery?\", answer_within=5.0, pause=0.167)",
                           "    fly(\"cw 90\", answer_within=6.0, pause=1.5)",
                           "    fly(\"flip f\", answer_within=7.0, pause=2.0)",
                           "    fly(\"land\", answer_within=9.0, pause=0.0)"};
        QTest::newRow("the speed set lengthens a move's window")
            << "command:WAIT30\r\ntakeoff:WAIT400\r\nspeed 10:WAIT6\r\nforward 500:WAIT3000\r\nland:WAIT0"
            << QStringList{"    fly(\"command\", answer_within=5.0, pause=0.5)",
                           "    fly(\"takeoff\", answer_within=11.0, pause=6.667)",
                           "    fly(\"speed 10\", answer_within=5.0, pause=0.1)",
                           "    fly(\"forward 500\", answer_within=55.0, pause=50.0)",
                           "    fly(\"land\", answer_within=9.0, pause=0.0)"};
        QTest::newRow("sticks get no answer window")
            << "command:WAIT30\r\ntakeoff:WAIT400\r\nrc 0 50 0 0:WAIT60\r\nrc 0 0 0 0:WAIT20\r\nland:WAIT0\r\n"
            << QStringList{"    fly(\"command\", answer_within=5.0, pause=0.5)",
                           "    fly(\"takeoff\", answer_within=11.0, pause=6.667)",
                           "    sticks(\"rc 0 50 0 0\", pause=1.0)",
                           "    sticks(\"rc 0 0 0 0\", pause=0.333)",
                           "    fly(\"land\", answer_within=9.0, pause=0.0)"};
        QTest::newRow("\"command\" first when the plan lacks it; blanks around a command dropped")
            << "takeoff :WAIT60\nland:WAIT0\n"
            << QStringList{"    # A drone takes no other command before \"command\".",
                           "    fly(\"command\", answer_within=5.0, pause=0.0)",
                           "    fly(\"takeoff\", answer_within=11.0, pause=1.0)",
                           "    fly(\"land\", answer_within=9.0, pause=0.0)"};
        QTest::newRow("a line with only a pause, and the recording's Disconnect, which lands")
            << "command:WAIT30\r\ntakeoff:WAIT400\r\n:WAIT30\r\nDisconnect:WAIT0\r\n"
            << QStringList{"    fly(\"command\", answer_within=5.0, pause=0.5)",
                           "    fly(\"takeoff\", answer_within=11.0, pause=6.667)",
                           "    pause(0.5)",
                           "    # Flitbench disconnected here: the drone lands.",
                           "    fly(\"land\", answer_within=9.0, pause=0.0)"};
        QTest::newRow("a plan that ends in the air says so")
            << "command:WAIT30\r\ntakeoff:WAIT400\r\nup 50:WAIT120\r\n"
            << QStringList{"    fly(\"command\", answer_within=5.0, pause=0.5)",
                           "    fly(\"takeoff\", answer_within=11.0, pause=6.667)",
                           "    fly(\"up 50\", answer_within=5.5, pause=2.0)",
                           "    # The recording ends with the drone in the air: it lands",
                           "    # by itself 15 s after its last command."};
        QTest::newRow("an empty plan still makes a program")
            << "" << QStringList{"    fly(\"command\", answer_within=5.0, pause=0.0)"};
        QTest::newRow("a command that is no drone's is sent as written")
            << "command:WAIT30\r\nsay \"hi\" \\ bye:WAIT60\r\nsay @PORT@:WAIT0\r\n"
            << QStringList{"    fly(\"command\", answer_within=5.0, pause=0.5)",
                           "    fly(\"say \\\"hi\\\" \\\\ bye\", answer_within=5.0, pause=1.0)",
                           "    fly(\"say @PORT@\", answer_within=5.0, pause=0.0)"};
    }
    void flight()
    {
        QFETCH(QString, plan);
        QFETCH(QStringList, lines);
        QCOMPARE(flightLines(record::python::program(plan)), lines);
    }

    // The drone's address and port stand at the top, and the file's name
    // in the line that says how to run it; the landing's window is the
    // drone's 4 s and 5 s.
    void settings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("runLine");
        QTest::newRow("the drone") << "192.168.10.1" << 8889 << "flight.py"
                                   << "#     python3 flight.py        (on Windows: py flight.py)";
        QTest::newRow("a simulator, a name with blanks")
            << "127.0.0.2" << 9000 << "my flight.py"
            << "#     python3 \"my flight.py\"        (on Windows: py \"my flight.py\")";
        QTest::newRow("a name with a line end and a placeholder's look")
            << "127.0.0.2" << 9000 << "@FLIGHT@\n.py" << "#     python3 @FLIGHT@.py        (on Windows: py @FLIGHT@.py)";
    }
    void settings()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, fileName);
        QFETCH(QString, runLine);
        ExportOptions options;
        options.droneAddress = address;
        options.dronePort = quint16(port);
        options.fileName = fileName;
        const QString program = record::python::program(QStringLiteral("command:WAIT30\r\n"), options);
        QCOMPARE(setting(program, QStringLiteral("DRONE_ADDRESS")), u'"' + address + u'"');
        QCOMPARE(setting(program, QStringLiteral("DRONE_PORT")), QString::number(port));
        QCOMPARE(setting(program, QStringLiteral("LANDING_TAKES")), QStringLiteral("9.0"));
        QVERIFY2(program.split(u'\n').contains(runLine), qPrintable(program.left(600)));
        QVERIFY(program.startsWith(QLatin1String("#!/usr/bin/env python3\n")));
        QVERIFY(!program.contains(u'\r'));
        QCOMPARE(program.count(u'@'), fileName.count(u'@') * 2);   // every placeholder filled
    }

    void literal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << "forward 50" << "\"forward 50\"";
        QTest::newRow("quote and backslash") << "a\"b\\c" << "\"a\\\"b\\\\c\"";
        QTest::newRow("control characters") << QStringLiteral("a\tb\x7f") << "\"a\\x09b\\x7f\"";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "\"a\\u2028b\"";
        QTest::newRow("Japanese and a character past 16 bits stay as they are")
            << QStringLiteral("前進 \U0001F681") << QStringLiteral("\"前進 \U0001F681\"");
        QTest::newRow("a broken surrogate pair") << QString(QChar(0xd800)) << QStringLiteral("\"\uFFFD\"");
    }
    void literal()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(record::python::literal(text), literal);
    }

    void seconds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 11.0 << "11.0";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("ticks") << 400.0 / 60 << "6.667";
        QTest::newRow("zero") << 0.0 << "0.0";
    }
    void seconds()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(record::python::seconds(value), text);
    }

    // File > Export as Python... writes the "Original" form's program to
    // the file chosen, in the folder the dialog starts in next time; a
    // cancelled dialog writes nothing; a file that cannot be written is
    // reported with its reason.
    void menuItemExports()
    {
        App::AddMenuHandlers();
        WindowFixture f;
        f.rec.AddMenuHandlers(MainMenuBar::instance());
        const QString plan = QStringLiteral("command:WAIT30\r\ntakeoff:WAIT400\r\nland:WAIT0\r\n");
        f.rec.setMjText(0, plan);
        f.rec.setMjText(1, QStringLiteral("PRINT \"not this form\""));
        QTemporaryDir folder;
        QString chosen;
        QString proposed;
        FileType type;
        dialogs::setSaveDialog([&](QWidget *, const FileType &t, const QString &proposedPath) {
            type = t;
            proposed = proposedPath;
            return chosen;
        });
        QStringList reports;
        flightplan::setExportFailureReport(
            [&](QWidget *, const QString &file, const QString &reason) { reports << file << reason; });
        QAction *item = MainMenuBar::instance().item(QStringLiteral("FileExportPython"));
        QVERIFY(item);

        item->trigger();   // cancelled
        QVERIFY(QDir(folder.path()).isEmpty());
        QCOMPARE(type.extensions, QStringList{"py"});
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("flight.py"));

        chosen = folder.filePath(QStringLiteral("lesson 1.py"));
        item->trigger();
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ExportOptions options;
        options.fileName = QStringLiteral("lesson 1.py");
        QCOMPARE(QString::fromUtf8(file.readAll()), record::python::program(plan, options));
        QCOMPARE(dialogs::startFolder(type), folder.path());
        QVERIFY(reports.isEmpty());

        chosen = folder.filePath(QStringLiteral("no such folder/flight.py"));
        item->trigger();
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[0], chosen);
        QVERIFY(!reports[1].isEmpty());

        dialogs::setSaveDialog({});
        flightplan::setExportFailureReport({});
    }
};

QTEST_MAIN(TestPyExport)
#include "test_pyexport.moc"
