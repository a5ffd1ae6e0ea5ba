// The flight log: the CSV rows made from the drone's states of both
// shapes, the writer's file (its name, its flush under a flood, a folder
// or disk that cannot be written), reading a log back, a cut one too, and
// reading it on the loader's worker thread.

#include "Files.h"

#include "flightlog/Columns.h"
#include "flightlog/Csv.h"
#include "flightlog/LogLoader.h"
#include "flightlog/Writer.h"
#include "link/TelemetryDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

using namespace flightlog;

namespace {

// The drone's two state shapes, as it sends them.
const QString kNewerShape = QStringLiteral(
    "mid:-1;x:0;y:0;z:0;mpry:0,0,0;pitch:0;roll:0;yaw:0;vgx:0;vgy:0;vgz:0;templ:83;temph:85;"
    "tof:10;h:0;bat:87;baro:187.81;time:0;agx:-2.00;agy:-11.00;agz:-999.00;\r\n");
const QString kOlderShape = QStringLiteral(
    "pitch:1;roll:-2;yaw:90;vgx:0;vgy:0;vgz:0;templ:60;temph:63;tof:10;h:30;bat:87;"
    "baro:-12.34;time:12;agx:-5.00;agy:3.00;agz:-998.00;\r\n");

const QStringList kHeader = QStringLiteral(
    "time_s,mid,x,y,z,mpry_pitch,mpry_roll,mpry_yaw,pitch,roll,yaw,vgx,vgy,vgz,templ,temph,"
    "tof,h,bat,baro,time,agx,agy,agz").split(u',');

// A row with only the named cells filled, the others empty.
QByteArray sparseRow(const QByteArray &time, const QList<std::pair<QString, QByteArray>> &cells)
{
    QList<QByteArray> row(kHeader.size());
    row[0] = time;
    for (const auto &[column, cell] : cells)
        row[kHeader.indexOf(column)] = cell;
    return row.join(',') + "\r\n";
}

QByteArray rowOf(qint64 ms, const QString &state)
{
    QByteArray out;
    appendRow(out, ms, telemetry::keyTable(state));
    return out;
}

// State n of a flood and the row the log must hold for it, received n ms
// after the start.
QString floodState(int n)
{
    return QStringLiteral("mid:-1;x:0;y:0;z:0;mpry:0,0,0;pitch:0;roll:0;yaw:0;vgx:0;vgy:0;vgz:0;"
                          "templ:83;temph:85;tof:10;h:%1;bat:%2;baro:187.81;time:%3;agx:-2.00;"
                          "agy:-11.00;agz:-999.00;\r\n")
        .arg(n % 300).arg(100 - n % 100).arg(n / 10);
}
QByteArray floodRow(int n)
{
    return QStringLiteral("%1.%2,-1,0,0,0,0,0,0,0,0,0,0,0,0,83,85,10,%3,%4,187.81,%5,-2.00,-11.00,"
                          "-999.00\r\n")
        .arg(n / 1000).arg(n % 1000, 3, 10, QLatin1Char('0'))
        .arg(n % 300).arg(100 - n % 100).arg(n / 10).toUtf8();
}

const QDateTime kStart(QDate(2026, 12, 13), QTime(18, 45, 2, 250));

bool isNoValue(double v)
{
    return std::isnan(v);
}

// A log of `rows` flood states, one each 100 ms.
QByteArray floodLog(int rows)
{
    QByteArray bytes = headerRow();
    for (int n = 0; n < rows; ++n)
        appendRow(bytes, n * 100, telemetry::keyTable(floodState(n)));
    return bytes;
}

} // namespace

class TestFlightLog : public QObject {
    Q_OBJECT
private slots:
    void header()
    {
        QCOMPARE(headerRow(), kHeader.join(u',').toUtf8() + "\r\n");
    }

