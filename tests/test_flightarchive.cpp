// Every recorded flight kept: a second "takeoff", an Open and a quit each
// leave the flight the forms held in the Flights folder beside the flight
// logs, byte for byte; a recording that ends is kept at once; File >
// Recent Flights lists the kept flights, newest first, and opens them.

#include "Fixture.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "record/FlightArchive.h"
#include "record/FlightPlan.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QDir flightsFolder()
{
    return QDir(record::flightsFolderBeside(CntWin::flightLogFolder()));
}

QStringList keptFlights()
{
    return flightsFolder().entryList({QStringLiteral("Flight *.txt")}, QDir::Files, QDir::Name);
}

} // namespace

class TestFlightArchive : public QObject {
    Q_OBJECT
private slots:
    void earlierFlightKept_data()
    {
        QTest::addColumn<QString>("replacedBy");
        QTest::newRow("a second takeoff") << "takeoff";
        QTest::newRow("an Open") << "open";
        QTest::newRow("a quit") << "quit";
    }

    // The flight is in the air, unsaved, when the forms are replaced.
    void earlierFlightKept()
    {
        QFETCH(QString, replacedBy);
        WindowFixture f;
        f.cnt.DoCmd(QStringLiteral("takeoff"));
        f.cnt.DoCmd(QStringLiteral("forward 50"));
        f.cnt.DoCmd(QStringLiteral("cw 90"));
        QVERIFY(keptFlights().isEmpty());   // not ended yet
        QByteArray held = record::flightplan::build(f.rec.formTexts());
        if (replacedBy == u"takeoff") {
            f.cnt.DoCmd(QStringLiteral("takeoff"));
            QVERIFY(f.rec.MjText(0).startsWith(QStringLiteral("command:WAIT30\r\ntakeoff")));
        } else if (replacedBy == u"open") {
            const QString plan = f.folder->filePath(QStringLiteral("plan.txt"));
            QFile file(plan);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("command:WAIT30\r\nland:WAIT0\r\n");
            file.close();
            QVERIFY(App::OpenFlightPlan(nullptr, plan));
            QCOMPARE(f.rec.MjText(0), QStringLiteral("command:WAIT30\r\nland:WAIT0\r\n"));
        } else {
            // Closing lands the drone first: the recording ends with it,
            // and that is what the forms hold when they go.
            f.cnt.close();
            held = record::flightplan::build(f.rec.formTexts());
            QVERIFY(f.rec.MjText(0).endsWith(QStringLiteral("land\r\n")));
        }
        const QStringList kept = keptFlights();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(contents(flightsFolder().filePath(kept.first())), held);
        QVERIFY(kept.first().startsWith(QStringLiteral("Flight 20")));
    }

    // A recording that ends is kept at once; edited afterwards and then
    // replaced, its file follows the edit; File > Recent Flights lists
    // the flights and opens one into the forms.
    void endedFlightKeptAndListed()
    {
        WindowFixture f;
        App::AddMenuHandlers();
        f.cnt.DoCmd(QStringLiteral("takeoff"));
        f.cnt.DoCmd(QStringLiteral("land"));
        QCOMPARE(keptFlights().size(), 1);
        const QString first = flightsFolder().filePath(keptFlights().first());
        QCOMPARE(contents(first), record::flightplan::build(f.rec.formTexts()));
        f.rec.setMjText(0, f.rec.MjText(0) + QStringLiteral("// a teacher's note\r\n"));
        const QByteArray edited = record::flightplan::build(f.rec.formTexts());
        // A second flight within the same second gets a name of its own.
        f.cnt.DoCmd(QStringLiteral("takeoff"));
        QCOMPARE(contents(first), edited);
        f.cnt.DoCmd(QStringLiteral("up 30"));
        f.cnt.DoCmd(QStringLiteral("land"));
        QCOMPARE(keptFlights().size(), 2);

        QMenu *recent = MainMenuBar::instance().menu(QStringLiteral("FileMenu"))->findChild<QMenu *>(
            QStringLiteral("FileRecentFlights"));
        QVERIFY(recent);
        emit recent->aboutToShow();
        const QList<QAction *> items = recent->actions();
        QCOMPARE(items.size(), 2);
        QVERIFY(items[0]->text().startsWith(QStringLiteral("Flight ")));
        // Choosing the first flight puts it back into the forms.
        const QString second = record::FlightArchive::recent(flightsFolder().path(), 10).first();
        QVERIFY(contents(second) != edited);
        const qsizetype index = record::FlightArchive::recent(flightsFolder().path(), 10).indexOf(first);
        items[index]->trigger();
        QCOMPARE(record::flightplan::build(f.rec.formTexts()), edited);
        // Opened, the forms are that file's: nothing new to keep.
        f.cnt.DoCmd(QStringLiteral("takeoff"));
        QCOMPARE(keptFlights().size(), 2);
    }
};

QTEST_MAIN(TestFlightArchive)
#include "test_flightarchive.moc"
