// The Record & Play window's side of the recorder.

#include "ui/recplay/RecWin.h"

void RecWin::CreateIJList(const QString &c, const QString &a)
{
    mRecorder->CreateIJList(c, a);
    emit handedOver(c, a);
}
