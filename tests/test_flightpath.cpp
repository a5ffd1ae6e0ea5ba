// The Flight Path window: where plan points land in a view, the drawn path
// where the scale puts it, the SVG and PNG exports, choosing a problem, the
// Window menu item, the playback slots, the measured track, the ceiling
// kept between runs, and following the "Original" form.

#include "Fixture.h"

#include "app/App.h"
#include "app/FileTypes.h"
#include "app/MainMenuBar.h"
#include "ui/flightpath/FlightPathWin.h"
#include "ui/flightpath/ViewMapping.h"
#include "ui/recplay/RecWin.h"

#include <QAction>
#include <QApplication>
#include <QWheelEvent>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using flightview::Projection;
using flightview::ViewState;

Q_DECLARE_METATYPE(flightview::Projection)

namespace {

const QString kSquareCorner = QStringLiteral("command\ntakeoff\nforward 100\ncw 90\nforward 100\n");

// A window over a text area of its own, laid out at a fixed size.
struct Window {
    QPlainTextEdit original;
    FlightPathWin win{original};
    explicit Window(const QString &text)
    {
        original.setPlainText(text);
        win.refresh();
        win.resize(900, 640);
        win.show();
        if (!QTest::qWaitForWindowExposed(&win))
            throw std::runtime_error("window not shown");
        win.fit();
    }
};

// Whether a path-coloured pixel lies within 2 pixels of the point.
bool drawnNear(const QImage &image, QPointF at, QRgb colour)
{
    const QPoint c = (at * image.devicePixelRatio()).toPoint();
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint p = c + QPoint(dx, dy);
            if (image.rect().contains(p) && image.pixel(p) == colour)
                return true;
        }
    }
    return false;
}

QPointF pixelOf(const flightview::PathView &view, plan::Point p)
{
    return flightview::toPixels(view.viewState(), view.size(), view.projection(), p);
}

// The point lists of the SVG's polylines drawn in the given stroke colour.
QStringList polylines(const QByteArray &svg, const QString &stroke, QString *error)
{
    QXmlStreamReader xml(svg);
    QStringList strokes{QString()};
    QStringList found;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString s = xml.attributes().value(QLatin1String("stroke")).toString();
            strokes << (s.isEmpty() ? strokes.last() : s);
            if (xml.name() == QLatin1String("polyline") && strokes.last() == stroke)
                found << xml.attributes().value(QLatin1String("points")).toString().trimmed();
        } else if (xml.isEndElement()) {
            strokes.removeLast();
        }
    }
    *error = xml.hasError() ? xml.errorString() : QString();
    return found;
}

} // namespace

