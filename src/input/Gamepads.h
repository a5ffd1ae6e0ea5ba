#pragma once
// The gamepads plugged into this computer, read through SDL's game
// controller layer (its database maps Xbox, PlayStation, Switch and many
// generic pads to one layout; SDL_GAMECONTROLLERCONFIG adds a pad it does
// not know). SDL is polled every kPollMs on a thread of its own, so a
// busy window never delays a stick; each poll reads every pad's whole
// state, events or none (a stick held still at an end stop sends none).
// What it finds arrives as queued signals on the thread that made this
// object:
//
//   padAttached    a pad is there (at start, or plugged in later)
//   padInput       a pad's sticks or buttons moved (its whole state)
//   padAnswered    a pad was read and is there, moved or not: every
//                  kAnswerMs while SDL and this thread answer, so that
//                  their silence tells a stalled driver from a still hand
//   padDetached    a pad is gone (unplugged, its battery dead, SDL lost it)
//   unknownPad     a joystick that SDL cannot map as a gamepad
//
// Only this object's thread touches SDL: tests may call SDL's joystick
// functions from theirs (SDL locks them), once ready() came.

#include "input/StickShape.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>

namespace input {

struct PadInfo {
    int id = -1;      // SDL's instance id: never reused while the program runs
    QString name;     // as SDL names the model ("Xbox Series X Controller")
    QString model;    // vendor and product ids ("045e:0b12"), the name when unknown
};

struct PadState {
    PadAxes axes;         // the thumb sticks, up and right positive
    quint32 buttons = 0;  // bit n: button n (PadButton) held, or pressed since the last poll

    friend bool operator==(const PadState &, const PadState &) = default;
};

class GamepadReader;

class Gamepads : public QObject {
    Q_OBJECT
public:
    // 250 polls a second: a stick's change is seen within 4 ms.
    static constexpr int kPollMs = 4;
    // How often a pad that answers says so while it holds still.
    static constexpr int kAnswerMs = 100;

    explicit Gamepads(QObject *parent = nullptr);
    // Stops the polling and closes SDL on its thread, then ends the thread.
    ~Gamepads() override;

    // Starts SDL and the polling; ready() or failed() tells how it went.
    void start();
    bool isReady() const { return mReady; }

signals:
    void ready();
    void failed(const QString &why);
    void padAttached(const input::PadInfo &pad);
    void padDetached(int id);
    // atMs: when the poll saw it, on the monotonic clock (common/Clock.h).
    void padInput(int id, const input::PadState &state, qint64 atMs);
    void padAnswered(int id, qint64 atMs);
    void unknownPad(const QString &name, const QString &guid);

private:
    QThread mThread;
    GamepadReader *mReader = nullptr;
    bool mStarted = false;
    bool mReady = false;
};

} // namespace input

Q_DECLARE_METATYPE(input::PadInfo)
Q_DECLARE_METATYPE(input::PadState)
