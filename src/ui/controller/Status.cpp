// Status labels: the answers of the twelve read-only queries.

#include "ui/controller/CntWin.h"

#include "ui/controller/StatusLabel.h"

void CntWin::StaLv_Open(int index)
{
    // The layout's placeholder text is never shown: the labels stay empty
    // until an answer or telemetry arrives.
    StaLv[index]->setText(QString());
}
