// Telemetry: the drone's state datagrams on port 8890.

#include "ui/CntWin.h"

void CntWin::udpr_DataAvailable() {}
void CntWin::ConnPM1_Action() {}
void CntWin::LeavePM1_Action() {}
