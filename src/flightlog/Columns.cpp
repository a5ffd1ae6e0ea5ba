// The table of logged and plotted state quantities.

#include "flightlog/Columns.h"

namespace flightlog {

namespace {
using L = QLatin1String;
} // namespace

const QList<Column> &columns()
{
    static const QList<Column> table = {
        {L("mid"), L("mid"), -1, Group::None, u""},
        {L("x"), L("x"), -1, Group::None, u"cm"},
        {L("y"), L("y"), -1, Group::None, u"cm"},
        {L("z"), L("z"), -1, Group::None, u"cm"},
        {L("mpry_pitch"), L("mpry"), 0, Group::None, u"°"},
        {L("mpry_roll"), L("mpry"), 1, Group::None, u"°"},
        {L("mpry_yaw"), L("mpry"), 2, Group::None, u"°"},
        {L("pitch"), L("pitch"), -1, Group::Attitude, u"°"},
        {L("roll"), L("roll"), -1, Group::Attitude, u"°"},
        {L("yaw"), L("yaw"), -1, Group::Attitude, u"°"},
        {L("vgx"), L("vgx"), -1, Group::Speed, u"dm/s"},
        {L("vgy"), L("vgy"), -1, Group::Speed, u"dm/s"},
        {L("vgz"), L("vgz"), -1, Group::Speed, u"dm/s"},
        {L("templ"), L("templ"), -1, Group::Temperature, u"°C"},
        {L("temph"), L("temph"), -1, Group::Temperature, u"°C"},
        {L("tof"), L("tof"), -1, Group::Height, u"cm"},
        {L("h"), L("h"), -1, Group::Height, u"cm"},
        {L("bat"), L("bat"), -1, Group::Battery, u"%"},
        {L("baro"), L("baro"), -1, Group::Barometer, u"m"},
        {L("time"), L("time"), -1, Group::None, u"s"},
        {L("agx"), L("agx"), -1, Group::None, u""},
        {L("agy"), L("agy"), -1, Group::None, u""},
        {L("agz"), L("agz"), -1, Group::None, u""},
    };
    return table;
}

int columnIndex(QAnyStringView name)
{
    const QList<Column> &all = columns();
    for (int i = 0; i < int(all.size()); ++i)
        if (QAnyStringView(all[i].name) == name)
            return i;
    return -1;
}

QString groupTitle(Group group)
{
    switch (group) {
    case Group::Height: return QStringLiteral("Height (cm)");
    case Group::Battery: return QStringLiteral("Battery (%)");
    case Group::Attitude: return QStringLiteral("Attitude (°)");
    case Group::Speed: return QStringLiteral("Speed (dm/s)");
    case Group::Temperature: return QStringLiteral("Temperature (°C)");
    case Group::Barometer: return QStringLiteral("Barometer (m)");
    case Group::None: break;
    }
    return QString();
}

} // namespace flightlog
