// What the three programs, as built, say about themselves on the command
// line: the same version, the one CMakeLists.txt sets, and a help that says
// in one sentence what the program is and lists its options. Neither needs
// a display, the window program's included.

#include "Command.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QString kWindowProgram = QStringLiteral(FLITBENCH_BINARY);
const QString kPlay = QStringLiteral(FLITBENCH_PLAY_BINARY);
const QString kSim = QStringLiteral(FLITBENCH_SIM_BINARY);

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void version_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name");
        QTest::newRow("Flitbench --version") << kWindowProgram << QStringList{"--version"} << "Flitbench";
        QTest::newRow("Flitbench -v") << kWindowProgram << QStringList{"-v"} << "Flitbench";
        // Qt's own options are whole words: "-reverse" is not -r -e -v...,
        // and the others are left to the application.
        QTest::newRow("Flitbench, Qt's options first")
            << kWindowProgram << QStringList{"-reverse", "-platform", "offscreen", "--version"} << "Flitbench";
        QTest::newRow("flitbench-play --version") << kPlay << QStringList{"--version"} << "flitbench-play";
        QTest::newRow("flitbench-play -v") << kPlay << QStringList{"-v"} << "flitbench-play";
        QTest::newRow("flitbench-sim --version") << kSim << QStringList{"--version"} << "flitbench-sim";
        QTest::newRow("flitbench-sim -v") << kSim << QStringList{"-v"} << "flitbench-sim";
    }

    void version()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        const command::Result answer = command::run(program, arguments);
        QVERIFY2(answer.succeeded(), answer.said());
        QCOMPARE(answer.out, name + u' ' + QStringLiteral(FLITBENCH_VERSION) + u'\n');
    }

    void help_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("Flitbench") << kWindowProgram << "Flitbench" << QStringList{};
        QTest::newRow("flitbench-play")
            << kPlay << "flitbench-play"
            << QStringList{"--address <address>", "--port <port>", "--form <n>", "--time-scale <factor>",
                           "--stop-on-error", "--check", "--sdk <version>"};
        QTest::newRow("flitbench-sim")
            << kSim << "flitbench-sim"
            << QStringList{"--address <address>", "--port <port>", "--allow-non-loopback",
                           "--time-scale <factor>", "--sdk <version>", "--battery <percent>"};
    }

    void help()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        const command::Result answer = command::run(program, {QStringLiteral("--help")});
        QVERIFY2(answer.succeeded(), answer.said());

        // "Usage: ...", then what the program is: its first paragraph, one
        // sentence that begins with the program's name.
        const QStringList paragraphs = answer.out.split(QStringLiteral("\n\n"));
        QVERIFY2(paragraphs.size() >= 2, qPrintable(answer.out));
        QStringList head = paragraphs.first().split(u'\n');
        QVERIFY2(head.takeFirst().startsWith(QStringLiteral("Usage: ")), qPrintable(answer.out));
        const QString what = head.join(u' ');
        QVERIFY2(what.startsWith(name + u' '), qPrintable(what));
        QVERIFY2(what.endsWith(u'.') && what.count(QRegularExpression(QStringLiteral("[.:;!?] [A-Z]"))) == 0,
                 qPrintable(what));

        const qsizetype listed = answer.out.indexOf(QStringLiteral("\nOptions:\n"));
        QVERIFY2(listed > 0, qPrintable(answer.out));
        const QString list = answer.out.mid(listed);
        options << QStringLiteral("-h, --help") << QStringLiteral("-v, --version");
        for (const QString &option : std::as_const(options))
            QVERIFY2(list.contains(QStringLiteral("  ") + option + u' '), qPrintable(option + u'\n' + list));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
