// The video viewer: the external player on the drone's stream.

#include "ui/CntWin.h"

void CntWin::PushButton2_Action() {}
void CntWin::StreamOnPM_Action() {}
void CntWin::StreamOffPB_Action() {}
void CntWin::endPlayer() {}
