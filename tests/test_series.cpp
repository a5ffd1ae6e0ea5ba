// The plots' data without widgets: a series' points reduced to the pixels
// of a plot, the yaw's line broken where it passes ±180°, its value at a
// moment, a flight filled live or from a log,
// with the CSV of a stretch of it, and the stretch of time shown.

#include "flightlog/Columns.h"
#include "flightlog/Flight.h"
#include "flightlog/Series.h"
#include "flightlog/Scale.h"
#include "flightlog/TimeView.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <functional>

using namespace flightlog;

namespace {

// Points one a second from 0 s.
Series seriesOf(const QList<double> &values)
{
    Series s;
    // Each value's time is the series' size before it is appended, so values[i] lands at i
    // seconds; append drops a NaN value (see appendKeepsTimeOrder), which would pull every later
    // value one second earlier.
    for (double v : values)
        s.append(s.size(), v);
    return s;
}

// Rows below lean on these values and their times: the highest, 8, is at 5 s, the lowest, -3, at 2
// s, and the last point is (9, 4).
const QList<double> kTenValues = {0, 5, -3, 2, 2, 8, 1, 1, 0, 4};

Series tenPoints()
{
    return seriesOf(kTenValues);
}

// Reads the series back through size() and at(), so it yields the points as append kept them, in
// stored order; tests compare drawn points against this list.
QList<QPointF> allPoints(const Series &s)
{
    QList<QPointF> points;
    for (qsizetype i = 0; i < s.size(); ++i)
        points << s.at(i);
    return points;
}

const Series &seriesOf(const Flight &flight, const char *column)
{
    // Looks the column up by its name through columnIndex and hands back what the flight holds for
    // it.
    return flight.series(columnIndex(QLatin1String(column)));
}

QString state(int h, int bat)
{
    // A full state datagram with every field and its CR LF end; only h and bat vary, so rows can
    // check that exactly those values reach their series.
    return QStringLiteral("pitch:1;roll:-2;yaw:90;vgx:0;vgy:0;vgz:0;templ:60;temph:63;tof:10;"
                          "h:%1;bat:%2;baro:-12.34;time:12;agx:-5.00;agy:3.00;agz:-998.00;\r\n")
        .arg(h).arg(bat);
}

// Points as text, a break in the line (a NaN value) as "break": NaN equals
// nothing, not even itself.
QStringList pointTexts(const QList<QPointF> &points)
{
    QStringList texts;
    // Times and values print with four significant digits, so a crossing at 4/3 s reads 1.333 and
    // rows can be written as plain text.
    for (const QPointF &p : points)
        texts << (std::isnan(p.y()) ? QStringLiteral("%1 break").arg(p.x(), 0, 'g', 4)
                                    : QStringLiteral("%1 %2").arg(p.x(), 0, 'g', 4).arg(p.y(), 0, 'g', 4));
    return texts;
}

// Values on the yaw's circle, one a second from 0 s.
Series yawOf(const QList<double> &values)
{
    Series s;
    // The series is marked as going round between kCircleLow and kCircleHigh before its first
    // point is added, the ±180° range circle_data's rows are written for.
    s.setCircle(kCircleLow, kCircleHigh);
    for (double v : values)
        s.append(s.size(), v);
    return s;
}

using Steps = std::function<void(TimeView &)>;

} // namespace

// Lets QTest data columns and QFETCH carry a std::function, so each timeView row can hold the
// steps to run on the view.
Q_DECLARE_METATYPE(Steps)

