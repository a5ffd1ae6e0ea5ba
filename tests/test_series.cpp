// The plots' data without widgets: a series' points reduced to the pixels
// of a plot, its value at a moment, and a flight filled live or from a
// log, with the CSV of a stretch of it.

#include "flightlog/Columns.h"
#include "flightlog/Flight.h"
#include "flightlog/Series.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace flightlog;

namespace {

// Ten points, one a second.
Series tenPoints()
{
    Series s;
    const double values[] = {0, 5, -3, 2, 2, 8, 1, 1, 0, 4};
    for (int t = 0; t < 10; ++t)
        s.append(t, values[t]);
    return s;
}

QList<QPointF> allPoints(const Series &s)
{
    QList<QPointF> points;
    for (qsizetype i = 0; i < s.size(); ++i)
        points << s.at(i);
    return points;
}

const Series &seriesOf(const Flight &flight, const char *column)
{
    return flight.series(columnIndex(QLatin1String(column)));
}

QString state(int h, int bat)
{
    return QStringLiteral("pitch:1;roll:-2;yaw:90;vgx:0;vgy:0;vgz:0;templ:60;temph:63;tof:10;"
                          "h:%1;bat:%2;baro:-12.34;time:12;agx:-5.00;agy:3.00;agz:-998.00;\r\n")
        .arg(h).arg(bat);
}

} // namespace

class TestSeries : public QObject {
    Q_OBJECT
private slots:
    void pointsToDraw_data()
    {
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("t1");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("a column per point keeps every point")
            << 0.0 << 9.0 << 10 << allPoints(tenPoints());
        QTest::newRow("two columns keep first, lowest, highest and last of each")
            << 0.0 << 9.0 << 2
            << QList<QPointF>{{0, 0}, {1, 5}, {2, -3}, {4, 2}, {5, 8}, {8, 0}, {9, 4}};
        QTest::newRow("a stretch inside adds the points just outside it")
            << 2.5 << 6.5 << 1
            << QList<QPointF>{{2, -3}, {3, 2}, {5, 8}, {6, 1}, {7, 1}};
        QTest::newRow("a stretch after the flight holds its last point")
            << 20.0 << 30.0 << 100 << QList<QPointF>{{9, 4}};
        QTest::newRow("a stretch before the flight holds its first point")
            << -5.0 << -1.0 << 100 << QList<QPointF>{{0, 0}};
        QTest::newRow("no pixels, no points") << 0.0 << 9.0 << 0 << QList<QPointF>{};
        QTest::newRow("a reversed stretch has no points") << 9.0 << 0.0 << 10 << QList<QPointF>{};
    }
    void pointsToDraw()
    {
        QFETCH(double, t0);
        QFETCH(double, t1);
        QFETCH(int, columns);
        QFETCH(QList<QPointF>, points);
        QCOMPARE(tenPoints().pointsToDraw(t0, t1, columns), points);
    }

