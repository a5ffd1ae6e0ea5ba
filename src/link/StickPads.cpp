// The two stick pads and the "rc" command they send.

#include "ui/CntWin.h"

void CntWin::acv_Open(int index)
{
    mX[index] = 50;
    mY[index] = 50;
}

bool CntWin::acv_MouseDown(int, int, int) { return true; }
void CntWin::acv_MouseDrag(int, int, int) {}
void CntWin::acv_MouseUp(int, int, int) {}
void CntWin::acv_Paint(int, QPainter &) {}
void CntWin::CalcRadio(int, int, int) {}
void CntWin::DoRadicon() {}
