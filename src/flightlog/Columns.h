#pragma once
// The quantities of the drone's state as a flight log keeps them: one
// table gives each CSV column its state key, its plot group, its meaning
// and its unit, so the log's header, the plots' curve names and the
// crosshair readout cannot differ. The CSV keeps the drone's own keys; the
// plots add the meaning and the unit.

#include <QAnyStringView>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

namespace flightlog {

// The first CSV column: the receive time in seconds since the log began.
inline constexpr QLatin1String kTimeColumn("time_s");

// The plots of the Telemetry window; None for a quantity that is logged
// but not plotted.
enum class Group { None, Height, Battery, Attitude, Speed, Temperature, Barometer };
inline constexpr int kPlotGroups = 6;   // Height to Barometer

struct Column {
    QLatin1String name;   // the CSV column, e.g. "mpry_yaw"
    QLatin1String key;    // the state key it comes from, e.g. "mpry"
    int part;             // -1: the whole value; 0 to 2: that ","-part
    Group group;
    QStringView unit;     // as the readout shows it; empty when none
    // What the quantity is, in a few words ("height"); empty when the key
    // says it already ("pitch").
    QStringView meaning;
    // An angle that goes round, from kCircleLow to kCircleHigh (the yaw):
    // a turn past 180° comes back at -180°.
    bool onCircle = false;
};

inline constexpr double kCircleLow = -180;
inline constexpr double kCircleHigh = 180;

// Every key of both state shapes the drone sends, in the order of the
// newer one: the mission pad fields "mid", "x", "y", "z" and "mpry" (the
// pad's pitch, roll and yaw joined by ",", split over three columns)
// first; the older shape starts at "pitch" and leaves those cells empty.
// The time column is not in this list.
const QList<Column> &columns();

// The position of a column in columns(), or -1.
int columnIndex(QAnyStringView name);

// The name a plot gives a column's curve: its meaning, its key and its
// unit, e.g. "height h (cm)", "pitch (°)".
QString curveName(const Column &column);

// The plot's title with its unit, e.g. "Height (cm)".
QString groupTitle(Group group);

} // namespace flightlog
