// The Telemetry window: its curves fed live from states and from saved
// logs (a cut one too, read on the worker thread), checked by the curves'
// points; the yaw's line broken where it passes ±180°; the pause, the mouse and the scroll bar over the time axis; the
// crosshair, which never changes the window's size; curves kept inside
// their plot areas, legends beside them and value labels covering them;
// the exports and where their dialogs start; and the Window menu item that
// opens it.

#include "Files.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "flightlog/Columns.h"
#include "flightlog/Csv.h"
#include "ui/FileTypes.h"
#include "ui/telemetry/PlotView.h"
#include "ui/telemetry/TelemetryWin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <functional>
#include <memory>

using flightlog::Group;

namespace {

constexpr qint64 kStartMs = 1'800'000'000'000;

// State n of the fixture: one a second, n seconds after the start. No
// quantity holds one value three states running, so every state is a
// point of every curve.
QString fixtureState(int n)
{
    return QStringLiteral("pitch:%1;roll:%2;yaw:%3;vgx:%4;vgy:%5;vgz:%6;templ:%7;temph:%8;tof:%9;"
                          "h:%10;bat:%11;baro:%12;time:%13;agx:-5.00;agy:3.00;agz:-998.00;\r\n")
        .arg(n % 3).arg(-(n % 4)).arg(90 + n % 7 - 3).arg(n % 5).arg(n % 3 - 1).arg(-(n % 2))
        .arg(60 + n % 2).arg(63 + n % 3).arg(n + 10).arg(n).arg(100 - n % 50)
        .arg(-12.34 + (n % 5) * 0.01, 0, 'f', 2).arg(n);
}

// The fixture's points of one quantity for states [first, last].
QList<QPointF> fixturePoints(const QString &column, int first, int last)
{
    QList<QPointF> points;
    for (int n = first; n <= last; ++n) {
        const telemetry::KeyTable state = telemetry::keyTable(fixtureState(n));
        points << QPointF(n, state.value(column).toDouble());
    }
    return points;
}

QLineSeries *curve(const TelemetryWin &window, const char *column)
{
    return window.curve(flightlog::columnIndex(QLatin1String(column)));
}

void click(TelemetryWin &window, const char *button)
{
    QTest::mouseClick(window.findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
}

// A log of the fixture's states [0, last], as the writer writes it.
QByteArray fixtureLog(int last)
{
    QByteArray bytes = flightlog::headerRow();
    for (int n = 0; n <= last; ++n)
        flightlog::appendRow(bytes, n * 1000, telemetry::keyTable(fixtureState(n)));
    return bytes;
}

// A mouse event on a plot's viewport, as the user's mouse sends it.
void mouse(PlotView *plot, QEvent::Type type, int x, Qt::MouseButtons buttons)
{
    const QPoint at(x, plot->viewport()->height() / 2);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, plot->viewport()->mapToGlobal(at), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(plot->viewport(), &event);
}

// The x of a plot at a share of its plot area's width.
int xAt(PlotView *plot, double share)
{
    const QRectF area = plot->chart()->plotArea();
    return int(area.left() + share * area.width());
}

// The dialogs, answered without a user; the folders they keep go to a
// settings file of the test's own.
struct Dialogs {
    QString openPath;
    QString savePath;
    QStringList seen;      // "open CSVTYPE", "save PNGTYPE Telemetry.png"
    QStringList folders;   // where each dialog started
    QTemporaryDir settings;

    Dialogs()
    {
        dialogs::setSettingsFile(settings.filePath(QStringLiteral("settings.ini")));
        dialogs::setOpenDialog([this](QWidget *, const FileType &type, const QString &folder) {
            seen << QStringLiteral("open %1").arg(type.name);
            folders << folder;
            return openPath;
        });
        dialogs::setSaveDialog([this](QWidget *, const FileType &type, const QString &proposed) {
            seen << QStringLiteral("save %1 %2").arg(type.name, QFileInfo(proposed).fileName());
            folders << QFileInfo(proposed).path();
            return savePath;
        });
    }
    ~Dialogs()
    {
        dialogs::setOpenDialog({});
        dialogs::setSaveDialog({});
        dialogs::setSettingsFile(QString());
    }
};

// Opens the log at path through the Open... button and waits until it is
// read; true when it is shown.
bool openThroughButton(TelemetryWin &window)
{
    QSignalSpy finished(&window, &TelemetryWin::openFinished);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("open")), Qt::LeftButton);
    return (!finished.isEmpty() || finished.wait(10000)) && finished.first().first().toBool();
}

