#pragma once
// One stick pad canvas: forwards its mouse and paint events, with its
// index, to the controller window's handlers.

#include <QWidget>

class CntWin;

class StickPad : public QWidget {
    Q_OBJECT
public:
    StickPad(CntWin &window, int index, QWidget *parent);
    int index() const { return mIndex; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // A pad that loses its mouse without a release (the window is
    // deactivated, a dialog takes the mouse, the pad is hidden) springs
    // back as on a release: a stick left deflected would fly on.
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void letGo();

    CntWin &mWindow;
    int mIndex;
    bool mTaken = false;   // the current press was accepted by the handler
};
