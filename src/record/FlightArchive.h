#pragma once
// Every recorded flight kept. The six forms of the Record & Play window
// hold one recording at a time: the next "takeoff" starts them anew, and
// opening a file or quitting replaces them. So each recording, from its
// "takeoff" on, is also written as a flight plan file of its own into a
// "Flights" folder beside the flight logs, named by its takeoff time
// ("Flight 2026-12-13 18-45-02.txt"): when it ends, and again whenever
// the forms that hold it are about to be replaced while they hold
// something that file does not (a new "takeoff", an Open, a quit).
//
// No widgets: the window asks it to keep the forms at those moments.

#include "record/FlightPlan.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

namespace record {

class FlightArchive {
public:
    using Texts = std::array<QString, flightplan::kForms>;

    // Flights go to `folder` (made when the first is kept); none when empty.
    explicit FlightArchive(const QString &folder = QString()) : mFolder(folder) {}
    QString folder() const { return mFolder; }

    // A recording began at `takeoff` (local time): the forms hold it from now on.
    void began(const QDateTime &takeoff);
    // The forms hold no recording any more (a file was opened into them).
    void forget();
    bool holdsFlight() const { return mTakeoff.isValid(); }

    // Writes the forms as the flight's file, unless they are what it
    // holds already; the file's path, or empty when nothing was written
    // (nothing new, no flight, no folder). False, with the reason, when the
    // file could not be written.
    bool keep(const Texts &texts, QString *written, QString *reason);

    // The file name of a flight that took off at that time: "Flight
    // 2026-12-13 18-45-02.txt", " (n)" before ".txt" for the nth flight of
    // the same second (n >= 2).
    static QString fileName(const QDateTime &takeoff, int n = 1);
    // The newest flights in the folder first (by their names' times), at
    // most `count`.
    static QStringList recent(const QString &folder, int count);

private:
    QString mFolder;
    QDateTime mTakeoff;
    QString mPath;          // the current flight's file, once chosen
    QByteArray mWritten;    // what it holds
};

// The folder of the flights beside a folder of flight logs.
QString flightsFolderBeside(const QString &flightLogFolder);

} // namespace record