QList<QRgb> rgbs(const QList<QColor> &colours)
{
    QList<QRgb> out;
    for (const QColor &c : colours)
        out << c.rgb();
    return out;
}

// Pixels of the colours (those of the curves) inside a rectangle of an
// image in Format_RGB32.
int curvePixels(const QImage &image, const QRect &rect, const QList<QColor> &colours)
{
    const QList<QRgb> wanted = rgbs(colours);
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += wanted.contains(line[x]);
    }
    return count;
}

// The most pixels of the colours in a row of an image, from x0 to x1, in
// the rows y - 1 to y + 1.
int pixelsInRow(const QImage &image, int y, int x0, int x1, const QList<QColor> &colours)
{
    int most = 0;
    for (int row = y - 1; row <= y + 1; ++row)
        most = std::max(most, curvePixels(image, QRect(x0, row, x1 - x0 + 1, 1), colours));
    return most;
}

// The colours of a plot's curves.
QList<QColor> curveColours(PlotView *plot)
{
    QList<QColor> colours;
    for (QAbstractSeries *series : plot->chart()->series())
        colours << static_cast<QLineSeries *>(series)->pen().color();
    return colours;
}

// A fresh window, shown, fed states [0, last] of a live flight.
struct LiveWindow {
    std::unique_ptr<TelemetryWin> window = std::make_unique<TelemetryWin>();
    explicit LiveWindow(int last)
    {
        window->resize(900, 860);
        window->show();
        window->beginFlight(kStartMs);
        feed(0, last);
    }
    void feed(int first, int last)
    {
        for (int n = first; n <= last; ++n)
            window->addState(kStartMs + n * 1000, telemetry::keyTable(fixtureState(n)));
        window->refresh();
    }
    std::pair<double, double> timeAxis() const
    {
        const QValueAxis *axis = window->plot(Group::Height)->timeAxis();
        return {axis->min(), axis->max()};
    }
};

using Gesture = std::function<void(TelemetryWin &)>;

} // namespace

Q_DECLARE_METATYPE(Gesture)

