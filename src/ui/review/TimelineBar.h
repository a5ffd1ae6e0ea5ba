#pragma once
// The flight review's timeline: the whole flight from 0 to its end, with
// a band for the video and one for the states, each solid where the
// flight has them and hatched where it has not (a recording that stops, a
// log that ends, a stretch without states), a tick for each command, and
// the cursor. Pressing or dragging anywhere on it moves the cursor there.

#include "flightlog/TimeView.h"

#include <QList>
#include <QWidget>

class TimelineBar : public QWidget {
    Q_OBJECT
public:
    explicit TimelineBar(QWidget *parent = nullptr);

    void setFlight(double endS, const QList<flightlog::TimeRange> &videoGaps,
                   const QList<flightlog::TimeRange> &stateGaps, const QList<double> &commandTimes);
    void setCursorTime(double t);
    double cursorTime() const { return mCursor; }

    // Where a time stands across the bar (pixels), and the time at a place.
    int xOf(double t) const;
    double timeAt(int x) const;
    // The bands' rows, for tests that look at them.
    QRect videoBand() const;
    QRect stateBand() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user pressed or dragged to t.
    void cursorMoved(double t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QRect track() const;   // where the times run, across every band
    void paintBand(QPainter &painter, const QRect &band, const QList<flightlog::TimeRange> &gaps,
                   const QColor &colour) const;

    double mEnd = 0;
    QList<flightlog::TimeRange> mVideoGaps;
    QList<flightlog::TimeRange> mStateGaps;
    QList<double> mCommands;
    double mCursor = 0;
};
