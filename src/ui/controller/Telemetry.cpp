// Telemetry: the drone's decoded states in status labels 1 to 8.

#include "ui/controller/Telemetry.h"

#include "common/Platform.h"
#include "link/DroneLink.h"
#include "link/TelemetryDecoder.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"

// Label texts are built with the platform's line ending, and only as many labels as labelTexts
// returns are set, starting at kFirstLabel; labels past that count keep the text they showed
// before.
void telemetry::show(CntWin &window, const KeyTable &state)
{
    const QStringList texts = labelTexts(state, platform::lineEnd());
    for (qsizetype i = 0; i < texts.size(); ++i)
        window.StaLv[kFirstLabel + i]->setText(texts[i]);
}

// Only the datagram's key table is shown; no other part of DroneState is read here.
void CntWin::udpr_DataAvailable(const DroneState &state)
{
    telemetry::show(*this, state.keys);
}

void CntWin::ConnPM1_Action()
{
    mLink->openTelemetry();
}

void CntWin::LeavePM1_Action()
{
    mLink->closeTelemetry();
}
