// The Flight Path window: where plan points land in a view, the drawn path
// where the scale puts it, one scale for both views, Fit with the room,
// step numbers beside their marks, the SVG and PNG exports (the SVG's line
// widths in a second renderer), choosing a problem, a form with long lines
// read as PLAY reads it, Open..., the Window menu item, the playback slots,
// the measured track (pads 1 to 8 only, reduced to the pixels, redrawn at
// most 30 times a second), the ceiling and SDK version kept between runs,
// following the drone's version, and following the "Original" form.

#include "Fixture.h"
#include "Files.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "record/PlayQueue.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/flightpath/FlightPathWin.h"
#include "ui/flightpath/Track.h"
#include "ui/flightpath/ViewMapping.h"
#include "ui/recplay/RecWin.h"
#include "ui/recplay/TextAreaForms.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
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

// How many paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The points of an SVG polyline's "points" text.
QList<QPointF> pointList(const QString &text)
{
    QList<QPointF> points;
    for (const QString &pair : text.split(u' ', Qt::SkipEmptyParts))
        points << QPointF(pair.section(u',', 0, 0).toDouble(), pair.section(u',', 1, 1).toDouble());
    return points;
}

// Whether a drawn colour is the path's blue, antialiased or not (the grid
// and the texts are grey, the start green, the limits red).
bool bluish(QRgb c)
{
    return qBlue(c) > qRed(c) + 40 && qBlue(c) > qGreen(c) + 20;
}

// How thick a horizontal line of the path is at a column: the run of
// bluish pixels about a row.
int thicknessAt(const QImage &image, int x, int y)
{
    int top = y, bottom = y;
    while (top > 0 && bluish(image.pixel(x, top - 1)))
        --top;
    while (bottom + 1 < image.height() && bluish(image.pixel(x, bottom + 1)))
        ++bottom;
    return bluish(image.pixel(x, y)) ? bottom - top + 1 : 0;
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
            // The way in pixels, where each view shows it (the side view's
            // group is moved beside the top view's).
            const plan::Point way[4] = {{0, 0, 0}, {0, 0, 80}, {100, 0, 80}, {100, -100, 80}};
            for (const flightview::PathView *view : {w.win.topView(), w.win.sideView()}) {
                const bool found = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
                    const QList<QPointF> points = pointList(line);
                    if (points.size() != 4)
                        return false;
                    for (int i = 0; i < 4; ++i) {
                        const QPointF d = points[i] - pixelOf(*view, way[i]);
                        if (std::abs(d.x()) > 0.01 || std::abs(d.y()) > 0.01)
                            return false;
                    }
                    return true;
                });
                QVERIFY2(found, qPrintable(view->objectName() + u' ' + lines.join(u'|')));
            }
            QVERIFY(QSvgRenderer(bytes).isValid());
        } else {
            const QImage image = QImage::fromData(bytes, "PNG");
            QCOMPARE(image.width(), w.win.topView()->width() + 8 + w.win.sideView()->width());
            // The top view's path where the window shows it.
            QVERIFY(drawnNear(image, pixelOf(*w.win.topView(), {100, -50, 80}), flightview::kPathColour));
        }
    }

    // The SVG drawn by another program shows the lines as thick as the
    // window does (and as the PNG export does).
    void svgLinesKeepTheirWidthInAnotherRenderer()
    {
#ifndef Q_OS_LINUX
        QSKIP("renders with Debian's rsvg-convert");
#else
        const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
        if (rsvg.isEmpty())
            QFAIL("rsvg-convert (Debian's librsvg2-bin) is needed: scripts/install-deps.sh installs it");
        // A short way, drawn at several pixels per centimetre: lines drawn
        // in plan centimetres with "non-scaling" pens come out that many
        // times thicker where the renderer ignores that property.
        Window w(QStringLiteral("command\ntakeoff\nforward 50\ncw 90\nforward 40\nland\n"));
        QVERIFY(w.win.topView()->viewState().pixelsPerCm > 3);
        QTemporaryDir dir;
        const QString svg = dir.filePath(QStringLiteral("path.svg"));
        const QString png = dir.filePath(QStringLiteral("path.png"));
        const QString rendered = dir.filePath(QStringLiteral("rendered.png"));
        QVERIFY(w.win.exportTo(svg));
        QVERIFY(w.win.exportTo(png));
        QProcess convert;
        convert.start(rsvg, {QStringLiteral("--background-color=white"), QStringLiteral("-o"), rendered, svg});
        QVERIFY(convert.waitForFinished(30000));
        QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
        const QImage ours(png);
        const QImage theirs(rendered);
        // At its own size: as large as on screen (the size is written in
        // millimetres, which may round up a pixel).
        QVERIFY2(std::abs(theirs.width() - ours.width()) <= 1 && std::abs(theirs.height() - ours.height()) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(theirs.width()).arg(theirs.height())));
        // Across the first forward move, half way along.
        const QPoint at = pixelOf(*w.win.topView(), {25, 0, 80}).toPoint();
        const int expected = thicknessAt(ours, at.x(), at.y());
        QVERIFY2(expected >= 1 && expected <= flightview::kPathWidthPx + 2, qPrintable(QString::number(expected)));
        const int seen = thicknessAt(theirs, at.x(), at.y());
        QVERIFY2(std::abs(seen - expected) <= 1,
                 qPrintable(QStringLiteral("%1 px in rsvg-convert, %2 px here").arg(seen).arg(expected)));
