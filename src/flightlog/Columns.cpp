// The table of logged and plotted state quantities.

#include "flightlog/Columns.h"

namespace flightlog {

namespace {
using L = QLatin1String;
} // namespace

// Built once, on the first call, and returned by reference, so every caller shares one table and
// its order. Positions are what columnIndex() returns. The pad's "mpry" value is split over three
// rows with parts 0, 1 and 2. Only "mpry_yaw" and "yaw" are marked as going round the circle.
const QList<Column> &columns()
{
    // The units the drone's guides give; where they disagree or give
    // none, the one its values fit (the README says which are unverified).
    static const QList<Column> table = {
        {L("mid"), L("mid"), -1, Group::None, u"", u"mission pad id"},
        {L("x"), L("x"), -1, Group::None, u"cm", u"position over the pad"},
        {L("y"), L("y"), -1, Group::None, u"cm", u"position over the pad"},
        {L("z"), L("z"), -1, Group::None, u"cm", u"position over the pad"},
        {L("mpry_pitch"), L("mpry"), 0, Group::None, u"°", u"pitch against the pad"},
        {L("mpry_roll"), L("mpry"), 1, Group::None, u"°", u"roll against the pad"},
        {L("mpry_yaw"), L("mpry"), 2, Group::None, u"°", u"yaw against the pad", true},
        {L("pitch"), L("pitch"), -1, Group::Attitude, u"°", u""},
        {L("roll"), L("roll"), -1, Group::Attitude, u"°", u""},
        {L("yaw"), L("yaw"), -1, Group::Attitude, u"°", u"", true},
        {L("vgx"), L("vgx"), -1, Group::Speed, u"dm/s", u"speed"},
        {L("vgy"), L("vgy"), -1, Group::Speed, u"dm/s", u"speed"},
        {L("vgz"), L("vgz"), -1, Group::Speed, u"dm/s", u"speed"},
        {L("templ"), L("templ"), -1, Group::Temperature, u"°C", u"lowest temperature"},
        {L("temph"), L("temph"), -1, Group::Temperature, u"°C", u"highest temperature"},
        {L("tof"), L("tof"), -1, Group::Height, u"cm", u"time-of-flight distance"},
        {L("h"), L("h"), -1, Group::Height, u"cm", u"height"},
        {L("bat"), L("bat"), -1, Group::Battery, u"%", u"battery"},
        {L("baro"), L("baro"), -1, Group::Barometer, u"m", u"barometric height"},
        {L("time"), L("time"), -1, Group::None, u"s", u"motor time"},
        {L("agx"), L("agx"), -1, Group::None, u"", u"acceleration"},
        {L("agy"), L("agy"), -1, Group::None, u"", u"acceleration"},
        {L("agz"), L("agz"), -1, Group::None, u"", u"acceleration"},
    };
    return table;
}

// A linear search over the 23 rows; the first row whose name matches wins. "time_s" gives -1,
// because the time column is not in the table.
int columnIndex(QAnyStringView name)
{
    const QList<Column> &all = columns();
    for (int i = 0; i < int(all.size()); ++i)
        if (QAnyStringView(all[i].name) == name)
            return i;
    return -1;
}

QString curveName(const Column &column)
{
    // For "h": the meaning "height", a blank and the name give "height h", and the unit makes it
    // "height h (cm)". For "pitch" the meaning is empty, so the result is "pitch (°)". For "mid"
    // the unit is empty, so no brackets are added: "mission pad id mid".
    QString name = column.meaning.isEmpty() ? QString(column.name)
                                            : column.meaning.toString() + u' ' + column.name;
    if (!column.unit.isEmpty())
        name += QStringLiteral(" (%1)").arg(column.unit);
    return name;
}

QString groupTitle(Group group)
{
    // Each title's unit is the one its group's rows carry in columns(). None, and any value
    // outside the enum, fall through to an empty title.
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
