#pragma once
// The one road of a command, whoever sends it (the controller's buttons,
// sliders, command field and pads, a gamepad, the keys, PLAY, closing):
// its entry in the message log, its datagram through the link, its echo
// into the command field and its hand-off to the recorder, always in that
// order. Each kind of sender takes its own fixed subset of these steps
// (a Road). The path only tells: the controller window writes the log
// and the field, the Record & Play window records.

#include "link/StickMath.h"

#include <QObject>
#include <QString>

class DroneLink;

namespace command {

// What the recorder is handed of a command.
enum class HandOff {
    None,              // not recorded
    FirstTwoWords,     // word 1 and word 2 (playback's road)
    FirstWordAndRest,  // word 1 and the rest after it and one blank
    Whole,             // the whole command, and an empty second text
};

struct Road {
    // The log entry in front of the answer: the command and ": " when
    // empty. No entry at all when log is false.
    bool log = true;
    QString logAs;
    bool transmit = true;   // false: the datagram left already (a gamepad's sticks)
    bool hand = false;      // stick values of a hand (the pads), not of a command
    bool echo = false;      // into the command field
    HandOff handOff = HandOff::None;
};

// The roads of the program's senders.
Road played();          // playback and DoCmd: log, send, echo, words 1 and 2
Road button();          // a command button: log, send, echo, word 1 and the rest
Road typed();           // the free command field: log, send, word 1 and the rest
Road setting();         // the mission pad switch: log, send
Road speed();           // the speed slider: logged as "Change Speed: ", sent
Road stream();          // streamon, streamoff: log, send, echo
Road stick();           // a stick command: log, send, echo, recorded whole

} // namespace command

class CommandPath : public QObject {
    Q_OBJECT
public:
    explicit CommandPath(DroneLink &link, QObject *parent = nullptr);

    DroneLink &link() { return mLink; }

    // The command along its road. What it does to the drone's safety
    // (stick values repeated, a take-over, the landing) is the link's to
    // decide (DroneLink::send); the link's fence and its check before
    // takeoff may refuse it first (DroneLink::judge): then a line says why
    // and nothing else happens (false).
    bool send(const QString &command, const command::Road &road);
    // The whole road, as playback sends.
    void doCmd(const QString &command) { send(command, command::played()); }
    // A stick command from the pads' bands: logged, sent, echoed and
    // recorded whole, then repeated by the link.
    void sendSticks(const stick::Sticks &sticks);
    // The program's own landing when it ends: logged, sent (the link's
    // landing procedure: DroneLink::sendLanding), echoed and recorded.
    // Nothing else leaves afterwards.
    void land();
    // Only the recorder's step, for what is not sent (Disconnect).
    void handOff(const QString &first, const QString &second);
    // A line of its own in the log, for what no command says (a gamepad
    // gone, sticks centred by the program).
    void note(const QString &line) { emit noted(line); }

signals:
    // The log entry: the controller appends it, no line end after it.
    void logged(const QString &text);
    // The command to show in the command field.
    void echoed(const QString &command);
    // The recorder's two texts.
    void handedOver(const QString &first, const QString &second);
    // A line of its own for the log, in front of a command's line that
    // still waits for its answer.
    void noted(const QString &line);
    // A command that left for the drone, as sent (its repeats aside).
    void sent(const QString &command);

private:
    void tell(const QString &command, const command::Road &road);
    void record(const QString &command, command::HandOff handOff);

    DroneLink &mLink;
};
