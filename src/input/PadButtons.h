#pragma once
// A gamepad's buttons and what they do: each action ("takeoff", "land",
// "stop", "emergency", the four flips, "streamon", "streamoff",
// "battery?") is bound to one button or to two held together, or to none.
// An action fires once when its buttons go down together; "emergency",
// which stops the motors wherever the drone is, fires only after its
// buttons have been held together for kEmergencyHoldMs, so that no
// slip of a thumb drops the drone. Pure logic: the caller passes the
// buttons and the time in.

#include <QList>
#include <QSettings>
#include <QString>
#include <QtGlobal>

#include <array>

namespace input {

// A pad's buttons in the order of SDL's game controller buttons (bit n
// of a button mask is button n).
enum class PadButton {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DPadUp, DPadDown, DPadLeft, DPadRight, Misc1, Paddle1, Paddle2, Paddle3, Paddle4, Touchpad,
    kCount
};

// The names the Sticks window shows ("A", "Start", "D-pad up", ...).
QString buttonName(PadButton button);
inline constexpr quint32 bit(PadButton button) { return quint32(1) << int(button); }

enum class Action {
    Takeoff, Land, Stop, Emergency, FlipForward, FlipBack, FlipLeft, FlipRight,
    StreamOn, StreamOff, Battery, kCount
};
inline constexpr int kActionCount = int(Action::kCount);

// The drone's command for an action ("takeoff", "flip f", "battery?").
QString actionCommand(Action action);

// The bindings a user may choose among, in the order offered: none, each
// button alone, then the pairs that fit a pad's middle (Start+Back).
QList<quint32> bindingChoices();
// A binding as shown: "none", "A", "Start+Back".
QString bindingName(quint32 buttons);

using Bindings = std::array<quint32, kActionCount>;
// A takeoff, B land, X stop, Start+Back held emergency; the rest unbound.
Bindings defaultBindings();
Bindings loadBindings(QSettings &store, const QString &group);
void saveBindings(QSettings &store, const QString &group, const Bindings &bindings);

class ButtonActions {
public:
    static constexpr qint64 kEmergencyHoldMs = 1000;

    void setBindings(const Bindings &bindings) { mBindings = bindings; }
    const Bindings &bindings() const { return mBindings; }

    // The buttons held at nowMs (a mask of bit()); the actions that fire
    // then, each once per press of its buttons.
    QList<Action> update(quint32 down, qint64 nowMs);
    // When a held binding will fire without further input, or -1.
    qint64 dueAtMs() const;
    // Forgets what is held (another pad took over): what is held now
    // must be let go and pressed again to fire.
    void reset(quint32 down);

private:
    static qint64 holdMs(Action action);
    Bindings mBindings = defaultBindings();
    quint32 mDown = 0;
    std::array<qint64, kActionCount> mSinceMs{};   // all its buttons down since
    std::array<bool, kActionCount> mArmed{};       // held, not fired yet
};

} // namespace input
