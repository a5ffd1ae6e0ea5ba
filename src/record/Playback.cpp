// Playback of the "Original" form.

#include "ui/RecWin.h"

void RecWin::PlayBB_Action() {}
void RecWin::PlayTimer_Action() {}
void RecWin::StopBB_Action() {}
void RecWin::MjEF_TextChange(int) {}
void RecWin::armPlayTimer(qint64) {}