    // Many points over whole and partial blocks: every column shows the
    // same lowest and highest value as all its points, only real points
    // are drawn, and no more than four per column.
    void pointsToDrawMatchAllPoints_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("t1");
        QTest::newRow("the whole flight on one column") << 1 << 0.0 << 500.0;
        QTest::newRow("the whole flight on 7 columns") << 7 << 0.0 << 500.0;
        QTest::newRow("the whole flight on 640 columns") << 640 << 0.0 << 500.0;
        QTest::newRow("a stretch on 33 columns") << 33 << 123.45 << 321.0;
        QTest::newRow("more columns than points") << 9000 << 0.0 << 500.0;
    }
    void pointsToDrawMatchAllPoints()
    {
        QFETCH(int, columns);
        QFETCH(double, t0);
        QFETCH(double, t1);
        QRandomGenerator random(15);
        Series s;
        for (int i = 0; i < 5000; ++i)
            s.append(i * 0.1, random.bounded(1000) - 500);
        const QList<QPointF> drawn = s.pointsToDraw(t0, t1, columns);
        const QList<QPointF> all = allPoints(s);
        QVERIFY(drawn.size() <= 4 * columns + 2);
        const double width = (t1 - t0) / columns;
        const auto columnOf = [&](double t) {
            return t > t1 ? columns : std::min(columns - 1, int(std::floor((t - t0) / width)));
        };
        QMap<int, std::pair<double, double>> wanted, got;   // column: lowest, highest
        const auto widen = [](QMap<int, std::pair<double, double>> &m, int c, double v) {
            auto it = m.find(c);
            if (it == m.end())
                m.insert(c, {v, v});
            else
                *it = {std::min(it->first, v), std::max(it->second, v)};
        };
        for (const QPointF &p : all)
            if (p.x() >= t0 && p.x() <= t1)
                widen(wanted, columnOf(p.x()), p.y());
        for (const QPointF &p : drawn) {
            QVERIFY(all.contains(p));
            if (p.x() >= t0 && p.x() <= t1)
                widen(got, columnOf(p.x()), p.y());
        }
        QCOMPARE(got, wanted);
        // In time order, with the neighbours outside the stretch.
        QVERIFY(std::is_sorted(drawn.cbegin(), drawn.cend(),
                               [](QPointF a, QPointF b) { return a.x() < b.x(); }));
        QVERIFY(drawn.first().x() < t0 || t0 <= 0);
        QVERIFY(drawn.last().x() > t1 || t1 >= s.lastTime());
    }

    void valueAt_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        QTest::newRow("before the first point, no value") << -0.5 << qQNaN();
        QTest::newRow("on a point, its value") << 5.0 << 8.0;
        QTest::newRow("between points, the earlier one's") << 2.9 << -3.0;
        QTest::newRow("after the last point, its value") << 50.0 << 4.0;
    }
    void valueAt()
    {
        QFETCH(double, t);
        QFETCH(double, value);
        const double got = tenPoints().valueAt(t);
        if (std::isnan(value))
            QVERIFY(std::isnan(got));
        else
            QCOMPARE(got, value);
    }

    void appendKeepsTimeOrder()
    {
        Series s;
        s.append(1, 10);
        s.append(0.5, 20);            // the clock went back
        s.append(2, qQNaN());         // no value
        s.append(qInf(), 1);          // no time
        QCOMPARE(allPoints(s), (QList<QPointF>{{1, 10}, {1, 20}}));
    }

    // A live flight: its series and rows; a new flight replaces it only
    // with its first state.
    void liveFlight()
    {
        Flight flight;
        flight.begin(10000);
        flight.addState(10500, telemetry::keyTable(state(30, 87)));
        flight.addState(11000, telemetry::keyTable(QStringLiteral("h:31;bat:low")));
        QCOMPARE(allPoints(seriesOf(flight, "h")), (QList<QPointF>{{0.5, 30}, {1, 31}}));
        QCOMPARE(allPoints(seriesOf(flight, "bat")), (QList<QPointF>{{0.5, 87}}));
        QCOMPARE(allPoints(seriesOf(flight, "baro")), (QList<QPointF>{{0.5, -12.34}}));
        QVERIFY(seriesOf(flight, "mid").isEmpty());   // logged, not plotted
        QCOMPARE(flight.lastTime(), 1.0);

        flight.begin(20000);
        QCOMPARE(seriesOf(flight, "h").size(), 2);
        flight.addState(20250, telemetry::keyTable(state(5, 50)));
        QCOMPARE(allPoints(seriesOf(flight, "h")), (QList<QPointF>{{0.25, 5}}));
        QCOMPARE(flight.csvBetween(0, 100), headerRow() + [] {
            QByteArray row;
            appendRow(row, 250, telemetry::keyTable(state(5, 50)));
            return row;
        }());
    }

    // A log read back fills the series of the columns it has; the CSV of a
    // stretch holds its rows as they were.
    void loadedFlight()
    {
        const QByteArray bytes = "time_s,bat,h,other\r\n"
                                 "0.100,90,5,x\r\n"
                                 "0.200,,6,\"a, b\"\r\n"
                                 "0.300,88,n/a,y\r\n"
                                 "0.400,87,8,z\r\n";
        Log log;
        QString reason;
        QVERIFY(parseLog(bytes, &log, &reason));
        Flight flight;
        flight.load(log);
        QCOMPARE(allPoints(seriesOf(flight, "bat")), (QList<QPointF>{{0.1, 90}, {0.3, 88}, {0.4, 87}}));
        QCOMPARE(allPoints(seriesOf(flight, "h")), (QList<QPointF>{{0.1, 5}, {0.2, 6}, {0.4, 8}}));
        QVERIFY(seriesOf(flight, "tof").isEmpty());
        QCOMPARE(flight.lastTime(), 0.4);
        QCOMPARE(flight.csvBetween(0.2, 0.3), QByteArray("time_s,bat,h,other\r\n"
                                                         "0.200,,6,\"a, b\"\r\n"
                                                         "0.300,88,n/a,y\r\n"));
        QCOMPARE(flight.csvBetween(5, 6), QByteArray("time_s,bat,h,other\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestSeries)
#include "test_series.moc"
