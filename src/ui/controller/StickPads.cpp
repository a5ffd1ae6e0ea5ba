// The two stick pads and the "rc" command they send.

#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "link/StickMath.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StickPad.h"

#include <QPainter>

void CntWin::acv_Open(int index)
{
    mX[index] = stick::kCentre;
    mY[index] = stick::kCentre;
}

bool CntWin::acv_MouseDown(int index, int, int)
{
    // The mouse wins over a gamepad or the keys for this pad's two values.
    mLink->mixer().holdPad(index, true);
    // Taking the press makes the pad receive this press's drag and release.
    return true;
}

// The dot is redrawn wherever it moves, not only when a command goes out:
// a dot left standing off-centre would show a stick deflection that the
// drone is no longer getting.
static void moveDot(CntWin &w, int index, int x, int y)
{
    if (w.mX[index] == x && w.mY[index] == y)
        return;
    w.mX[index] = x;
    w.mY[index] = y;
    w.acv[index]->update();
}

void CntWin::acv_MouseDrag(int index, int x, int y)
{
    moveDot(*this, index, x, y);
    CalcRadio(index, x, y);
}

void CntWin::acv_MouseUp(int index, int, int)
{
    // Letting go springs the stick back to its centre, wherever it was.
    moveDot(*this, index, stick::kCentre, stick::kCentre);
    CalcRadio(index, stick::kCentre, stick::kCentre);
    // A gamepad or the keys get the pad's values back.
    mLink->mixer().holdPad(index, false);
}

void CntWin::acv_Paint(int index, QPainter &g)
{
    const QWidget *pad = acv[index];
    g.setRenderHint(QPainter::Antialiasing);

    // The disc fills the pad; its 1-pixel outline is drawn half a pixel in
    // so that it stays inside the pad's rectangle.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xFF, 0xFF, 0xFF));
    g.drawEllipse(QRectF(0, 0, pad->width(), pad->height()));
    g.setPen(QPen(QColor(0x00, 0x00, 0x00), 1));
    g.setBrush(Qt::NoBrush);
    g.drawEllipse(QRectF(0.5, 0.5, pad->width() - 1, pad->height() - 1));

    // The dot, centred on the stored position.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0xFF, 0x00, 0x00));
    g.drawEllipse(QRectF(mX[index] - 10, mY[index] - 10, 20, 20));
}

void CntWin::CalcRadio(int index, int x, int y)
{
    const int sx = stick::horizontal(x);
    const int sy = stick::vertical(y);
    // Within a band nothing is sent.
    if (sx == mSx[index] && sy == mSy[index])
        return;
    mSx[index] = sx;
    mSy[index] = sy;
    DoRadicon();
    acv[index]->update();
}

void CntWin::DoRadicon()
{
    // The right-hand pad steers left/right and forward/back, the left-hand
    // pad up/down and yaw. The link repeats the values while a stick is
    // off centre, and the centring a few times: none of them may be lost.
    // A gamepad or the keys fill the values of a pad the mouse does not hold.
    mPath.sendSticks(mLink->mixer().withPads({mSx[0], mSy[0], mSy[1], mSx[1]}));
}
