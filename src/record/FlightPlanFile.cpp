// Saving and opening flight plan files.

#include "ui/RecWin.h"

bool RecWin::_FileRecSave_Action(int) { return false; }
void RecWin::AddMenuHandlers() {}
