// The application's menu handlers.

#include "app/App.h"

void App::AddMenuHandlers() {}
bool App::_RecOpen_Action(int) { return false; }
