// Telemetry: the drone's state datagrams on port 8890.

#include "ui/controller/Telemetry.h"

#include "common/Platform.h"
#include "link/TelemetryDecoder.h"
#include "ui/controller/CntWin.h"

#include <QHostAddress>
#include "ui/controller/StatusLabel.h"
#include <QNetworkDatagram>
#include <QUdpSocket>

void telemetry::show(CntWin &window, const QByteArray &payload)
{
    const QStringList texts = labelTexts(payload, platform::lineEnd());
    for (qsizetype i = 0; i < texts.size(); ++i)
        window.StaLv[kFirstLabel + i]->setText(texts[i]);
}

void CntWin::udpr_DataAvailable()
{
    // Only the drone reports its state; anything else on this port is
    // dropped. The address is read per event, as it follows its field.
    const QHostAddress drone(mAddress);
    // Qt raises readyRead once for several queued datagrams: take them
    // all, in order, each handled completely. A datagram the decoder
    // cannot use changes fewer labels, never the receiving.
    while (udpr->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udpr->receiveDatagram();
        if (!datagram.isValid())
            break;
        if (isFromDrone(drone, datagram))
            telemetry::show(*this, datagram.data());
    }
}

void CntWin::ConnPM1_Action()
{
    bindTelemetrySocket();
}

void CntWin::LeavePM1_Action()
{
    udpr->close();
}
