#pragma once
// State datagrams of the drone's own shape for the benchmarks, their
// values moving with a counter so that every one differs from the last.

#include <QByteArray>
#include <QString>

namespace bench {

inline QByteArray droneState(int n)
{
    return QStringLiteral(
               "mid:-1;x:0;y:0;z:0;mpry:0,0,0;pitch:%1;roll:%2;yaw:%3;vgx:0;vgy:0;vgz:0;"
               "templ:83;temph:85;tof:%4;h:%5;bat:%6;baro:%7;time:%8;agx:%9;agy:-14.00;"
               "agz:-1000.00;\r\n")
        .arg(n % 7 - 3).arg(n % 5 - 2).arg(n % 360 - 180).arg(10 + n % 90).arg(n % 40)
        .arg(100 - n % 100).arg(-57.91 + (n % 13) * 0.01, 0, 'f', 2).arg(n)
        .arg(-4.0 - (n % 9), 0, 'f', 2)
        .toLatin1();
}

} // namespace bench
