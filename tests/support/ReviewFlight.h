#pragma once
// A flight's files made for the review's tests and benchmark: a flight log
// with a state every 100 ms, its commands file, and a recording of the
// video test stream placed where the flight wants it, written by the
// program's own writers (flightlog::Writer, video::Recorder).

#include <QList>
#include <QString>
#include <QStringList>

namespace reviewflight {

struct Shape {
    QString folder;            // the flight log goes here
    QString videoFolder;       // the recording goes here (empty: folder)
    double lengthS = 20;       // states from 0 to this
    QList<std::pair<double, double>> stateGaps;   // no states in these stretches
    bool commands = true;      // a commands file beside the log
    bool video = true;
    bool tags = true;          // the recording names the flight and its start
    double videoStartS = 2;    // its first picture on the flight's clock
    int pictures = 90;         // at 30 a second, a key picture every 30
    int keyInterval = 30;
    // The stream pauses after this picture (-1: never), for pauseS.
    int pauseAfter = -1;
    double pauseS = 0;
    bool missionPad = true;    // states over pad 1, moving forward 1 cm per state
};

struct Made {
    QString logPath;
    QString commandsPath;
    QString videoPath;
    QStringList commands;      // as written, in order
    QList<double> commandTimes;
    QString error;             // why something could not be made
};

// The flight's Connect is at a fixed monotonic moment; the log is named
// "Flight 2026-12-13 18-45-02.csv" and the recording by the same time
// plus its start.
Made make(const Shape &shape);

} // namespace reviewflight