class TestTelemetryWin : public QObject {
    Q_OBJECT
private slots:
    // Each plotted quantity on its group's plot, named so a reader knows
    // it, with every point of a short live flight.
    void liveCurves_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("name");
        const auto row = [](const char *column, Group group, const char *name) {
            QTest::newRow(column) << column << int(group) << QString::fromUtf8(name);
        };
        row("h", Group::Height, "height h (cm)");
        row("tof", Group::Height, "time-of-flight distance tof (cm)");
        row("bat", Group::Battery, "battery bat (%)");
        row("pitch", Group::Attitude, "pitch (°)");
        row("roll", Group::Attitude, "roll (°)");
        row("yaw", Group::Attitude, "yaw (°)");
        row("vgx", Group::Speed, "speed vgx (dm/s)");
        row("vgy", Group::Speed, "speed vgy (dm/s)");
        row("vgz", Group::Speed, "speed vgz (dm/s)");
        row("templ", Group::Temperature, "lowest temperature templ (°C)");
        row("temph", Group::Temperature, "highest temperature temph (°C)");
        row("baro", Group::Barometer, "barometric height baro (m)");
    }
    void liveCurves()
    {
        QFETCH(QString, column);
        QFETCH(int, group);
        QFETCH(QString, name);
        LiveWindow live(59);
        QLineSeries *line = curve(*live.window, qPrintable(column));
        QVERIFY(line);
        QCOMPARE(line->chart(), live.window->plot(Group(group))->chart());
        QCOMPARE(line->name(), name);
        QCOMPARE(line->points(), fixturePoints(column, 0, 59));
        // The first two minutes, while the flight is shorter.
        QCOMPARE(live.timeAxis(), std::make_pair(0.0, 120.0));
    }

    void quantitiesNotPlotted()
    {
        LiveWindow live(3);
        for (const char *c : {"mid", "x", "mpry_yaw", "time", "agx"})
            QVERIFY2(!curve(*live.window, c), c);
    }

    // An hour at 10 states a second: the curves hold what fits the pixels,
    // ending at the last state.
    void anHourDrawsWhatFitsThePixels()
    {
        TelemetryWin window;
        window.resize(900, 860);
        window.show();
        window.beginFlight(kStartMs);
        for (int n = 0; n < 36000; ++n)
            window.addState(kStartMs + n * 100,
                            telemetry::keyTable(QStringLiteral("h:%1").arg(n % 77)));
        click(window, "whole");
        PlotView *plot = window.plot(Group::Height);
        const QList<QPointF> points = curve(window, "h")->points();
        const int columns = int(plot->chart()->plotArea().width()) / TelemetryWin::kPixelsPerColumn;
        QVERIFY(points.size() <= 2 * columns + 4);
        QVERIFY(points.size() > columns);
        QCOMPARE(points.last(), QPointF(3599.9, 35999 % 77));
        QCOMPARE(plot->valueAxis()->min() < 0 && plot->valueAxis()->max() > 76, true);
    }

    // The yaw passing 180° and -180°: its line leaves the plot area at
    // one edge and comes back at the other, and no line crosses the plot
    // area where it wraps. The readout keeps the drone's values.
    void yawBreaksAtTheWrap()
    {
        TelemetryWin window;
        window.resize(900, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.beginFlight(kStartMs);
        const QList<int> yaws = {160, 170, 178, -176, -168, -172, 179, 172, 165};
        for (int n = 0; n < int(yaws.size()); ++n) {
            telemetry::KeyTable state = telemetry::keyTable(fixtureState(n));
            state.insert(QStringLiteral("yaw"), QString::number(yaws[n]));
            window.addState(kStartMs + n * 1000, state);
        }
        window.refresh();
        PlotView *plot = window.plot(Group::Attitude);
        const QValueAxis *values = plot->valueAxis();
        const QValueAxis *times = plot->timeAxis();
        const QList<QPointF> points = curve(window, "yaw")->points();
        // Between two points that both show, no step across the plot.
        int outside = 0;
        for (qsizetype i = 1; i < points.size(); ++i) {
            const auto shows = [&](const QPointF &p) {
                return p.y() >= values->min() && p.y() <= values->max() && p.x() >= times->min();
            };
            outside += !shows(points[i]);
            if (shows(points[i - 1]) && shows(points[i]))
                QVERIFY2(std::abs(points[i].y() - points[i - 1].y()) < 180,
                         qPrintable(QStringLiteral("%1,%2 to %3,%4").arg(points[i - 1].x()).arg(points[i - 1].y())
                                        .arg(points[i].x()).arg(points[i].y())));
        }
        QCOMPARE(outside, 2 * 4);   // two wraps, each taken round outside
        QVERIFY(!std::any_of(points.cbegin(), points.cend(), [](const QPointF &p) { return std::isnan(p.y()); }));

        // On screen: nothing of the yaw's colour between -150° and 150°
        // around either wrap (2.5 s and 5.5 s), where the cliff stood.
        const QImage shown = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRectF area = plot->chart()->plotArea();
        const auto x = [&](double t) { return area.left() + (t - times->min()) / (times->max() - times->min()) * area.width(); };
        const auto y = [&](double v) { return area.bottom() - (v - values->min()) / (values->max() - values->min()) * area.height(); };
        const QColor yaw = curve(window, "yaw")->pen().color();
        for (const double wrap : {2.5, 5.5}) {
            const QRect band = QRectF(QPointF(x(wrap - 0.4), y(150)), QPointF(x(wrap + 0.4), y(-150))).toRect();
            QVERIFY(band.width() > 2 && band.height() > 20);
            QCOMPARE(curvePixels(shown, band, {yaw}), 0);
        }
        // The line itself shows, near both edges.
        QVERIFY(curvePixels(shown, QRectF(QPointF(x(0), y(180)), QPointF(x(8), y(150))).toRect(), {yaw}) > 0);
        QVERIFY(curvePixels(shown, QRectF(QPointF(x(0), y(-150)), QPointF(x(8), y(-180))).toRect(), {yaw}) > 0);
        mouse(plot, QEvent::MouseMove, int(std::lround(x(3.2))), Qt::NoButton);
        QVERIFY2(window.readout().contains(QStringLiteral("yaw -176°")), qPrintable(window.readout()));
    }

    // A break goes round outside the shown rectangle (times 0 to 10,
    // values -200 to 200): up and back from below after a point at the
    // top, the other way after one at the bottom; a break with nothing on
    // one side is dropped.
    void roundBreaks_data()
    {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QList<QPointF>>("drawn");
        QTest::newRow("leaving at the top")
            << QList<QPointF>{{1, 170}, {2, 180}, {2, nan}, {2, -180}, {3, -170}}
            << QList<QPointF>{{1, 170}, {2, 180}, {2, 600}, {-10, 600}, {-10, -600}, {2, -600}, {2, -180}, {3, -170}};
        QTest::newRow("leaving at the bottom")
            << QList<QPointF>{{2, -180}, {2, nan}, {2, 180}}
            << QList<QPointF>{{2, -180}, {2, -600}, {-10, -600}, {-10, 600}, {2, 600}, {2, 180}};
        QTest::newRow("nothing before or after")
            << QList<QPointF>{{2, nan}, {2, 180}, {3, 170}, {3, nan}}
            << QList<QPointF>{{2, 180}, {3, 170}};
    }
    void roundBreaks()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<QPointF>, drawn);
        QCOMPARE(PlotView::roundBreaks(points, QRectF(0, -200, 10, 400)), drawn);
    }

    // A saved log opens through the dialog and shows whole; a log cut
    // off by a crash opens without its partial row; Live goes back.
    void openSavedLog_data()
    {
        QTest::addColumn<int>("cutBytes");
        QTest::addColumn<int>("lastShown");
        QTest::addColumn<bool>("toldCut");
        QTest::newRow("a whole log") << 0 << 200 << false;
        QTest::newRow("a log cut inside its last row") << 30 << 199 << true;
    }
    void openSavedLog()
    {
        QFETCH(int, cutBytes);
        QFETCH(int, lastShown);
        QFETCH(bool, toldCut);
        QTemporaryDir temp;
        Dialogs dialogs;
        dialogs.openPath = temp.filePath(QStringLiteral("Flight 2026-12-13 18-45-02.csv"));
        QVERIFY(files::write(dialogs.openPath, fixtureLog(200).chopped(cutBytes)));
        LiveWindow live(9);

        QVERIFY(openThroughButton(*live.window));
        QCOMPARE(dialogs.seen, QStringList{"open CSVTYPE"});
        QVERIFY(live.window->showsLog());
        for (const char *c : {"h", "bat", "templ"}) {
            const QList<QPointF> points = curve(*live.window, c)->points();
            QCOMPARE(points.size(), lastShown + 1);
            QCOMPARE(points, fixturePoints(QLatin1String(c), 0, lastShown));
        }
        QCOMPARE(live.timeAxis(), std::make_pair(0.0, double(lastShown)));
        QVERIFY(!live.window->findChild<QPushButton *>(QStringLiteral("pause"))->isChecked());
        QCOMPARE(live.window->message().contains(QLatin1String("cut off")), toldCut);

        // Live states keep arriving, and show again with Live.
        live.feed(10, 12);
        QCOMPARE(curve(*live.window, "h")->points().size(), lastShown + 1);
        click(*live.window, "live");
        QVERIFY(!live.window->showsLog());
        QCOMPARE(curve(*live.window, "h")->points(), fixturePoints(QStringLiteral("h"), 0, 12));
    }

    void openRefused()
    {
        QTemporaryDir temp;
        Dialogs dialogs;
        dialogs.openPath = temp.filePath(QStringLiteral("plan.csv"));
        QVERIFY(files::write(dialogs.openPath, "a,b\r\n1,2\r\n"));
        LiveWindow live(9);
        QVERIFY(!openThroughButton(*live.window));
        QVERIFY(!live.window->showsLog());
        QVERIFY(live.window->message().contains(QLatin1String("plan.csv")));
        QVERIFY(!live.window->findChild<QProgressBar *>(QStringLiteral("progress"))->isVisible());
        QCOMPARE(curve(*live.window, "h")->points(), fixturePoints(QStringLiteral("h"), 0, 9));
    }

    // A log is read away from the window's thread, with a progress bar;
    // the live flight goes on meanwhile, and Live abandons the read.
    void openWhileFlying()
    {
        QTemporaryDir temp;
        Dialogs dialogs;
        dialogs.openPath = temp.filePath(QStringLiteral("long.csv"));
        QVERIFY(files::write(dialogs.openPath, fixtureLog(2000)));
        LiveWindow live(9);
        auto *progress = live.window->findChild<QProgressBar *>(QStringLiteral("progress"));
        QSignalSpy finished(live.window.get(), &TelemetryWin::openFinished);

        click(*live.window, "open");
        // Nothing has come back yet: the reading runs elsewhere.
        QVERIFY(live.window->isOpening());
        QVERIFY(progress->isVisible());
        QVERIFY(!live.window->showsLog());
        live.feed(10, 12);
        QCOMPARE(curve(*live.window, "h")->points(), fixturePoints(QStringLiteral("h"), 0, 12));
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!progress->isVisible());
        QCOMPARE(live.window->shownFlight().series(flightlog::columnIndex(u"h")).size(), 2001);

        // Live while a read runs: it is abandoned. A second read of the
        // same file, done after it, is the only one that reports.
        click(*live.window, "live");
        finished.clear();
        click(*live.window, "open");
        click(*live.window, "live");
        QVERIFY(!live.window->isOpening());
        QVERIFY(!progress->isVisible());
        QVERIFY(openThroughButton(*live.window));
        QCOMPARE(finished.size(), 1);
    }

    // Paused, the time axis stays while the states keep arriving; on
    // again, it follows the newest two minutes.
    void pauseFreezesTheTimeAxis()
    {
        LiveWindow live(200);
        QCOMPARE(live.timeAxis(), std::make_pair(80.0, 200.0));
        click(*live.window, "pause");
        live.feed(201, 300);
        QCOMPARE(live.timeAxis(), std::make_pair(80.0, 200.0));
        QCOMPARE(live.window->shownFlight().series(flightlog::columnIndex(u"h")).size(), 301);
        QCOMPARE(curve(*live.window, "h")->points(), fixturePoints(QStringLiteral("h"), 79, 201));
        click(*live.window, "pause");
        live.window->refresh();
        QCOMPARE(live.timeAxis(), std::make_pair(180.0, 300.0));
    }

    // The mouse and the scroll bar over the plots of a 300 s flight that
    // shows its newest two minutes, [180, 300].
    void timeAxisControls_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("paused");
        QTest::newRow("whole flight, without pausing") << Gesture([](TelemetryWin &w) { click(w, "whole"); })
                                      << 0.0 << 300.0 << false;
        QTest::newRow("the scroll bar moved to its start")
            << Gesture([](TelemetryWin &w) {
                   w.findChild<QScrollBar *>(QStringLiteral("scroll"))
                       ->triggerAction(QAbstractSlider::SliderToMinimum);
               })
            << 0.0 << 120.0 << true;
        QTest::newRow("a drag to the right over half the plot brings earlier times")
            << Gesture([](TelemetryWin &w) {
                   PlotView *plot = w.plot(Group::Battery);
                   mouse(plot, QEvent::MouseButtonPress, xAt(plot, 0.25), Qt::LeftButton);
                   mouse(plot, QEvent::MouseMove, xAt(plot, 0.75), Qt::LeftButton);
                   mouse(plot, QEvent::MouseButtonRelease, xAt(plot, 0.75), Qt::NoButton);
               })
            << 120.0 << 240.0 << true;
        QTest::newRow("the wheel away zooms in and keeps following")
            << Gesture([](TelemetryWin &w) {
                   PlotView *plot = w.plot(Group::Speed);
                   const QPoint at(xAt(plot, 0.5), plot->viewport()->height() / 2);
                   QWheelEvent event(at, plot->viewport()->mapToGlobal(at), QPoint(),
                                     QPoint(0, 4 * 120), Qt::NoButton, Qt::NoModifier,
                                     Qt::NoScrollPhase, false);
                   QApplication::sendEvent(plot->viewport(), &event);
               })
            << 300 - 120 / (1.25 * 1.25 * 1.25 * 1.25) << 300.0 << false;
    }
    void timeAxisControls()
    {
        QFETCH(Gesture, gesture);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(bool, paused);
        LiveWindow live(300);
        QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
        gesture(*live.window);
        const auto [min, max] = live.timeAxis();
        QVERIFY2(qAbs(min - from) < 0.5 && qAbs(max - to) < 0.5,
                 qPrintable(QStringLiteral("%1 to %2").arg(min).arg(max)));
        QCOMPARE(live.window->findChild<QPushButton *>(QStringLiteral("pause"))->isChecked(), paused);
        // Every plot shows the same stretch.
        for (Group g : {Group::Battery, Group::Attitude, Group::Speed, Group::Temperature,
                        Group::Barometer}) {
            QCOMPARE(live.window->plot(g)->timeAxis()->min(), min);
            QCOMPARE(live.window->plot(g)->timeAxis()->max(), max);
        }
    }

    // The mouse over one plot: the crosshair on every plot at the same x,
    // and the values at that moment above the plots.
    void crosshair_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("second");
        // Halfway between two states: a pixel more or less is the same state.
        QTest::newRow("a quarter across") << 30.5 / 120 << 30;
        QTest::newRow("three quarters across") << 90.5 / 120 << 90;
        // -1: after the last state, nothing is known.
        QTest::newRow("after the flight's end") << 110.5 / 120 << -1;
    }
    void crosshair()
    {
        QFETCH(double, share);
        QFETCH(int, second);
        LiveWindow live(100);   // [0, 120] shown
        PlotView *plot = live.window->plot(Group::Temperature);
        const int x = xAt(plot, share);
        mouse(plot, QEvent::MouseMove, x, Qt::NoButton);
        for (Group g : {Group::Height, Group::Battery, Group::Attitude, Group::Speed,
                        Group::Temperature, Group::Barometer}) {
            QVERIFY(live.window->plot(g)->crosshairShown());
            QCOMPARE(live.window->plot(g)->crosshairX(), x);
        }
        const QString text = live.window->readout();
        const telemetry::KeyTable state = telemetry::keyTable(fixtureState(second));
        QVERIFY2(text.startsWith(QStringLiteral("%1.").arg(second < 0 ? 110 : second)), qPrintable(text));
        for (const char *c : {"h", "tof", "bat", "pitch", "vgx", "baro"})
            QVERIFY2(text.contains(QStringLiteral("%1 %2").arg(QLatin1String(c),
                                                             second < 0 ? QStringLiteral("-") : state.value(c))),
                     qPrintable(text));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(plot, &leave);
        QVERIFY(!live.window->plot(Group::Height)->crosshairShown());
        QVERIFY(live.window->readout().isEmpty());
    }

    // The whole flight follows the flight as it grows; Pause freezes it.
    void wholeFlightGrows()
    {
        LiveWindow live(300);
        click(*live.window, "whole");
        live.feed(301, 400);
        QCOMPARE(live.timeAxis(), std::make_pair(0.0, 400.0));
        QVERIFY(!live.window->findChild<QPushButton *>(QStringLiteral("pause"))->isChecked());
        QCOMPARE(curve(*live.window, "h")->points().last(), QPointF(400, 400));
        click(*live.window, "pause");
        live.feed(401, 450);
        QCOMPARE(live.timeAxis(), std::make_pair(0.0, 400.0));
    }

    // Hovering over every plot, the readout has places of its own: the
    // window keeps its size, even at its smallest.
    void hoverKeepsTheWindowSize_data()
    {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("a window of the usual size") << false;
        QTest::newRow("a window as small as it goes") << true;
    }
    void hoverKeepsTheWindowSize()
    {
        QFETCH(bool, smallest);
        LiveWindow live(300);
        if (smallest)
            live.window->resize(live.window->minimumSizeHint());
        QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QSize before = live.window->size();
        for (Group g : {Group::Height, Group::Battery, Group::Attitude, Group::Speed,
                        Group::Temperature, Group::Barometer}) {
            PlotView *plot = live.window->plot(g);
            for (const double share : {0.02, 0.5, 0.98}) {
                mouse(plot, QEvent::MouseMove, xAt(plot, share), Qt::NoButton);
                QVERIFY(!plot->readout().isEmpty());
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
                QCOMPARE(live.window->size(), before);
            }
        }
        QVERIFY(live.window->readout().contains(QLatin1String("temph ")));
        // The values stand on the title lines, above the plot areas.
        PlotView *plot = live.window->plot(Group::Temperature);
        QVERIFY(plot->readout().contains(QLatin1String("templ 6")));
    }

    // Whatever the window's size and the stretch shown: each curve stays
    // inside its plot area, whose background and grid are drawn where it
    // is, on screen and in Export PNG; the legends stand beside the plot
    // areas; the value labels cover the values drawn.
    void plotsKeepTheirPlaces_data()
    {
        QTest::addColumn<QSize>("size");
        // A little: the axes' labels stay as they were.
        QTest::newRow("grown a little wider") << QSize(1000, 860);
        QTest::newRow("grown a little taller") << QSize(900, 900);
        QTest::newRow("grown wide and tall") << QSize(1500, 1100);
        QTest::newRow("shrunk") << QSize(700, 640);
    }
    void plotsKeepTheirPlaces()
    {
        QFETCH(QSize, size);
        QTemporaryDir temp;
        Dialogs dialogs;
        dialogs.savePath = temp.filePath(QStringLiteral("plots.png"));
        LiveWindow live(300);
        QVERIFY(QTest::qWaitForWindowExposed(live.window.get()));
        // A stretch with states before and after it: the lines run on past
        // both edges of the plot areas. Then the window's size changes
        // while the stretch stays.
        live.window->findChild<QScrollBar *>(QStringLiteral("scroll"))->setValue(50'000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        live.window->resize(size);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        click(*live.window, "exportPng");
        const QImage exported = QImage(dialogs.savePath).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!exported.isNull());
        const QWidget *plots = live.window->plot(Group::Height)->parentWidget();

        for (Group g : {Group::Height, Group::Battery, Group::Attitude, Group::Speed,
                        Group::Temperature, Group::Barometer}) {
            PlotView *plot = live.window->plot(g);
            const QRect area = plot->chart()->plotArea().toRect();
            const QRect legend = plot->chart()->legend()->geometry().toRect();
            QVERIFY2(legend.left() > area.right(), qPrintable(flightlog::groupTitle(g)));
            // Bands beside the plot area, up to the labels and the legend.
            const QRect beside[] = {QRect(area.left() - 4, area.top(), 3, area.height()),
                                    QRect(area.right() + 2, area.top(),
                                          legend.left() - area.right() - 3, area.height())};
            const QList<QColor> colours = curveColours(plot);
            const QImage shown = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QPoint offset = plot->mapTo(plots, QPoint(0, 0));
            QVERIFY(curvePixels(shown, area, colours) > 0);
            for (const QRect &band : beside) {
                QCOMPARE(curvePixels(shown, band, colours), 0);
                QCOMPARE(curvePixels(exported, band.translated(offset), colours), 0);
            }
            // The area's background, with no window colour left inside it,
            // and a grid line right across it at each value label (where a
            // curve does not run along it).
            const QColor window = live.window->palette().color(QPalette::Window);
            QCOMPARE(curvePixels(shown, area.adjusted(1, 1, -1, -1), {window}), 0);
            QCOMPARE(curvePixels(exported, area.adjusted(1, 1, -1, -1).translated(offset), {window}), 0);
            const QValueAxis *axis = plot->valueAxis();
            for (const double value : plot->valueLabels()) {
                const int y = int(std::lround(area.bottom() - (value - axis->min())
                                                                  / (axis->max() - axis->min())
                                                                  * area.height()));
                const QList<QColor> line = QList<QColor>{axis->gridLinePen().color()} + colours;
                QVERIFY2(pixelsInRow(shown, y, area.left(), area.right(), line) > 0.9 * area.width(),
                         qPrintable(QStringLiteral("%1 at %2").arg(flightlog::groupTitle(g)).arg(value)));
            }
            // Round labels at and beyond the lowest and highest value.
            double lowest = qInf(), highest = -qInf();
            for (QAbstractSeries *series : plot->chart()->series())
                for (const QPointF &p : static_cast<QLineSeries *>(series)->points()) {
                    lowest = std::min(lowest, p.y());
                    highest = std::max(highest, p.y());
                }
            const QList<double> labels = plot->valueLabels();
            QVERIFY(labels.size() >= 2);
            QVERIFY2(labels.first() <= lowest && labels.last() >= highest,
                     qPrintable(QStringLiteral("%1 to %2 labelled %3 to %4")
                                    .arg(lowest).arg(highest).arg(labels.first()).arg(labels.last())));
            QVERIFY(plot->valueAxis()->min() < labels.first());
            QVERIFY(plot->valueAxis()->max() > labels.last());
        }
    }

    // Open... starts in the flight log folder; each export where its kind
    // of file was saved last, at first in the pictures folder.
    void dialogsStartWhereTheirFilesAre()
    {
        QTemporaryDir temp;
        const QDir root(temp.path());
        for (const char *name : {"FlightLogs", "png", "csv", "elsewhere"})
            QVERIFY(root.mkdir(QLatin1String(name)));
        Dialogs dialogs;
        TelemetryWin window(root.filePath(QStringLiteral("FlightLogs")));
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const auto next = [&](const char *button, const QString &chosen) {
            dialogs.openPath = dialogs.savePath = chosen;
            dialogs.folders.clear();
            click(window, button);
            return dialogs.folders.value(0);
        };
        QCOMPARE(next("open", QString()), root.filePath(QStringLiteral("FlightLogs")));
        QCOMPARE(next("exportPng", QString()), pictures);
        QCOMPARE(next("exportPng", root.filePath(QStringLiteral("png/a.png"))), pictures);
        QCOMPARE(next("exportPng", QString()), root.filePath(QStringLiteral("png")));
        QCOMPARE(next("exportCsv", root.filePath(QStringLiteral("csv/a.csv"))), pictures);
        QCOMPARE(next("exportCsv", QString()), root.filePath(QStringLiteral("csv")));
        // Opening a log elsewhere moves neither.
        next("open", root.filePath(QStringLiteral("elsewhere/log.csv")));
        QCOMPARE(next("open", QString()), root.filePath(QStringLiteral("FlightLogs")));
        QCOMPARE(next("exportCsv", QString()), root.filePath(QStringLiteral("csv")));
        QCOMPARE(next("exportPng", QString()), root.filePath(QStringLiteral("png")));
    }

    // The rows of the stretch shown, as they were received.
    void exportCsv_data()
    {
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("paused on the newest two minutes")
            << Gesture([](TelemetryWin &w) { click(w, "pause"); }) << 180 << 300;
        QTest::newRow("scrolled back")
            << Gesture([](TelemetryWin &w) {
                   w.findChild<QScrollBar *>(QStringLiteral("scroll"))->setValue(50'000);
               })
            << 50 << 170;
        QTest::newRow("the whole flight")
            << Gesture([](TelemetryWin &w) { click(w, "whole"); }) << 0 << 300;
    }
    void exportCsv()
    {
        QFETCH(Gesture, gesture);
        QFETCH(int, first);
        QFETCH(int, last);
        QTemporaryDir temp;
        Dialogs dialogs;
        dialogs.savePath = temp.filePath(QStringLiteral("part.csv"));
        LiveWindow live(300);
        gesture(*live.window);
        click(*live.window, "exportCsv");
        QCOMPARE(dialogs.seen, QStringList{"save CSVTYPE Telemetry.csv"});
        QByteArray expected = flightlog::headerRow();
        for (int n = first; n <= last; ++n)
            flightlog::appendRow(expected, n * 1000, telemetry::keyTable(fixtureState(n)));
        QCOMPARE(files::bytes(dialogs.savePath), expected);
    }

    void exportPng()
    {
        QTemporaryDir temp;
        Dialogs dialogs;
        dialogs.savePath = temp.filePath(QStringLiteral("plots.png"));
        LiveWindow live(30);
        click(*live.window, "exportPng");
        QCOMPARE(dialogs.seen, QStringList{"save PNGTYPE Telemetry.png"});
        QImage image;
        QVERIFY(image.load(dialogs.savePath, "PNG"));
        // All six plots, stacked.
        const QWidget *plots = live.window->plot(Group::Height)->parentWidget();
        QCOMPARE(image.size(), plots->size() * plots->devicePixelRatio());
    }

    // The Window menu item makes the window, once, and brings it up.
    void menuItemOpensTheWindow()
    {
        App::DestroyWindows();
        App::AddMenuHandlers();
        QVERIFY(!App::hasTelemetryWin());
        MainMenuBar::instance().item(QStringLiteral("WindowTelemetry"))->trigger();
        QVERIFY(App::hasTelemetryWin());
        TelemetryWin *window = &App::TelemetryWin();
        QVERIFY(QTest::qWaitForWindowActive(window));
        MainMenuBar::instance().item(QStringLiteral("WindowTelemetry"))->trigger();
        QCOMPARE(&App::TelemetryWin(), window);
        QCOMPARE(QApplication::activeWindow(), window);
        App::DestroyWindows();
    }
};

QTEST_MAIN(TestTelemetryWin)
#include "test_telemetrywin.moc"
