#include "ui/controller/StickPad.h"

#include "ui/controller/CntWin.h"

#include <QMouseEvent>
#include <QPainter>

StickPad::StickPad(CntWin &window, int index, QWidget *parent)
    : QWidget(parent), mWindow(window), mIndex(index)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);   // transparent: the window shows through
    setProperty("index", index);
}

// Positions are whole pixels of the pad, as the handlers expect.
static QPoint padPoint(const QMouseEvent *event)
{
    return event->position().toPoint();
}

void StickPad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint p = padPoint(event);
    // Qt grabs the mouse for the widget that accepts the press, so the
    // drag and release of this press arrive here even outside the pad.
    mTaken = mWindow.acv_MouseDown(mIndex, p.x(), p.y());
    event->setAccepted(mTaken);
}

void StickPad::mouseMoveEvent(QMouseEvent *event)
{
    if (!mTaken || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = padPoint(event);
    mWindow.acv_MouseDrag(mIndex, p.x(), p.y());
}

void StickPad::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mTaken || event->button() != Qt::LeftButton)
        return;
    mTaken = false;
    const QPoint p = padPoint(event);
    mWindow.acv_MouseUp(mIndex, p.x(), p.y());
}

bool StickPad::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
    case QEvent::FocusAboutToChange:
        letGo();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void StickPad::hideEvent(QHideEvent *event)
{
    letGo();
    QWidget::hideEvent(event);
}

void StickPad::letGo()
{
    if (!mTaken)
        return;
    mTaken = false;
    mWindow.acv_MouseUp(mIndex, width() / 2, height() / 2);
}

void StickPad::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    mWindow.acv_Paint(mIndex, painter);
}
