// Lays out, checks and draws a 20,000-line flight plan (a long stick
// flight, as the recorder writes one) and shows how long that takes; the
// Flight Path window does it again after every change of the "Original"
// form. Then the measured track of a long session: an hour of states drawn
// against six minutes of them.

#include "BenchReport.h"
#include "Stats.h"

#include "plan/FlightPath.h"
#include "plan/PlanCheck.h"
#include "ui/flightpath/FlightPathWin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 20000;
constexpr int kRuns = 15;
constexpr double kLayOutAndCheckMs = 100;
constexpr double kDrawMs = 50;
constexpr int kStatesPerSecond = 10;
constexpr int kShortSessionS = 6 * 60;
constexpr int kLongSessionS = 60 * 60;
constexpr double kTrackRatio = 1.5;   // an hour's track against six minutes'

// "command", "takeoff", stick commands with waits of 2 to 5 ticks, "land".
QString stickFlight()
{
    QString text = QStringLiteral("command:WAIT30\r\ntakeoff:WAIT360\r\n");
    for (int k = 0; k < kLines - 3; ++k) {
        text += QStringLiteral("rc %1 %2 %3 %4:WAIT%5\r\n")
                    .arg(k * 7 % 201 - 100)
                    .arg(k * 13 % 201 - 100)
                    .arg(k * 3 % 101 - 50)
                    .arg(k % 61 - 30)
                    .arg(2 + k % 4);
    }
    return text + QStringLiteral("land\r\n");
}

// Both views of the window painted once, as a redraw paints them (ms).
double drawBothMs(const FlightPathWin &win)
{
    QElapsedTimer timer;
    timer.start();
    for (flightview::PathView *view : {win.topView(), win.sideView()}) {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        view->paint(painter, view->size());
    }
    return timer.nsecsElapsed() / 1e6;
}

// The drone's position over its pad at a state: wandering round it, in
// whole centimetres as drones report it.
void addState(FlightPathWin &win, int k)
{
    const double t = k / double(kStatesPerSecond);
    win.addMeasuredPosition(1, std::round(90 * std::sin(t * 0.21)), std::round(70 * std::sin(t * 0.34 + 1)),
                            std::round(80 + 20 * std::sin(t * 0.05)));
}

// Redraws as the window does them in a session: a few new states, then
// both views drawn (ms, the median).
double medianRedrawMs(FlightPathWin &win, int *state)
{
    constexpr int kStatesPerRedraw = 3;   // ten a second, redrawn 30 times a second at the most
    drawBothMs(win);
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
        for (int k = 0; k < kStatesPerRedraw; ++k)
            addState(win, (*state)++);
        ms.push_back(drawBothMs(win));
    }
    return bench::median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString text = stickFlight();

    std::vector<double> layOutMs, checkMs, bothMs;
    QElapsedTimer timer;
    plan::CheckResult result;
    for (int run = 0; run < kRuns; ++run) {
        timer.start();
        const plan::FlightPath path = plan::layOut(text);
        const qint64 laidNs = timer.nsecsElapsed();
        result = plan::check(path);
        const qint64 allNs = timer.nsecsElapsed();
        layOutMs.push_back(laidNs / 1e6);
        checkMs.push_back((allNs - laidNs) / 1e6);
        bothMs.push_back(allNs / 1e6);
    }
    std::printf("lines: %d, problems: %d, %s\n", kLines, int(result.problems.size()),
                qPrintable(plan::summaryText(result.summary)));
    std::printf("median of %d runs: lay out %.1f ms, check %.1f ms\n", kRuns, bench::median(layOutMs),
                bench::median(checkMs));
    bench::info("plan: lay out 20000 lines", bench::median(layOutMs), 1, "ms");
    bench::info("plan: check 20000 lines", bench::median(checkMs), 1, "ms");
    bench::below("plan: lay out and check 20000 lines", bench::median(bothMs), 1, "ms", kLayOutAndCheckMs);

    // The window over a text area holding the plan, at a common size.
    // A recording in progress: no "land" yet.
    QPlainTextEdit original;
    original.setPlainText(QString(text).chopped(QStringLiteral("land\r\n").size())
                              .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    FlightPathWin win(original);
    win.resize(1000, 700);
    win.show();
    QCoreApplication::processEvents();
    // A whole new form (its first line changed), then the form grown by one
    // recorded line, as the window follows a recording.
    std::vector<double> wholeMs, grownMs, drawMs;
    for (int run = 0; run < kRuns; ++run) {
        QTextCursor first(original.document()->firstBlock());
        first.movePosition(QTextCursor::EndOfBlock);
        first.insertText(QStringLiteral("0"));
        timer.start();
        win.refresh();
        wholeMs.push_back(timer.nsecsElapsed() / 1e6);
        QTextCursor end(original.document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("rc 0 10 0 0:WAIT3\n"));
        timer.start();
        win.refresh();
        grownMs.push_back(timer.nsecsElapsed() / 1e6);
        drawMs.push_back(drawBothMs(win));
    }
    std::printf("window: %d steps drawn in views of %dx%d and %dx%d\n", int(win.path().steps.size()),
                win.topView()->width(), win.topView()->height(), win.sideView()->width(),
                win.sideView()->height());
    std::printf("median of %d runs: a new form %.1f ms, one more line %.1f ms, draw both views %.1f ms\n",
                kRuns, bench::median(wholeMs), bench::median(grownMs), bench::median(drawMs));
    bench::info("plan: window takes a new 20000-line form (read, lay out, check, list)", bench::median(wholeMs),
                1, "ms");
    bench::info("plan: window follows one more recorded line", bench::median(grownMs), 1, "ms");
    bench::below("plan: draw both views of 20000 lines", bench::median(drawMs), 1, "ms", kDrawMs);

    // The measured track over a short plan: six minutes of states, then
    // an hour of them.
    QPlainTextEdit hovering;
    hovering.setPlainText(QStringLiteral("command\ntakeoff\nmon\nland\n"));
    FlightPathWin track(hovering);
    track.resize(1000, 700);
    track.show();
    QCoreApplication::processEvents();
    int state = 0;
    for (; state < kShortSessionS * kStatesPerSecond; ++state)
        addState(track, state);
    track.fit();
    const double shortMs = medianRedrawMs(track, &state);
    while (state < kLongSessionS * kStatesPerSecond)
        addState(track, state++);
    const double longMs = medianRedrawMs(track, &state);
    std::printf("measured track: %d states kept of %d; both views redrawn in %.2f ms after six minutes, %.2f ms "
                "after an hour\n",
                int(track.scene().measured.size()), state, shortMs, longMs);
    bench::info("plan: redraw both views with six minutes of measured track", shortMs, 2, "ms");
    bench::info("plan: redraw both views with an hour of measured track", longMs, 2, "ms");
    bench::atMost("plan: measured track redrawn, an hour against six minutes", longMs / shortMs, 2, "", kTrackRatio);
    // A zoom draws the whole track anew, reduced to the pixels.
    for (flightview::PathView *view : {track.topView(), track.sideView()})
        view->setScale(view->viewState().pixelsPerCm * 1.25);
    bench::info("plan: first redraw after a zoom with an hour of measured track", drawBothMs(track), 1, "ms");
    return bench::exitCode();
}
