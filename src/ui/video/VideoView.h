#pragma once
// The picture of the Video window: the newest picture, as large as the
// view allows at its own aspect ratio, on black. Before any picture, a
// message in its place; over a picture that has gone stale, a dimming and
// a note; optionally the telemetry line at the top left, the recording's
// red dot and running time at the top right, and a passing notice (a
// snapshot saved) at the bottom left.
//
// The pictures come already at the size they are shown at (areaChanged()
// says which): drawing one copies it, nothing more.

#include <QImage>
#include <QString>
#include <QWidget>

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    void clearPicture();
    const QImage &picture() const { return mPicture; }

    // Shown instead of a picture while there is none.
    void setMessage(const QString &text);
    QString message() const { return mMessage; }
    // Non-empty: the picture is dimmed and the text shown over it.
    void setStaleNote(const QString &text);
    QString staleNote() const { return mStale; }
    // Non-empty: the telemetry line over the picture.
    void setOverlay(const QString &text);
    QString overlay() const { return mOverlay; }
    // Non-empty: the red dot and this text (the recording's running time).
    void setRecordingNote(const QString &text);
    QString recordingNote() const { return mRecording; }
    // Non-empty: this text at the bottom left.
    void setNotice(const QString &text);
    QString notice() const { return mNotice; }

    // Where the picture is drawn, in the view's coordinates; empty without one.
    QRect pictureRect() const;

    QSize sizeHint() const override;

signals:
    void doubleClicked();
    // The view's size in device pixels: the size to convert pictures to.
    void areaChanged(const QSize &devicePixels);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setText(QString &member, const QString &text);

    QImage mPicture;
    QString mMessage;
    QString mStale;
    QString mOverlay;
    QString mRecording;
    QString mNotice;
};
