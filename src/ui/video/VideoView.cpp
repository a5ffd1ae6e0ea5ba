/*
 * Paints the newest picture centred on black, scaled to fit the view at its own aspect ratio; with
 * no picture it paints the message, word-wrapped, in its place. Each setter stores its value and
 * asks for a repaint, and the text setters do so only when the text changed. paintEvent draws the
 * picture in pictureRect(), then layers over it the stale dimming, the top-left overlay, the
 * top-right recording label with its dot and the bottom-left notice, in that order. A resize
 * reports the size in device pixels through areaChanged(), and a double-click is passed on as
 * doubleClicked().
 */
#include "ui/video/VideoView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

// kMarginPx keeps each label off the picture's edges; kPadPx pads the text inside a label's box.
constexpr int kMarginPx = 10;
constexpr int kPadPx = 6;
// The drone's picture: the view asks for this much room at first.
const QSize kDronePicture(960, 720);

// Text in a translucent dark box, so it reads over any picture.
void drawLabel(QPainter &painter, const QRect &box, const QString &text, int flags)
{
    painter.fillRect(box, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    // The pad comes off the left and right only: the box's height already includes the padding, so
    // vertical centring does the rest.
    painter.drawText(box.adjusted(kPadPx, 0, -kPadPx, 0), flags | Qt::AlignVCenter, text);
}

} // namespace

VideoView::VideoView(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted each time: nothing behind needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(160, 120);
}

QSize VideoView::sizeHint() const
{
    return kDronePicture;
}

void VideoView::setPicture(const QImage &picture)
{
    mPicture = picture;
    update();
}

void VideoView::clearPicture()
{
    mPicture = QImage();
    update();
}

void VideoView::setText(QString &member, const QString &text)
{
    // Equal text returns early, so setting the same note again on every tick costs no repaint.
    if (member == text)
        return;
    member = text;
    update();
}

void VideoView::setMessage(const QString &text)
{
    setText(mMessage, text);
}

void VideoView::setStaleNote(const QString &text)
{
    setText(mStale, text);
}

void VideoView::setOverlay(const QString &text)
{
    setText(mOverlay, text);
}

void VideoView::setRecordingNote(const QString &text)
{
    setText(mRecording, text);
}

void VideoView::setNotice(const QString &text)
{
    setText(mNotice, text);
}

QRect VideoView::pictureRect() const
{
    if (mPicture.isNull())
        return {};
    // A 960x720 picture in an 800x400 view scales to 533x400 and is placed at ((800-533)/2, 0) =
    // (133, 0).
    const QSize size = mPicture.size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    if (mPicture.isNull()) {
        painter.setFont(big);
        painter.setPen(QColor(220, 220, 220));
        painter.drawText(rect().adjusted(kMarginPx, kMarginPx, -kMarginPx, -kMarginPx),
                         Qt::AlignCenter | Qt::TextWordWrap, mMessage);
        return;
    }
    const QRect target = pictureRect();
    painter.drawImage(target, mPicture);
    // A label's height is one line of the widget's font plus a pad above and below.
    const int line = fontMetrics().height() + 2 * kPadPx;
    if (!mStale.isEmpty()) {
        // Only the picture is dimmed, not the black bars beside it.
        painter.fillRect(target, QColor(0, 0, 0, 150));
        painter.setFont(big);
        painter.setPen(Qt::white);
        painter.drawText(target, Qt::AlignCenter, mStale);
        // The widget's font is restored so the labels below are drawn in the same font that
        // fontMetrics() measures them with.
        painter.setFont(font());
    }
    if (!mOverlay.isEmpty()) {
        const int w = fontMetrics().horizontalAdvance(mOverlay) + 2 * kPadPx;
        drawLabel(painter, QRect(target.left() + kMarginPx, target.top() + kMarginPx, w, line), mOverlay,
                  Qt::AlignLeft);
    }
    if (!mRecording.isEmpty()) {
        // The dot is three quarters of a line high; the box holds pad, dot, pad, text, pad, hence
        // three pads.
        const int dot = fontMetrics().height() * 3 / 4;
        const int w = fontMetrics().horizontalAdvance(mRecording) + 3 * kPadPx + dot;
        const QRect box(target.right() - kMarginPx - w, target.top() + kMarginPx, w, line);
        drawLabel(painter, box, mRecording, Qt::AlignRight);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(230, 30, 30));
        painter.drawEllipse(QRect(box.left() + kPadPx, box.center().y() - dot / 2, dot, dot));
    }
    if (!mNotice.isEmpty()) {
        // The notice is cut in the middle to the picture's width less four pads, so its box, two
        // pads wider and one margin in, still ends inside the picture.
        const QString text = fontMetrics().elidedText(mNotice, Qt::ElideMiddle, target.width() - 4 * kPadPx);
        const int w = fontMetrics().horizontalAdvance(text) + 2 * kPadPx;
        drawLabel(painter, QRect(target.left() + kMarginPx, target.bottom() - kMarginPx - line, w, line), text,
                  Qt::AlignLeft);
    }
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size is in device pixels: a view of 800x450 at a ratio of 2 reports 1600x900.
    emit areaChanged(size() * devicePixelRatio());
}

void VideoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The event is accepted, so the double-click goes no further than the view.
    event->accept();
    emit doubleClicked();
}