    // One state, received `ms` after the log began, becomes one row.
    void rows_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QByteArray>("row");
        QTest::newRow("the newer shape fills every cell")
            << qint64(1234) << kNewerShape
            << QByteArray("1.234,-1,0,0,0,0,0,0,0,0,0,0,0,0,83,85,10,0,87,187.81,0,-2.00,-11.00,"
                          "-999.00\r\n");
        QTest::newRow("the older shape leaves the mission pad cells empty")
            << qint64(0) << kOlderShape
            << QByteArray("0.000,,,,,,,,1,-2,90,0,0,0,60,63,10,30,87,-12.34,12,-5.00,3.00,"
                          "-998.00\r\n");
        QTest::newRow("keys the state lacks leave their cells empty")
            << qint64(100) << "bat:50;h:3"
            << sparseRow("0.100", {{"bat", "50"}, {"h", "3"}});
        QTest::newRow("numbers are copied as received")
            << qint64(61005) << "baro:-12.345678;bat:087;agz:-1000.00"
            << sparseRow("61.005", {{"baro", "-12.345678"}, {"bat", "087"}, {"agz", "-1000.00"}});
        QTest::newRow("a value that is no number is copied too")
            << qint64(7) << "bat:low;tof:n/a"
            << sparseRow("0.007", {{"bat", "low"}, {"tof", "n/a"}});
        QTest::newRow("a value with a comma or a quote is quoted")
            << qint64(7) << "bat:low, very;h:say \"hi\""
            << sparseRow("0.007", {{"bat", "\"low, very\""}, {"h", "\"say \"\"hi\"\"\""}});
        QTest::newRow("a value ending the datagram keeps its line end, quoted")
            << qint64(7) << "bat:87\r\n"
            << sparseRow("0.007", {{"bat", "\"87\r\n\""}});
        QTest::newRow("text beyond ASCII is written as UTF-8")
            << qint64(7) << "bat:ü°"
            << sparseRow("0.007", {{"bat", "\xc3\xbc\xc2\xb0"}});
        QTest::newRow("mpry with fewer parts leaves the rest empty")
            << qint64(7) << "mpry:5"
            << sparseRow("0.007", {{"mpry_pitch", "5"}});
        QTest::newRow("mpry with more parts keeps them in its yaw cell")
            << qint64(7) << "mpry:1,-2,3,4"
            << sparseRow("0.007", {{"mpry_pitch", "1"}, {"mpry_roll", "-2"},
                                   {"mpry_yaw", "\"3,4\""}});
        QTest::newRow("a clock set back gives a negative time")
            << qint64(-5) << "bat:1" << sparseRow("-0.005", {{"bat", "1"}});
        QTest::newRow("keys outside the columns are not logged")
            << qint64(2000) << "wifi:90;bat:1" << sparseRow("2.000", {{"bat", "1"}});
    }
    void rows()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, state);
        QFETCH(QByteArray, row);
        QCOMPARE(rowOf(ms, state), row);
    }

    void fileNames_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("name");
        QTest::newRow("the first log of a second") << 1 << "Flight 2026-12-13 18-45-02.csv";
        QTest::newRow("the second log of the same second") << 2 << "Flight 2026-12-13 18-45-02 (2).csv";
    }
    void fileNames()
    {
        QFETCH(int, n);
        QFETCH(QString, name);
        QCOMPARE(fileName(kStart, n), name);
    }

    // The folder is made when missing; a second log in the same second
    // gets a name of its own; the path is told once per log.
    void writerFiles()
    {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("Documents/FlightLogs"));
        Writer writer(folder);
        QSignalSpy started(&writer, &Writer::started);
        QSignalSpy failed(&writer, &Writer::failed);

        QVERIFY(writer.start(kStart));
        writer.append(kStart.toMSecsSinceEpoch() + 1500, telemetry::keyTable(kOlderShape));
        QVERIFY(writer.start(kStart));
        writer.stop();

        const QString first = QDir(folder).filePath(QStringLiteral("Flight 2026-12-13 18-45-02.csv"));
        const QString second = QDir(folder).filePath(QStringLiteral("Flight 2026-12-13 18-45-02 (2).csv"));
        QCOMPARE(started.size(), 2);
        QCOMPARE(started[0][0].toString(), first);
        QCOMPARE(started[1][0].toString(), second);
        QCOMPARE(failed.size(), 0);
        // Starting again ended the first log with its row written.
        QCOMPARE(files::bytes(first), headerRow() + rowOf(1500, kOlderShape));
        QCOMPARE(files::bytes(second), headerRow());
    }

    // Named by the wall clock, timed by another: only the difference of the
    // receive times counts, however far the wall clock is from them.
    void writerTimesFromItsOwnClock()
    {
        QTemporaryDir temp;
        Writer writer(temp.path());
        QVERIFY(writer.start(kStart, 7'000));
        writer.append(7'250, telemetry::keyTable(kOlderShape));
        writer.stop();
        QCOMPARE(QFileInfo(writer.path()).fileName(), QStringLiteral("Flight 2026-12-13 18-45-02.csv"));
        QCOMPARE(files::bytes(writer.path()), headerRow() + rowOf(250, kOlderShape));
    }

    // 20,000 states as fast as they come: nothing is written per row, and
    // the timer writes them all while the event loop runs, without stop().
    void writerFlood()
    {
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("flood.csv"));
        Writer writer;
        QVERIFY(writer.startFile(path, 0));
        constexpr int kStates = 20000;
        QByteArray expected = headerRow();
        for (int n = 0; n < kStates; ++n) {
            writer.append(n, telemetry::keyTable(floodState(n)));
            expected += floodRow(n);
        }
        QCOMPARE(files::bytes(path), headerRow());
        QTRY_COMPARE_WITH_TIMEOUT(files::bytes(path).size(), expected.size(),
                                  10 * Writer::kFlushIntervalMs);
        QCOMPARE(files::bytes(path), expected);
        QVERIFY(writer.isWriting());
    }

    void writerStopWritesTheRest()
    {
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("log.csv"));
        Writer writer;
        QVERIFY(writer.startFile(path, 1000));
        writer.append(1250, telemetry::keyTable(kNewerShape));
        writer.stop();
        QCOMPARE(files::bytes(path), headerRow() + rowOf(250, kNewerShape));
        // A stopped writer takes no more states.
        writer.append(1500, telemetry::keyTable(kNewerShape));
        QCOMPARE(files::bytes(path), headerRow() + rowOf(250, kNewerShape));
    }

    // One report naming the place and the reason; the states that follow
    // are dropped quietly.
    void writerFailure_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file stands where the folder should be") << "folder" << "blocker" << "could not be created";
        QTest::newRow("the disk is full") << "/dev/full" << "/dev/full" << "No space left on device";
    }
    void writerFailure()
    {
        QFETCH(QString, where);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        QTemporaryDir temp;
        const QString blocker = temp.filePath(QStringLiteral("blocker"));
        QVERIFY(files::write(blocker, "not a folder"));
        Writer writer(blocker + QStringLiteral("/FlightLogs"));
        QSignalSpy started(&writer, &Writer::started);
        QSignalSpy failed(&writer, &Writer::failed);

        if (where == QLatin1String("folder")) {
            QVERIFY(!writer.start(kStart));
        } else {
            if (!QFile::exists(where))
                QSKIP("this system has no device that is always full");
            QVERIFY(!writer.startFile(where, 0));
        }
        for (int n = 0; n < 100; ++n)
            writer.append(n, telemetry::keyTable(kNewerShape));
        QTest::qWait(3 * Writer::kFlushIntervalMs);
        writer.stop();

        QCOMPARE(started.size(), 0);
        QCOMPARE(failed.size(), 1);
        const QString sentence = failed[0][0].toString();
        QVERIFY2(sentence.contains(named) && sentence.contains(reason), qPrintable(sentence));
        QVERIFY(sentence.endsWith(u'.'));
        QVERIFY(!writer.isWriting());
    }

    // Reading back: numbers where the cells hold them, NaN for empty and
    // unreadable cells, each row's text as written.
    void readBack()
    {
        const QByteArray rows[] = {rowOf(250, kNewerShape), rowOf(500, kOlderShape),
                                   rowOf(750, QStringLiteral("bat:low, very;h:7"))};
        Log log;
        QString reason;
        QVERIFY(parseLog(headerRow() + rows[0] + rows[1] + rows[2], &log, &reason));
        QCOMPARE(log.columns, kHeader);
        QCOMPARE(log.headerText + "\r\n", headerRow());
        QCOMPARE(log.rows.size(), 3);
        QVERIFY(!log.cutOff);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(log.rows[i].text + "\r\n", rows[i]);
            QCOMPARE(log.rows[i].cells.size(), kHeader.size());
        }
        const auto cell = [&](int row, const char *column) {
            return log.rows[row].cells[kHeader.indexOf(QLatin1String(column))];
        };
        QCOMPARE(cell(0, "time_s"), 0.25);
        QCOMPARE(cell(0, "mid"), -1.0);
        QCOMPARE(cell(0, "baro"), 187.81);
        QCOMPARE(cell(0, "agz"), -999.0);
        QCOMPARE(cell(1, "roll"), -2.0);
        QVERIFY(isNoValue(cell(1, "mid")));
        QVERIFY(isNoValue(cell(1, "mpry_yaw")));
        QVERIFY(isNoValue(cell(2, "bat")));
        QCOMPARE(cell(2, "h"), 7.0);
        QVERIFY(isNoValue(cell(2, "tof")));
    }

    // A log's bytes, cut or changed, and what reading them gives.
    void readCut_data()
    {
        const QByteArray head = headerRow();
        const QByteArray one = rowOf(100, kNewerShape);
        const QByteArray two = rowOf(200, kOlderShape);
        const QByteArray quoted = rowOf(300, QStringLiteral("bat:a, b"));
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("whole") << head + one + two << 2 << false;
        QTest::newRow("cut inside the last row") << head + one + two.left(40) << 1 << true;
        QTest::newRow("cut between CR and LF") << head + one + two.chopped(1) << 1 << true;
        QTest::newRow("cut inside a quoted cell")
            << head + one + quoted.left(quoted.indexOf('"') + 2) << 1 << true;
        QTest::newRow("cut right after a row") << head + one << 1 << false;
        QTest::newRow("only the header") << head << 0 << false;
        QTest::newRow("LF line ends and blank lines")
            << QByteArray(head + one + "\r\n" + two).replace("\r\n", "\n") << 2 << false;
        QTest::newRow("a byte order mark in front") << "\xEF\xBB\xBF" + head + one << 1 << false;
    }
    void readCut()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rows);
        QFETCH(bool, cutOff);
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("cut.csv"));
        QVERIFY(files::write(path, bytes));
        Log log;
        QString reason;
        QVERIFY2(readLogFile(path, &log, &reason), qPrintable(reason));
        QCOMPARE(log.columns, kHeader);
        QCOMPARE(log.rows.size(), rows);
        QCOMPARE(log.cutOff, cutOff);
        if (rows > 0)
            QCOMPARE(log.rows[0].cells[0], 0.1);
        if (rows > 1)
            QCOMPARE(log.rows[1].cells[kHeader.indexOf(QLatin1String("baro"))], -12.34);
    }

    void readRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another CSV") << QByteArray("a,b\r\n1,2\r\n") << "\"time_s\"";
        QTest::newRow("an empty file") << QByteArray() << "\"time_s\"";
        QTest::newRow("a header cut short") << QByteArray("time_s,mi") << "\"time_s\"";
    }
    void readRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Log log;
        QString why;
        QVERIFY(!parseLog(bytes, &log, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    void readMissingFile()
    {
        QTemporaryDir temp;
        Log log;
        QString reason;
        QVERIFY(!readLogFile(temp.filePath(QStringLiteral("gone.csv")), &log, &reason));
        QVERIFY(!reason.isEmpty());
    }

    // The loader reads on a thread of its own and hands back the flight
    // ready to show, after telling its progress, rising to 100.
    void loaderReadsOnItsThread()
    {
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("flight.csv"));
        // Some 7 MiB: the progress is told each MiB.
        QVERIFY(files::write(path, floodLog(40000)));
        LogLoader loader;
        QSignalSpy progress(&loader, &LogLoader::progressed);
        QSignalSpy loaded(&loader, &LogLoader::loaded);
        QSignalSpy failed(&loader, &LogLoader::failed);
        loader.load(path);
        // The caller goes on: what the worker does comes through its
        // event loop.
        QVERIFY(loader.isLoading());
        QVERIFY(progress.isEmpty() && loaded.isEmpty());
        QVERIFY(loaded.wait(20000));
        QVERIFY(!loader.isLoading());
        QVERIFY(failed.isEmpty());
        const auto log = loaded.first().first().value<std::shared_ptr<LoadedLog>>();
        QCOMPARE(log->path, path);
        QCOMPARE(log->rows, 40000);
        QVERIFY(!log->cutOff);
        const Series &h = log->flight.series(columnIndex(u"h"));
        QCOMPARE(h.size(), 40000);
        QCOMPARE(h.at(39999), QPointF(3999.9, 39999 % 300));
        QCOMPARE(log->flight.lastTime(), 3999.9);
        QList<int> percents;
        for (const QList<QVariant> &args : progress)
            percents << args.first().toInt();
        QVERIFY(percents.size() > 5);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.last(), 100);
    }

    // A newer load or cancel() abandons the read that runs: only the
    // newest request reports, and a cancelled one never does.
    void loaderAbandonsOlderReads()
    {
        QTemporaryDir temp;
        const QString big = temp.filePath(QStringLiteral("big.csv"));
        const QString small = temp.filePath(QStringLiteral("small.csv"));
        const QString missing = temp.filePath(QStringLiteral("missing.csv"));
        QVERIFY(files::write(big, floodLog(40000)));
        QVERIFY(files::write(small, floodLog(10)));
        LogLoader loader;
        QSignalSpy loaded(&loader, &LogLoader::loaded);
        QSignalSpy failed(&loader, &LogLoader::failed);

        loader.load(big);
        loader.load(small);
        QVERIFY(loaded.wait(20000));
        loader.load(big);
        loader.cancel();
        QVERIFY(!loader.isLoading());
        // Cancelled after the worker has read it, with its result on the
        // way: that result is dropped too.
        loader.load(small);
        QThread::msleep(500);
        loader.cancel();
        // A read asked for after them runs after them on the worker: when
        // it has reported, they would have.
        loader.load(missing);
        QVERIFY(failed.wait(20000));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().value<std::shared_ptr<LoadedLog>>()->rows, 10);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), missing);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
    }

    // Destroyed in the middle of a read, the loader stops it and its thread.
    void loaderDestroyedWhileReading()
    {
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("big.csv"));
        QVERIFY(files::write(path, floodLog(40000)));
        auto loader = std::make_unique<LogLoader>();
        QSignalSpy progress(loader.get(), &LogLoader::progressed);
        loader->load(path);
        QVERIFY(progress.wait(20000));
        loader.reset();
    }
};

QTEST_GUILESS_MAIN(TestFlightLog)
#include "test_flightlog.moc"