#endif
    }

    // ---- one scale, Fit, axes and step numbers -----------------------------------

    void bothViewsShareOneScale()
    {
        Window w(QStringLiteral("command\ntakeoff\nforward 100\nup 300\nland\n"));
        flightview::PathView *top = w.win.topView();
        flightview::PathView *side = w.win.sideView();
        QCOMPARE(top->viewState().pixelsPerCm, side->viewState().pixelsPerCm);
        // The tall side view decides it, and the top view is not stretched.
        QCOMPARE(side->viewState().pixelsPerCm, side->fittedState().pixelsPerCm);
        QVERIFY(top->fittedState().pixelsPerCm > top->viewState().pixelsPerCm);
        // Zooming either zooms both.
        QWheelEvent wheel(QPointF(30, 30), top->mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, 2 * 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(top, &wheel);
        QCOMPARE(side->viewState().pixelsPerCm, top->viewState().pixelsPerCm);
        QApplication::sendEvent(side, &wheel);
        QCOMPARE(top->viewState().pixelsPerCm, side->viewState().pixelsPerCm);
    }

    void fitTakesTheRoomIn()
    {
        Window w(kSquareCorner);
        w.win.findChild<QCheckBox *>(QStringLiteral("room"))->setChecked(true);
        const QList<QDoubleSpinBox *> edges = w.win.findChildren<QDoubleSpinBox *>();
        // min x, max x, min y, max y, after the ceiling.
        const double room[4] = {-4, 6, -3, 5};
        for (int i = 0; i < 4; ++i)
            edges[i + 1]->setValue(room[i]);
        w.win.fit();
        const flightview::PathView &top = *w.win.topView();
        const QRectF inside = QRectF(top.rect()).adjusted(5, 5, -5, -5);
        for (const plan::Point &corner : {plan::Point{-400, -300, 0}, plan::Point{600, 500, 0}})
            QVERIFY(inside.contains(pixelOf(top, corner)));
        // From the side: the room's length up to the ceiling.
        const flightview::PathView &side = *w.win.sideView();
        QVERIFY(QRectF(side.rect()).contains(pixelOf(side, {600, 0, 300})));
    }

    // Numbers beside their marks: none on the start, a turn in place
    // numbered with the move before it, none over another.
    void stepNumbersBesideTheirMarks_data()
    {
        QTest::addColumn<Projection>("projection");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("top view") << Projection::Top << QStringList{"2", "3, 4", "5"};
        QTest::newRow("side view") << Projection::Side << QStringList{"2", "3, 4, 5"};
    }
    void stepNumbersBesideTheirMarks()
    {
        QFETCH(Projection, projection);
        QFETCH(QStringList, texts);
        Window w(kSquareCorner);
        const flightview::PathView &view = projection == Projection::Top ? *w.win.topView() : *w.win.sideView();
        const QList<flightview::PathView::StepMark> marks = view.stepMarks(view.size(), view.font());
        QStringList shown;
        QList<QRectF> boxes;
        const QPointF start = pixelOf(view, {0, 0, 0});
        const QRectF startMark(start - QPointF(6, 6), start + QPointF(6, 6));
        for (const flightview::PathView::StepMark &m : marks) {
            QVERIFY2(m.label, qPrintable(m.text));
            shown << m.text;
            QVERIFY(!m.label->intersects(startMark));
            for (const QRectF &other : std::as_const(boxes))
                QVERIFY(!m.label->intersects(other));
            boxes << *m.label;
            QVERIFY(QRectF(view.rect()).contains(*m.label));
        }
        QCOMPARE(shown, texts);
    }

    void gridFarAwayIsDrawn()
    {
        // Far from the start, adding a line's spacing to a coordinate
        // changes nothing: the grid still ends.
        Window w(kSquareCorner);
        w.win.topView()->setViewState(flightview::ViewState{QPointF(1e18, -1e18), 1});
        const QImage image = w.win.topView()->grab().toImage();
        QVERIFY(!image.isNull());
    }

    void absurdWaitsAreDrawn()
    {
        Window w(QStringLiteral("command\ntakeoff\nforward 100:WAIT99999999999999999999\nrc 0 50 0 100:WAIT"
                                "9223372036854775807\ncw 90\n"));
        QCOMPARE(w.win.path().steps.size(), 5);
        QVERIFY(!w.win.topView()->grab().toImage().isNull());
        w.win.playbackStarted();
        w.win.playbackStep(3, 7000);
        QTest::qWait(3 * FlightPathWin::kMarkerPeriodMs);
        QVERIFY(w.win.scene().marker && std::isfinite(w.win.scene().marker->x));
        w.win.playbackStopped();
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

    // A recorded line longer than a paragraph of the text area: one line
    // of the plan, as PLAY reads it.
    void longLinesReadAsPlayReadsThem()
    {
        WindowFixture f;
        const QString original = QStringLiteral("command:WAIT30\r\ntakeoff:WAIT360\r\nforward 50:WAIT60:")
                                 + QString(1200, u'x')
                                 + QStringLiteral("\r\ncw 400:WAIT60\r\nland\r\n");
        f.rec.setMjText(0, original);
        FlightPathWin &win = App::FlightPathWin();
        App::Show(win);
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        win.refresh();
        QVERIFY(f.rec.MjEF[0]->document()->blockCount() > 6);   // the long line goes on in paragraphs
        const QList<record::PlayLine> played = record::parsePlayQueue(original);
        QCOMPARE(win.path().steps.size(), played.size());
        for (qsizetype k = 0; k < played.size(); ++k) {
            QCOMPARE(win.path().steps[k].line, played[k].line);
            QCOMPARE(win.path().steps[k].text, played[k].command);
        }
        QCOMPARE(win.problemList()->count(), 1);
        QVERIFY(win.problemList()->item(0)->text().startsWith(QLatin1String("line 4: \"cw 400\"")));
        QListWidget *list = win.problemList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(f.rec.MjEF[0]->textCursor().selectedText(), QStringLiteral("cw 400:WAIT60"));
        // A problem on the long line selects all of it.
        f.rec.setMjText(0, QString(original).replace(QStringLiteral("forward 50"), QStringLiteral("forward 600")));
        win.refresh();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(f.rec.MjEF[0]->textCursor().selectedText().remove(QChar::ParagraphSeparator),
                 QStringLiteral("forward 600:WAIT60:") + QString(1200, u'x'));
    }

    void openAsksForAFlightPlan()
    {
        Window w(kSquareCorner);
        QSignalSpy asked(&w.win, &FlightPathWin::openPlanRequested);
        QTest::mouseClick(w.win.findChild<QPushButton *>(QStringLiteral("openButton")), Qt::LeftButton);
        QCOMPARE(asked.count(), 1);
    }

    // Open... in the window made by the program opens a flight plan into
    // the Record & Play window's forms, as File > Open does.
    void openOpensAPlanIntoTheForms()
    {
        WindowFixture f;
        const QString path = f.folder->filePath(QStringLiteral("plan.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("command:WAIT30\r\ntakeoff:WAIT360\r\nland:WAIT0\r\n");
        file.close();
        int asked = 0;
        dialogs::setOpenDialog([&](QWidget *, const FileType &, const QString &) {
            ++asked;
            return path;
        });
        MainMenuBar::instance().item(QStringLiteral("WindowFlightPath"))->trigger();
        QTest::mouseClick(App::FlightPathWin().findChild<QPushButton *>(QStringLiteral("openButton")),
                          Qt::LeftButton);
        dialogs::setOpenDialog({});
        QCOMPARE(asked, 1);
        QCOMPARE(f.rec.MjEF[0]->toPlainText(), QStringLiteral("command:WAIT30\ntakeoff:WAIT360\nland:WAIT0\n"));
    }

    // ---- the drone's SDK version -----------------------------------------------------

    void versionIsChosenAndKept()
    {
        const QString plan = QStringLiteral("command\ntakeoff:WAIT360\nstop:WAIT30\nland\n");
        {
            Window w(plan);
            QCOMPARE(w.win.sdkChoice()->currentText(), QStringLiteral("2.0"));
            QCOMPARE(w.win.problemList()->count(), 0);
            w.win.sdkChoice()->setCurrentText(QStringLiteral("1.3"));
            QCOMPARE(w.win.problemList()->count(), 1);
            QVERIFY(w.win.problemList()->item(0)->text().contains(QLatin1String("for a drone of SDK 1.3")));
        }
        Window again(plan);
        QCOMPARE(again.win.sdkChoice()->currentText(), QStringLiteral("1.3"));
        QCOMPARE(again.win.problemList()->count(), 1);
        // The connected drone's answer to "sdk?" decides, and is kept too.
        again.win.followDroneSdk(*plan::sdkFromAnswer(QStringLiteral("30")));
        QCOMPARE(again.win.sdkChoice()->currentText(), QStringLiteral("3.0"));
        QCOMPARE(again.win.problemList()->count(), 0);
        QCOMPARE(plan::loadCheckSettings().sdk, plan::Sdk::V3_0);
    }

    // The connected drone's answer to "sdk?", pressed on the controller,
    // decides the version the plan is checked for, with the Flight Path
    // window open or not; an answer that may be another command's decides
    // nothing.
    void followsTheConnectedDrone_data()
    {
        QTest::addColumn<bool>("windowOpen");
        QTest::addColumn<QString>("between");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("version");
        QTest::newRow("3.0, window open") << true << QString() << QByteArray("30") << "3.0";
        QTest::newRow("3.0, window not made yet") << false << QString() << QByteArray("30") << "3.0";
        QTest::newRow("1.3 has no sdk?") << true << QString() << QByteArray("unknown command: sdk?") << "1.3";
        QTest::newRow("another query answered after") << true << "battery?" << QByteArray("30") << "2.0";
        QTest::newRow("its answer lost, the next command's refusal")
            << true << "motoron" << QByteArray("unknown command: motoron") << "2.0";
    }
    void followsTheConnectedDrone()
    {
        QFETCH(bool, windowOpen);
        QFETCH(QString, between);
        QFETCH(QByteArray, reply);
        QFETCH(QString, version);
        WindowFixture f;
        if (windowOpen)
            MainMenuBar::instance().item(QStringLiteral("WindowFlightPath"))->trigger();
        QTest::mouseClick(f.cnt.ComPB[26], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads().last(), QStringLiteral("sdk?"));
        if (!between.isEmpty()) {
            f.cnt.CmdEF->setFocus();
            f.cnt.CmdEF->clear();
            QTest::keyClicks(f.cnt.CmdEF, between);
            QTest::keyClick(f.cnt.CmdEF, Qt::Key_Return);
            QVERIFY(f.peer.waitFor(2));
            QCOMPARE(f.peer.payloads().last(), between);
        }
        f.answer(reply);
        // The reply has been read once it shows in a status label or the log.
        const QString shown = QString::fromUtf8(reply);
        QTRY_VERIFY(statusTexts(f.cnt).contains(shown) || logWithoutFlightLog(f.cnt).contains(shown));
        QCOMPARE(plan::sdkName(plan::loadCheckSettings().sdk), version);
        QCOMPARE(App::FlightPathWin().sdkChoice()->currentText(), version);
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
        // command due 0, takeoff 0 (6 s), forward 100 due 360 ticks later
        // (1 s), cw 90 90 ticks after that (1 s).
        Window w(QStringLiteral("command\ntakeoff:WAIT360\nforward 100:WAIT90\ncw 90:WAIT90\nland\n"));
        const qint64 forward = record::parsePlayLine(QStringLiteral("takeoff:WAIT360")).waitMs;
        const qint64 turn = forward + record::parsePlayLine(QStringLiteral("forward 100:WAIT90")).waitMs;
        const flightview::Scene &scene = w.win.scene();
        w.win.playbackStarted();
        QVERIFY(scene.marker);
        QCOMPARE(scene.marker->z, 0.0);

        w.win.playbackStep(3, forward + 500);
        QCOMPARE(scene.flownStep, 2);
        QCOMPARE(qRound(scene.marker->x), 50);
        QCOMPARE(qRound(scene.marker->z), 80);
        const QImage image = w.win.topView()->grab().toImage();
        QVERIFY(drawnNear(image, pixelOf(*w.win.topView(), {50, 0, 80}), flightview::kMarkerColour));

        w.win.playbackStep(4, turn + 250);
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
        // No pad seen, or detection off: what comes with them is no position.
        w.win.addMeasuredPosition(-1, 0, 0, 0);          // 2.0, no pad seen
        w.win.addMeasuredPosition(-1, -100, -100, -100);  // 3.0, no pad seen
        w.win.addMeasuredPosition(-2, -200, -200, -200);  // 3.0, detection off
        w.win.addMeasuredPosition(0, 10, 10, 10);
        w.win.addMeasuredPosition(9, 10, 10, 10);
        w.win.addMeasuredPosition(8, -60, 80, 80);
        w.win.addMeasuredPosition(8, -60, 80, 80);        // hovering: the same again
        QCOMPARE(w.win.scene().measured.size(), 2);
        w.win.fit();
        QTRY_VERIFY(drawnNear(w.win.topView()->grab().toImage(), pixelOf(*w.win.topView(), {-60, 60, 80}),
                              flightview::kMeasuredColour));
        w.win.playbackStarted();   // a new flight
        QVERIFY(w.win.scene().measured.isEmpty());
        // A new track, longer than the old one, before the next redraw: the
        // old one is gone from the screen.
        for (int cm = 0; cm <= 60; cm += 2)
            w.win.addMeasuredPosition(1, cm, 40, 80);
        w.win.topView()->grab();
        w.win.clearMeasuredTrack();
        for (int cm = 0; cm <= 80; cm += 2)
            w.win.addMeasuredPosition(2, cm, -40, 80);
        const QImage again = w.win.topView()->grab().toImage();
        QVERIFY(drawnNear(again, pixelOf(*w.win.topView(), {40, -40, 80}), flightview::kMeasuredColour));
        QVERIFY(!drawnNear(again, pixelOf(*w.win.topView(), {30, 40, 80}), flightview::kMeasuredColour));
    }

    // However often the drone passes the same place, what is drawn stays
    // within a few points per pixel; another pad starts another line.
    void measuredTrackIsReducedToThePixels()
    {
        const QSize size(200, 100);
        const flightview::ViewState state{QPointF(50, 0), 1.0};
        const QTransform t = flightview::viewTransform(state, size);
        auto passes = [&](int n) {
            QList<flightview::MeasuredPoint> track;
            for (int pass = 0; pass < n; ++pass) {
                for (int cm = 0; cm <= 100; ++cm) {
                    const double x = pass % 2 ? 100 - cm : cm;
                    flightview::addMeasured(track, {1, plan::Point{x, 0.3 * (pass % 3), 80}});
                }
            }
            return track;
        };
        auto drawnPoints = [&](const QList<flightview::MeasuredPoint> &track) {
            qsizetype n = 0;
            for (const QPolygonF &line : flightview::drawnTrack(track, flightview::Projection::Top, t, size))
                n += line.size();
            return n;
        };
        const qsizetype few = drawnPoints(passes(4));
        const qsizetype many = drawnPoints(passes(400));
        QVERIFY2(few > 100, qPrintable(QString::number(few)));   // the whole metre is drawn
        QVERIFY2(many <= 3 * 101, qPrintable(QString::number(many)));
        QCOMPARE(many, few);
        // The line ends at the view's edge, not before it.
        QList<flightview::MeasuredPoint> out;
        for (int cm = 80; cm <= 200; cm += 10)
            flightview::addMeasured(out, {1, plan::Point{double(cm), 0, 80}});
        const QList<QPolygonF> lines = flightview::drawnTrack(out, flightview::Projection::Top, t, size);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().last().x() >= size.width());
        // Another pad: another line.
        out.append({2, plan::Point{90, 30, 80}});
        QCOMPARE(flightview::drawnTrack(out, flightview::Projection::Top, t, size).size(), 2);
    }

    // States as fast as they come: the views are redrawn no more than 30
    // times a second for them.
    void measuredTrackRedrawsAtMostThirtyTimesASecond()
    {
        Window w(kSquareCorner);
        PaintCounter counter;
        w.win.topView()->installEventFilter(&counter);
        QElapsedTimer clock;
        clock.start();
        for (int k = 0; k < 400; ++k) {
            w.win.addMeasuredPosition(1, k % 200, k % 7, 80);
            QCoreApplication::processEvents();
        }
        QTest::qWait(3 * FlightPathWin::kTrackRedrawMs);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(counter.paints >= 1);   // the track is drawn
        QVERIFY2(counter.paints <= elapsed / FlightPathWin::kTrackRedrawMs + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(elapsed)));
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
