// What the controller window does when it opens and when it closes.

#include "ui/CntWin.h"

void CntWin::Event_Open() {}
void CntWin::Event_Close() {}
