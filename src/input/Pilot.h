#pragma once
// Flying with a gamepad or the keys: turns what the pads and the keys do
// into stick values and commands, and keeps the drone safe when a hand or
// a cable lets go. No widgets: the Sticks window shows it and passes the
// keys in; Gamepads (on its own thread) passes the pads in.
//
// - The stick values go to the link's mixer (StickMixer), which sends
//   them quietly through the rc repeater at once: the repeater owns the
//   pace (every 100 ms while off centre) and the centring's copies.
// - A recording gets the values, rounded to steps of 10, once they held
//   still for 200 ms (SettleRecorder), logged and recorded along the
//   command path but not sent again.
// - A pad's buttons and the keys Space and Esc send their commands along
//   the command path as a controller button does: logged, sent, echoed,
//   recorded.
//
// Who flies: the pad in use (the last one touched) once "Fly with
// gamepad" is switched on in this run, or the keys while the Sticks
// window has the focus; whichever was touched last. Nothing flies while
// the link is closed. Safety:
// - The pad in use goes while flying: "rc 0 0 0 0" at once (with the
//   repeater's copies), a log line, then "stop"; flying with a gamepad
//   is switched off until switched on again.
// - The keys let go (releaseKeys: the window lost the focus): centred
//   and sent at once.
// - The flying pad's driver stops answering (no word from the pads'
//   thread for kFrozenMs: it or SDL stalls) while a value is off centre:
//   centred and sent, with one log line; it flies again once it moves.
//   A stick held still, at an end stop or anywhere, is no silence: the
//   pad is read and answers all the same.
// - The link stops (Disconnect, closing, before its landing): everything
//   stops, nothing more is sent (StickRepeater::stopped).

#include "input/Gamepads.h"
#include "input/KeySticks.h"
#include "input/PadButtons.h"
#include "input/SettleRecorder.h"
#include "input/StickShape.h"
#include "link/CommandPath.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSettings;

namespace input {

class Pilot : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFrozenMs = 500;
    // How often held keys ramp and held buttons, a frozen pad and the
    // recording's settled values are looked at.
    static constexpr int kTickMs = 20;
    // A stick pushed this far (or any button) makes its pad the pad in use.
    static constexpr double kTouchDeflection = 0.5;
    // The controller shows the answer to "battery?" in this status label,
    // beside its own "battery?" button.
    static constexpr int kBatteryLabel = 1;

    enum class Device { None, Gamepad, Keys };

    // Settings are kept in settingsFile (an INI file) when given, else in
    // the application's settings.
    explicit Pilot(CommandPath &path, const QString &settingsFile = {}, QObject *parent = nullptr);
    ~Pilot() override;

    // ---- the gamepads: Gamepads' signals come here ------------------
    void padAttached(const input::PadInfo &pad);
    void padDetached(int id);
    void padInput(int id, const input::PadState &state, qint64 atMs);
    void padAnswered(int id, qint64 atMs);
    // The pad in use; its id is -1 when there is none.
    PadInfo pad() const { return mPads.value(mPadId).info; }
    bool hasPad() const { return mPadId >= 0; }

    // ---- "Fly with gamepad" ------------------------------------------
    // Switching on is refused (false) while there is no pad or the link
    // is closed.
    bool setGamepadFlying(bool on);
    bool gamepadFlying() const { return mArmed; }

    // ---- the keys, while the Sticks window has the focus -------------
    // Ignored while the link is closed. Every press and release as it
    // comes, auto-repeats included: a release followed at once by a press
    // of the same key is no release (KeySticks).
    void keyPressed(StickKey key);
    void keyReleased(StickKey key);
    // All key deflections let go: centred and sent at once.
    void releaseKeys();
    // Space: "land" while the drone flies, "takeoff" otherwise.
    void spaceKey();
    // Esc: the keys let go, and "stop" (the drone hovers).
    void escapeKey();

    // ---- settings, kept between runs ---------------------------------
    // The pad in use's (per pad model) and the keys'.
    StickSettings padSettings() const { return mPadSettings; }
    void setPadSettings(const StickSettings &settings);
    StickSettings keySettings() const { return mKeySettings; }
    void setKeySettings(const StickSettings &settings);
    Bindings bindings() const { return mButtons.bindings(); }
    void setBindings(const Bindings &bindings);

    // ---- what is shown -----------------------------------------------
    Device device() const { return mDevice; }
    // The sticks' positions of the device in use (the pad in use when
    // none flies) and its values.
    PadAxes axes() const;
    stick::Sticks values() const;

signals:
    // The pad in use changed, or its name (none: hasPad() is false).
    void padChanged();
    void gamepadFlyingChanged(bool on);
    // Positions or values changed.
    void inputChanged();
    // A pad's "streamon" or "streamoff": the controller's own handlers
    // send it and start or end the video player.
    void streamWanted(bool on);

private:
    struct Pad {
        PadInfo info;
        PadState state;
        qint64 answeredMs = 0;   // when its driver last answered
    };

    void usePad(int id);
    void fly(const stick::Sticks &values);
    void flyKeys();
    void tick();
    void startTicking();
    void fire(Action action);
    void padGone(const Pad &pad);
    void stopAll();
    bool linkOpen();
    std::unique_ptr<QSettings> store() const;
    QString padGroup() const;

    CommandPath &mPath;
    QString mSettingsFile;
    QHash<int, Pad> mPads;
    int mPadId = -1;
    Device mDevice = Device::None;
    bool mArmed = false;
    bool mFrozenTold = false;
    qint64 mTickedMs = 0;         // when tick() last ran
    bool mKeysOffCentre = false;  // the keys' last values were off centre
    StickSettings mPadSettings;
    StickSettings mKeySettings;
    ButtonActions mButtons;
    KeySticks mKeys;
    SettleRecorder mSettle;
    QTimer mTick;
};

} // namespace input