class TestSeries : public QObject {
    Q_OBJECT
private slots:
    void pointsToDraw_data()
    {
        QTest::addColumn<QList<double>>("values");   // one a second from 0 s
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("t1");
        QTest::addColumn<int>("columns");
        // The exact points expected, in time order; the whole list is compared, so an extra,
        // missing or reordered point fails the row.
        QTest::addColumn<QList<QPointF>>("points");
        const QList<double> ten = kTenValues;
        // With as many columns as points over 0–9 s, each column holds one point and nothing is
        // dropped.
        QTest::newRow("a column per point keeps every point")
            << ten << 0.0 << 9.0 << 10 << allPoints(tenPoints());
        // Columns are 4.5 s wide: 0–4.5 s holds values 0, 5, -3, 2, 2, giving (1, 5) and (2, -3);
        // 4.5–9 s holds 8, 1, 1, 0, 4, giving (5, 8) and (8, 0); the first and last points (0, 0)
        // and (9, 4) are added.
        QTest::newRow("two columns keep the lowest and highest of each, and the ends")
            << ten << 0.0 << 9.0 << 2
            << QList<QPointF>{{0, 0}, {1, 5}, {2, -3}, {5, 8}, {8, 0}, {9, 4}};
        // Inside 2.5–6.5 s lie 3 s to 6 s with values 2, 2, 8, 1: first (3, 2), highest (5, 8),
        // lowest and last (6, 1); the neighbours (2, -3) and (7, 1) carry the line to the edges.
        QTest::newRow("a stretch inside adds the points just outside it")
            << ten << 2.5 << 6.5 << 1
            << QList<QPointF>{{2, -3}, {3, 2}, {5, 8}, {6, 1}, {7, 1}};
        // Inside 4.5–8.5 s lie 8, 1, 1, 0: the highest is also the first, (5, 8), the lowest the
        // last, (8, 0); with neighbours (4, 2) and (9, 4) the list is still in time order.
        QTest::newRow("a column's lowest before its highest stays in time order")
            << ten << 4.5 << 8.5 << 1
            << QList<QPointF>{{4, 2}, {5, 8}, {8, 0}, {9, 4}};
        // No point falls in 20–30 s, so only the last point before it, (9, 4), is drawn; the next
        // row keeps the first point in the same way.
        QTest::newRow("a stretch after the flight holds its last point")
            << ten << 20.0 << 30.0 << 100 << QList<QPointF>{{9, 4}};
        QTest::newRow("a stretch before the flight holds its first point")
            << ten << -5.0 << -1.0 << 100 << QList<QPointF>{{0, 0}};
        // Even with a column per point, a run of equal values keeps only its first and last point:
        // the ones at 0–3 s keep 0 and 3, the twos at 4–6 s keep 4 and 6.
        QTest::newRow("a flat stretch keeps its ends")
            << QList<double>{1, 1, 1, 1, 2, 2, 2, 1, 1, 1} << 0.0 << 9.0 << 10
            << QList<QPointF>{{0, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 1}, {9, 1}};
        // Zero columns and a reversed stretch both yield no points at all, not even the
        // neighbours.
        QTest::newRow("no pixels, no points") << ten << 0.0 << 9.0 << 0 << QList<QPointF>{};
        QTest::newRow("a reversed stretch has no points") << ten << 9.0 << 0.0 << 10 << QList<QPointF>{};
    }
    void pointsToDraw()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, t0);
        QFETCH(double, t1);
        QFETCH(int, columns);
        QFETCH(QList<QPointF>, points);
        QCOMPARE(seriesOf(values).pointsToDraw(t0, t1, columns), points);
    }

    // Many points over whole and partial blocks: every column shows the
    // same lowest and highest value as all its points, only real points
    // are drawn, and no more than two per column and four more.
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
        // A fixed seed gives the same 5000 values on every run, so a failing row can be repeated.
        QRandomGenerator random(15);
        Series s;
        // Points 0.1 s apart cover 0 to 499.9 s with values in [-500, 500); the rows' stretches
        // end at or before 500 s.
        for (int i = 0; i < 5000; ++i)
            s.append(i * 0.1, random.generateDouble() * 1000 - 500);   // no two alike
        const QList<QPointF> drawn = s.pointsToDraw(t0, t1, columns);
        const QList<QPointF> all = allPoints(s);
        // With 9000 columns this bound is far above the 5000 points, so that row tests only the
        // columns' contents.
        QVERIFY(drawn.size() <= 2 * columns + 4);
        const double width = (t1 - t0) / columns;
        // A time exactly at t1 would compute one past the last column and is clamped into it;
        // times after t1 get the index columns. Example: 0–500 s on 7 columns gives a width of
        // about 71.43, so t = 500 yields floor(7) = 7, clamped to 6.
        const auto columnOf = [&](double t) {
            return t > t1 ? columns : std::min(columns - 1, int(std::floor((t - t0) / width)));
        };
        // wanted is built from every stored point, got from the drawn ones; both map a column to
        // its lowest and highest value.
        QMap<int, std::pair<double, double>> wanted, got;   // column: lowest, highest
        // The first value seen opens a column at (v, v); later values only widen it.
        const auto widen = [](QMap<int, std::pair<double, double>> &m, int c, double v) {
            auto it = m.find(c);
            if (it == m.end())
                m.insert(c, {v, v});
            else
                *it = {std::min(it->first, v), std::max(it->second, v)};
        };
        // Only points inside [t0, t1] count, since the neighbours drawn outside would widen the
        // edge columns.
        for (const QPointF &p : all)
            if (p.x() >= t0 && p.x() <= t1)
                widen(wanted, columnOf(p.x()), p.y());
        for (const QPointF &p : drawn) {
            // Each drawn point must be a stored one: this series is no circle, so nothing may be
            // interpolated or averaged.
            QVERIFY(all.contains(p));
            if (p.x() >= t0 && p.x() <= t1)
                widen(got, columnOf(p.x()), p.y());
        }
        // Equal maps mean the same columns have points and each shows exactly the extremes of its
        // own points; a column drawn without its highest or lowest value fails here.
        QCOMPARE(got, wanted);
        // In time order, with the neighbours outside the stretch.
        QVERIFY(std::is_sorted(drawn.cbegin(), drawn.cend(),
                               [](QPointF a, QPointF b) { return a.x() < b.x(); }));
        // A neighbour before the stretch must be drawn unless the stretch starts at or before 0 s,
        // where no earlier point exists; the next line asks the same of the end.
        QVERIFY(drawn.first().x() < t0 || t0 <= 0);
        QVERIFY(drawn.last().x() > t1 || t1 >= s.lastTime());
    }

    // The yaw goes round: where its line passes 180° or -180° it leaves by
    // that end and comes back at the other, with a break between; a turn
    // that passes no end is drawn as any line.
    void circle_data()
    {
        QTest::addColumn<QList<double>>("values");   // one a second from 0 s
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("points");
        // Turning right from 175° to -175° is 10° the short way, through 180°, reached after 5° of
        // the 10, so at 1.5 s the line ends at 180, breaks and goes on from -180 at the same
        // moment.
        QTest::newRow("past 180°, turning right")
            << QList<double>{170, 175, -175, -170} << 10
            << QStringList{"0 170", "1 175", "1.5 180", "1.5 break", "1.5 -180", "2 -175", "3 -170"};
        // From -178° to 176° the short way is 6° through -180°, reached after 2° of 6, at 1 + 1/3
        // s, printed as 1.333.
        QTest::newRow("past -180°, turning left")
            << QList<double>{-170, -178, 176, 170} << 10
            << QStringList{"0 -170", "1 -178", "1.333 -180", "1.333 break", "1.333 180", "2 176", "3 170"};
        // Each 90° step is shorter than the way round, and 0° is no end, so the three points stand
        // as they are.
        QTest::newRow("through 0° the short way: no break")
            << QList<double>{90, 0, -90} << 10 << QStringList{"0 90", "1 0", "2 -90"};
        // 180° and -180° are one heading: the line stays at 180 until 1 s and goes on at -180
        // after a break, the flat run at -180 keeps only its ends at 1 s and 3 s, and the step
        // back to 180 at 4 s gets a break of its own.
        QTest::newRow("at the ends themselves")
            << QList<double>{180, -180, -180, -180, 180} << 10
            << QStringList{"0 180", "1 180", "1 break", "1 -180", "3 -180", "4 -180", "4 break", "4 180"};
        // Five turns on one pixel column: its lowest and highest angle, and
        // the first and the last pass between them.
        QTest::newRow("spinning: the first and the last pass")
            << QList<double>{0, 90, 180, -90, 0, 90, 180, -90, 0, 90, 180, -90, 0, 90, 180, -90, 0, 90, 180, -90, 0}
            << 1 << QStringList{"0 0", "2 180", "2 break", "2 -180", "18 180", "18 break", "18 -180", "20 0"};
    }
    void circle()
    {
        QFETCH(QList<double>, values);
        QFETCH(int, columns);
        QFETCH(QStringList, points);
        const Series s = yawOf(values);
        // The stretch runs from the first point to the last, at values.size() - 1 seconds; valueAt
        // must then return every raw value, without wrapping or interpolation.
        QCOMPARE(pointTexts(s.pointsToDraw(0, values.size() - 1, columns)), points);
        // The readout keeps the drone's own values.
        for (int i = 0; i < int(values.size()); ++i)
            QCOMPARE(s.valueAt(i), values[i]);
    }

    // A series that is no circle takes a jump as a jump; the flight's yaw
    // is a circle, the other quantities not.
    void onlyTheYawGoesRound()
    {
        // A plain series draws 170 to -170 as one straight drop with no break.
        QCOMPARE(pointTexts(seriesOf({170, -170}).pointsToDraw(0, 1, 10)), (QStringList{"0 170", "1 -170"}));
        Flight flight;
        // A new Flight already has both yaw and mpry_yaw set up as circles, and clear() must keep
        // that setting.
        QVERIFY(seriesOf(flight, "yaw").isCircle());
        QVERIFY(seriesOf(flight, "mpry_yaw").isCircle());
        for (const char *column : {"pitch", "roll", "h", "bat"})
            QVERIFY2(!seriesOf(flight, column).isCircle(), column);
        flight.clear();
        QVERIFY(seriesOf(flight, "yaw").isCircle());
    }

    void valueAt_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        // Before the first point there is no value, NaN, rather than the first value.
        QTest::newRow("before the first point, no value") << -0.5 << qQNaN();
        QTest::newRow("on a point, its value") << 5.0 << 8.0;
        // Values step: at 2.9 s the reading is still the 2 s point's -3, not a mix with the 3 s
        // point's 2.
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
        // The point sent with an earlier time is kept at the latest time so far, 1 s, while the
        // NaN value and the infinite time are dropped.
        QCOMPARE(allPoints(s), (QList<QPointF>{{1, 10}, {1, 20}}));
    }

    // What the user did to the view, then the stretch shown of a flight
    // that has reached `last`.
    void timeView_data()
    {
        // Each row's steps run on a fresh TimeView before range(last) is asked once, so whatever a
        // step leaves must show in that single call.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<double>("last");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("following");
        const Steps none = [](TimeView &) {};
        // Following, the view is two minutes wide and ends at the newest time: 300 - 120 = 180.
        QTest::newRow("following shows the newest two minutes") << none << 300.0 << 180.0 << 300.0 << true;
        // A flight shorter than two minutes is not shown narrower: the stretch starts at 0 and
        // stays 120 s wide.
        QTest::newRow("following a short flight shows its first two minutes")
            << none << 30.0 << 0.0 << 120.0 << true;
        // freeze(300) holds the stretch as it was at 300 s, 180–300, and stops following; a longer
        // flight later does not move it.
        QTest::newRow("frozen, the stretch stays as the flight grows")
            << Steps([](TimeView &v) { v.freeze(300); }) << 600.0 << 180.0 << 300.0 << false;
        // Panning 1000 s back from 180–300 would start at -820; it stops at 0, keeps the 120 s
        // width and ends following.
        QTest::newRow("panning back stops at the start")
            << Steps([](TimeView &v) { v.pan(-1000, 300); }) << 300.0 << 0.0 << 120.0 << false;
        QTest::newRow("panning forward stops at the end")
            << Steps([](TimeView &v) { v.freeze(300); v.pan(1000, 300); }) << 300.0 << 180.0 << 300.0 << false;
        // showFrom(50, 300) starts at 50 and keeps the two-minute width, 50–170.
        QTest::newRow("scrolling to a start shows from there")
            << Steps([](TimeView &v) { v.showFrom(50, 300); }) << 300.0 << 50.0 << 170.0 << false;
        // Zooming 180–300 by 0.5 makes it 60 s wide; 240 s lay halfway along and stays halfway, so
        // the stretch becomes 240 - 30 to 240 + 30.
        QTest::newRow("zooming in keeps the moment under the mouse in place")
            << Steps([](TimeView &v) { v.freeze(300); v.zoom(0.5, 240, 300); }) << 300.0 << 210.0 << 270.0 << false;
        // A factor of 100 would make 12000 s; the width stops at the whole flight, 0–300.
        QTest::newRow("zooming out stops at the whole flight")
            << Steps([](TimeView &v) { v.freeze(300); v.zoom(100, 200, 300); }) << 300.0 << 0.0 << 300.0 << false;
        // The width bottoms out at 2 s, the newest ones, 298–300, and the view still follows.
        QTest::newRow("zooming in stops at the narrowest stretch")
            << Steps([](TimeView &v) { v.zoom(0.0001, 0, 300); }) << 300.0 << 298.0 << 300.0 << true;
        // The zoom halves the width to 60 s, but following keeps the newest stretch, so at 400 s
        // it shows 340–400 rather than a stretch around 200.
        QTest::newRow("zooming while following keeps following")
            << Steps([](TimeView &v) { v.zoom(0.5, 200, 300); }) << 400.0 << 340.0 << 400.0 << true;
        QTest::newRow("the whole flight")
            << Steps([](TimeView &v) { v.showWhole(); }) << 3600.0 << 0.0 << 3600.0 << true;
        // Asking the range at 3600 s does not hold the stretch: asked again at 4000 s it is all of
        // 0–4000.
        QTest::newRow("the whole flight grows with it")
            << Steps([](TimeView &v) { v.showWhole(); (void)v.range(3600); }) << 4000.0 << 0.0 << 4000.0 << true;
        QTest::newRow("frozen on the whole flight, it stays")
            << Steps([](TimeView &v) { v.showWhole(); v.freeze(3600); }) << 4000.0 << 0.0 << 3600.0 << false;
        // The whole flight at 600 s is 600 wide; zooming by 0.5 leaves 300 s that keep following,
        // so at 700 s the view is 400–700.
        QTest::newRow("zoomed in from the whole flight, its newest part is followed")
            << Steps([](TimeView &v) { v.showWhole(); v.zoom(0.5, 100, 600); }) << 700.0 << 400.0 << 700.0 << true;
        QTest::newRow("following again after the whole flight shows two minutes")
            << Steps([](TimeView &v) { v.showWhole(); v.follow(); }) << 3600.0 << 3480.0 << 3600.0 << true;
    }
    void timeView()
    {
        QFETCH(Steps, steps);
        QFETCH(double, last);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, following);
        TimeView view;
        steps(view);
        const TimeRange shown = view.range(last);
        QCOMPARE(shown.from, from);
        QCOMPARE(shown.to, to);
        QCOMPARE(view.isFollowing(), following);
    }

    void niceSteps_data()
    {
        QTest::addColumn<double>("rough");
        QTest::addColumn<double>("step");
        // Rough steps round up to 1, 2 or 5 times a power of ten: 1.3 to 2, 27 to 50, 0.07 to 0.1;
        // a power of ten is kept, and 0 gives 1.
        QTest::newRow("a power of ten stays") << 10.0 << 10.0;
        QTest::newRow("up to 2") << 1.3 << 2.0;
        QTest::newRow("up to 5") << 27.0 << 50.0;
        QTest::newRow("up to the next power") << 0.07 << 0.1;
        QTest::newRow("nothing to divide") << 0.0 << 1.0;
    }
    void niceSteps()
    {
        QFETCH(double, rough);
        QFETCH(double, step);
        QCOMPARE(niceStep(rough), step);
    }

    // A value axis's labels cover every value shown, at round numbers,
    // with room beyond them.
    void valueScales_data()
    {
        QTest::addColumn<double>("lowest");
        QTest::addColumn<double>("highest");
        QTest::addColumn<int>("maxLabels");
        QTest::addColumn<double>("firstLabel");
        QTest::addColumn<double>("lastLabel");
        QTest::addColumn<double>("step");
        // With at most 3 labels for 0–90, a step of 50 gives 0, 50, 100; with 6 allowed, 20 fits
        // as 0, 20, …, 100.
        QTest::newRow("a tof up to 90 gets a label at 100") << 0.0 << 90.0 << 3 << 0.0 << 100.0 << 50.0;
        QTest::newRow("more room, finer labels") << 0.0 << 90.0 << 6 << 0.0 << 100.0 << 20.0;
        QTest::newRow("a battery from 81 to 90") << 81.0 << 90.0 << 3 << 80.0 << 90.0 << 5.0;
        // 81–91 in steps of 5 would need 80–95, four labels, one too many, so the step grows to 10
        // and the labels are 80, 90, 100.
        QTest::newRow("labels round outward on both sides") << 81.0 << 91.0 << 3 << 80.0 << 100.0 << 10.0;
        // 123.45–124.65 in halves would need 123–125 in five labels, more than 4, so whole units
        // give 123, 124, 125.
        QTest::newRow("a barometer in hundredths") << 123.45 << 124.65 << 4 << 123.0 << 125.0 << 1.0;
        QTest::newRow("below zero") << -13.0 << -2.0 << 4 << -15.0 << 0.0 << 5.0;
        QTest::newRow("steps of a tenth") << 0.1 << 0.3 << 3 << 0.1 << 0.3 << 0.1;
        // A range of zero width is widened by one on each side before labelling.
        QTest::newRow("a flat line, one unit either side") << 87.0 << 87.0 << 3 << 86.0 << 88.0 << 1.0;
        QTest::newRow("no values: as from 0 to 1") << qQNaN() << qQNaN() << 3 << 0.0 << 1.0 << 0.5;
    }
    void valueScales()
    {
        QFETCH(double, lowest);
        QFETCH(double, highest);
        QFETCH(int, maxLabels);
        QFETCH(double, firstLabel);
        QFETCH(double, lastLabel);
        QFETCH(double, step);
        const ValueScale scale = valueScale(lowest, highest, maxLabels);
        QCOMPARE(scale.step, step);
        QCOMPARE(scale.firstLabel, firstLabel);
        QCOMPARE(scale.lastLabel, lastLabel);
        // The label count, rounded to absorb floating-point error, stays within maxLabels, with at
        // least two labels always allowed.
        QVERIFY(std::lround((scale.lastLabel - scale.firstLabel) / step) + 1 <= std::max(2, maxLabels));
        if (!std::isnan(lowest)) {
            QVERIFY(scale.firstLabel <= lowest && scale.lastLabel >= highest);
            // A little headroom: the outermost labels stand inside the range.
            const double room = (lastLabel - firstLabel) * kValueHeadroom;
            // low and high stand kValueHeadroom of the label span beyond the outer labels.
            QCOMPARE(scale.low, firstLabel - room);
            QCOMPARE(scale.high, lastLabel + room);
        }
    }

    // A live flight: its series and rows; a new flight replaces it only
    // with its first state.
    void liveFlight()
    {
        Flight flight;
        // begin takes the start in ms; each state's time is its offset from it in seconds, so
        // 10500 becomes 0.5.
        flight.begin(10000);
        flight.addState(10500, telemetry::keyTable(state(30, 87)));
        // A partial state updates only the fields it has: h:31 adds a point at 1 s, while bat's
        // "low" is no number and adds none.
        flight.addState(11000, telemetry::keyTable(QStringLiteral("h:31;bat:low")));
        QCOMPARE(allPoints(seriesOf(flight, "h")), (QList<QPointF>{{0.5, 30}, {1, 31}}));
        QCOMPARE(allPoints(seriesOf(flight, "bat")), (QList<QPointF>{{0.5, 87}}));
        QCOMPARE(allPoints(seriesOf(flight, "baro")), (QList<QPointF>{{0.5, -12.34}}));
        QVERIFY(seriesOf(flight, "mid").isEmpty());   // logged, not plotted
        // The last time is the newest state's, 1 s, though bat's last point is at 0.5 s.
        QCOMPARE(flight.lastTime(), 1.0);

        // begin alone does not clear the old flight: its h series still holds both points until
        // the new flight's first state arrives.
        flight.begin(20000);
        QCOMPARE(seriesOf(flight, "h").size(), 2);
        // The first state of the new flight replaces the old series; 20250 - 20000 = 250 ms is
        // 0.25 s.
        flight.addState(20250, telemetry::keyTable(state(5, 50)));
        QCOMPARE(allPoints(seriesOf(flight, "h")), (QList<QPointF>{{0.25, 5}}));
        // The CSV of 0–100 s is the header and one row, built with appendRow from the same state
        // at 250 ms, so live rows are written the same way.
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
        // The second row has no bat and a quoted field holding a comma; the third has "n/a" for h.
        // Such fields add no point to a series but stay in the rows.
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
        // bat has no point at 0.2 s, where its field is empty, and h none at 0.3 s, where it reads
        // n/a.
        QCOMPARE(allPoints(seriesOf(flight, "bat")), (QList<QPointF>{{0.1, 90}, {0.3, 88}, {0.4, 87}}));
        QCOMPARE(allPoints(seriesOf(flight, "h")), (QList<QPointF>{{0.1, 5}, {0.2, 6}, {0.4, 8}}));
        // tof is not a column of this log, so its series stays empty.
        QVERIFY(seriesOf(flight, "tof").isEmpty());
        QCOMPARE(flight.lastTime(), 0.4);
        // Both ends count, so 0.2–0.3 s gives those two rows, byte for byte as read, quotes and
        // all, after the log's own header.
        QCOMPARE(flight.csvBetween(0.2, 0.3), QByteArray("time_s,bat,h,other\r\n"
                                                         "0.200,,6,\"a, b\"\r\n"
                                                         "0.300,88,n/a,y\r\n"));
        // A stretch with no rows still gets the header.
        QCOMPARE(flight.csvBetween(5, 6), QByteArray("time_s,bat,h,other\r\n"));
    }
};

// Runs the slots without creating any application object; none of these tests waits on an event
// loop.
QTEST_APPLESS_MAIN(TestSeries)
#include "test_series.moc"