class TestFlightPath : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The ceiling and room are kept in a test location, never the user's.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        App::AddMenuHandlers();
    }
    void cleanup() { QSettings().clear(); }

    // ---- mapping plan points to pixels ---------------------------------------

    void mapping_data()
    {
        QTest::addColumn<Projection>("projection");
        QTest::addColumn<QPointF>("centreCm");
        QTest::addColumn<double>("pixelsPerCm");
        QTest::addColumn<QList<double>>("point");   // x, y, z cm
        QTest::addColumn<QPointF>("pixel");          // in a 200 x 100 view
        QTest::newRow("the centre in the middle") << Projection::Top << QPointF(0, 0) << 1.0
                                                  << QList<double>{0, 0, 80} << QPointF(100, 50);
        QTest::newRow("ahead is to the right") << Projection::Top << QPointF(0, 0) << 1.0
                                               << QList<double>{50, 0, 0} << QPointF(150, 50);
        QTest::newRow("left is up in the top view") << Projection::Top << QPointF(0, 0) << 1.0
                                                    << QList<double>{0, 40, 0} << QPointF(100, 10);
        QTest::newRow("up is up in the side view") << Projection::Side << QPointF(0, 0) << 1.0
                                                   << QList<double>{0, 40, 30} << QPointF(100, 20);
        QTest::newRow("zoomed about another centre") << Projection::Top << QPointF(100, -100) << 2.0
                                                     << QList<double>{110, -95, 0} << QPointF(120, 40);
    }
    void mapping()
    {
        QFETCH(Projection, projection);
        QFETCH(QPointF, centreCm);
        QFETCH(double, pixelsPerCm);
        QFETCH(QList<double>, point);
        QFETCH(QPointF, pixel);
        const ViewState state{centreCm, pixelsPerCm};
        const QPointF at = flightview::toPixels(state, QSize(200, 100), projection,
                                                plan::Point{point[0], point[1], point[2]});
        QCOMPARE(at, pixel);
    }

    void fitZoomAndPan()
    {
        const QSize size(300, 200);
        const QRectF bounds(QPointF(-50, -300), QPointF(250, 100));
        const ViewState fit = flightview::fitted(bounds, size, 20);
        const QRectF shown = flightview::viewTransform(fit, size).mapRect(bounds);
        QVERIFY(QRectF(20, 20, 260, 160).adjusted(-0.01, -0.01, 0.01, 0.01).contains(shown));
        QVERIFY(qFuzzyCompare(shown.height(), 160.0));   // the taller side fills the view

        // The point under the mouse stays put while zooming.
        const QPointF mouse(70, 150);
        const QPointF under = flightview::viewTransform(fit, size).inverted().map(mouse);
        const ViewState zoomed = flightview::zoomedAbout(fit, size, mouse, 2.5);
        QCOMPARE(zoomed.pixelsPerCm, fit.pixelsPerCm * 2.5);
        const QPointF still = flightview::viewTransform(zoomed, size).map(under);
        QVERIFY(qAbs(still.x() - mouse.x()) < 1e-9 && qAbs(still.y() - mouse.y()) < 1e-9);

        // The picture follows a drag.
        const ViewState moved = flightview::panned(fit, QPointF(30, -10));
        QCOMPARE(flightview::viewTransform(moved, size).map(under),
                 flightview::viewTransform(fit, size).map(under) + QPointF(30, -10));
    }

    // ---- drawing and export ------------------------------------------------------

    void fitShowsTheWholePath()
    {
        Window w(QStringLiteral("command\ntakeoff\nforward 500\nup 300\ncw 90\nforward 400\n"
                                "curve 100 100 0 200 0 0 30\nland\n"));
        for (const flightview::PathView *view : {w.win.topView(), w.win.sideView()}) {
            const QRectF inside = QRectF(view->rect()).adjusted(10, 10, -10, -10);
            for (const plan::Point &p : w.win.path().points)
                QVERIFY2(inside.contains(pixelOf(*view, p)), qPrintable(view->objectName()));
        }
        // Then the user zooms in, and Fit shows it all again.
        QWheelEvent wheel(QPointF(10, 10), w.win.topView()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, 4 * 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.win.topView(), &wheel);
        QVERIFY(!QRectF(w.win.topView()->rect()).contains(pixelOf(*w.win.topView(), w.win.path().points.last())));
        QTest::mouseClick(w.win.findChild<QPushButton *>(QStringLiteral("fitButton")), Qt::LeftButton);
        QVERIFY(QRectF(w.win.topView()->rect()).contains(pixelOf(*w.win.topView(), w.win.path().points.last())));
    }

    void pathIsDrawnWhereTheScaleSaysIt_data()
    {
        QTest::addColumn<Projection>("projection");
        QTest::addColumn<QList<double>>("on");    // points on the path
        QTest::addColumn<QList<double>>("off");   // a point away from it
        QTest::newRow("top view") << Projection::Top << QList<double>{50, 0, 80, 100, -50, 80}
                                  << QList<double>{30, -70, 80};
        QTest::newRow("side view") << Projection::Side << QList<double>{0, 0, 40, 50, 0, 80}
                                   << QList<double>{50, 0, 30};
    }
    void pathIsDrawnWhereTheScaleSaysIt()
    {
        QFETCH(Projection, projection);
        QFETCH(QList<double>, on);
        QFETCH(QList<double>, off);
        Window w(kSquareCorner);
        const flightview::PathView &view = projection == Projection::Top ? *w.win.topView() : *w.win.sideView();
        const QImage image = const_cast<flightview::PathView &>(view).grab().toImage();
        for (qsizetype i = 0; i < on.size(); i += 3) {
            const QPointF at = pixelOf(view, {on[i], on[i + 1], on[i + 2]});
            QVERIFY2(drawnNear(image, at, flightview::kPathColour),
                     qPrintable(QStringLiteral("no path at %1,%2").arg(at.x()).arg(at.y())));
        }
        QVERIFY(!drawnNear(image, pixelOf(view, {off[0], off[1], off[2]}), flightview::kPathColour));
    }

    void exports_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("SVG") << "exportSvgButton" << "svg";
        QTest::newRow("PNG") << "exportPngButton" << "png";
    }
    void exports()
    {
        QFETCH(QString, button);
        QFETCH(QString, suffix);
        Window w(kSquareCorner);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("path.") + suffix);
        FileType asked;
        dialogs::setSaveDialog([&](QWidget *, const FileType &type, const QString &) {
            asked = type;
            return file;
        });
        QTest::mouseClick(w.win.findChild<QPushButton *>(button), Qt::LeftButton);
        dialogs::setSaveDialog({});
        QCOMPARE(asked.extensions, QStringList{suffix});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (suffix == QLatin1String("svg")) {
            QString error;
            const QStringList lines = polylines(bytes, QStringLiteral("#2050a0"), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The way in plan centimetres, from above and from the side.
            QVERIFY2(lines.contains(QStringLiteral("0,0 0,0 100,0 100,-100")), qPrintable(lines.join(u'|')));
            QVERIFY2(lines.contains(QStringLiteral("0,0 0,80 100,80 100,80")), qPrintable(lines.join(u'|')));
            QVERIFY(QSvgRenderer(bytes).isValid());
        } else {
            const QImage image = QImage::fromData(bytes, "PNG");
            QCOMPARE(image.width(), w.win.topView()->width() + 8 + w.win.sideView()->width());
            // The top view's path where the window shows it.
            QVERIFY(drawnNear(image, pixelOf(*w.win.topView(), {100, -50, 80}), flightview::kPathColour));
        }
    }

    // ---- the problems ------------------------------------------------------------

    void choosingAProblemSelectsItsLine_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("selected");
        QTest::newRow("a line in the middle")
            << "command:WAIT30\r\ntakeoff:WAIT360\r\nforwrad 50:WAIT60\r\nland\r\n" << "forwrad 50:WAIT60";
        QTest::newRow("the first line") << "forward 50:WAIT30\r\ncommand\r\n" << "forward 50:WAIT30";
        QTest::newRow("after empty lines, no last line end")
            << "command:WAIT30\r\n\r\n\r\ntakeoff:WAIT360\r\ncw 400" << "cw 400";
    }
    void choosingAProblemSelectsItsLine()
    {
        QFETCH(QString, original);
        QFETCH(QString, selected);
        WindowFixture f;
        f.rec.setMjText(0, original);
        f.rec.MJType->setCurrentIndex(3);
        FlightPathWin &win = App::FlightPathWin();
        App::Show(win);
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        win.refresh();
        QListWidget *list = win.problemList();
        QVERIFY(list->count() > 0);
        QListWidgetItem *first = list->item(0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(first).center());
        QCOMPARE(f.rec.MJType->currentIndex(), 0);
        QCOMPARE(f.rec.MjEF[0]->textCursor().selectedText(), selected);
    }

    void problemsAndSummaryShown()
    {
        Window w(QStringLiteral("command\ntakeoff:WAIT360\nforward 600:WAIT60\nland\n"));
        QCOMPARE(w.win.problemList()->count(), 1);
        QVERIFY(w.win.problemList()->item(0)->text().startsWith(QLatin1String("line 3: \"forward 600\"")));
        QCOMPARE(w.win.summaryLabel()->text(), QStringLiteral("1 problem. ") + plan::summaryText(w.win.result().summary));
    }

    // ---- the menu item -------------------------------------------------------------

    void menuItemOpensOneWindow()
    {
        WindowFixture f;
        QVERIFY(!App::hasFlightPathWin());
        MainMenuBar::instance().item(QStringLiteral("WindowFlightPath"))->trigger();
        QVERIFY(App::hasFlightPathWin());
        FlightPathWin *first = &App::FlightPathWin();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->close();
        QVERIFY(!first->isVisible());
        MainMenuBar::instance().item(QStringLiteral("WindowFlightPath"))->trigger();
        QCOMPARE(&App::FlightPathWin(), first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Flight Path"));
    }

    // ---- playback and the measured track ---------------------------------------------

    void playbackMovesTheMarker()
    {
        // command due 0, takeoff 0 (6 s), forward 100 due 6000 (1 s), cw 90 due 7500 (1 s).
        Window w(QStringLiteral("command\ntakeoff:WAIT360\nforward 100:WAIT90\ncw 90:WAIT90\nland\n"));
        const flightview::Scene &scene = w.win.scene();
        w.win.playbackStarted();
        QVERIFY(scene.marker);
        QCOMPARE(scene.marker->z, 0.0);

        w.win.playbackStep(3, 6000 + 500);
        QCOMPARE(scene.flownStep, 2);
        QCOMPARE(qRound(scene.marker->x), 50);
        QCOMPARE(qRound(scene.marker->z), 80);
        const QImage image = w.win.topView()->grab().toImage();
        QVERIFY(drawnNear(image, pixelOf(*w.win.topView(), {50, 0, 80}), flightview::kMarkerColour));

        w.win.playbackStep(4, 7500 + 250);
        QCOMPARE(scene.flownStep, 3);
        QCOMPARE(qRound(scene.marker->x), 100);
        QCOMPARE(qRound(scene.marker->heading), 23);

        // The recorder rewrites the form while the plan plays: the played
        // plan stays drawn until the end.
        w.original.setPlainText(QStringLiteral("command\ntakeoff"));
        QTest::qWait(3 * FlightPathWin::kRedrawDelayMs);
        QCOMPARE(w.win.path().steps.size(), 5);
        w.win.playbackStopped();
        QVERIFY(!scene.marker);
        QCOMPARE(scene.flownStep, -1);
        QTRY_COMPARE(w.win.path().steps.size(), 2);
    }

    void measuredTrack()
    {
        Window w(kSquareCorner);
        w.win.addMeasuredPosition(1, -60, 60, 80);
        w.win.addMeasuredPosition(-1, 300, 300, 80);   // no pad: not a position
        w.win.addMeasuredPosition(-2, -60, 80, 80);
        QCOMPARE(w.win.scene().measured.size(), 2);
        w.win.fit();
        const QImage image = w.win.topView()->grab().toImage();
        QVERIFY(drawnNear(image, pixelOf(*w.win.topView(), {-60, 60, 80}), flightview::kMeasuredColour));
        w.win.playbackStarted();   // a new flight
        QVERIFY(w.win.scene().measured.isEmpty());
    }

    // ---- the ceiling, kept ---------------------------------------------------------------

    void ceilingIsCheckedAndKept()
    {
        const QString climb = QStringLiteral("command\ntakeoff:WAIT360\nup 200:WAIT150\nland\n");
        {
            Window w(climb);
            QCOMPARE(w.win.problemList()->count(), 0);
            w.win.findChild<QDoubleSpinBox *>(QStringLiteral("ceiling"))->setValue(2.5);
            QCOMPARE(w.win.problemList()->count(), 1);
            QVERIFY(w.win.problemList()->item(0)->text().contains(QLatin1String("above the ceiling at 2.50 m")));
        }
        Window again(climb);
        QCOMPARE(again.win.findChild<QDoubleSpinBox *>(QStringLiteral("ceiling"))->value(), 2.5);
        QCOMPARE(again.win.problemList()->count(), 1);
    }

    // ---- following the form ------------------------------------------------------------------

    void followsTheForm()
    {
        Window w(kSquareCorner);
        QCOMPARE(w.win.path().steps.size(), 5);
        w.original.appendPlainText(QStringLiteral("cw 90"));
        w.original.appendPlainText(QStringLiteral("land"));
        // Both changes are drawn together a moment later.
        QVERIFY(w.win.redrawPending());
        QCOMPARE(w.win.path().steps.size(), 5);
        QTRY_COMPARE(w.win.path().steps.size(), 7);
        QVERIFY(!w.win.redrawPending());
    }
};

QTEST_MAIN(TestFlightPath)
#include "test_flightpath.moc"
