#pragma once
// Mouse events given in pad pixels, delivered through the controller's
// window as a real pointer's would be: the pad keeps receiving the drag of
// its press even outside its rectangle.

#include "ui/controller/CntWin.h"
#include "ui/controller/StickPad.h"

#include <QTest>
#include <QWindow>

struct PadMouse {
    CntWin &win;
    StickPad *pad;

    QPoint inWindow(QPoint p) const { return pad->mapTo(&win, p); }
    void press(QPoint p) { QTest::mousePress(win.windowHandle(), Qt::LeftButton, {}, inWindow(p)); }
    void move(QPoint p) { QTest::mouseMove(win.windowHandle(), inWindow(p)); }
    void release(QPoint p) { QTest::mouseRelease(win.windowHandle(), Qt::LeftButton, {}, inWindow(p)); }
};
