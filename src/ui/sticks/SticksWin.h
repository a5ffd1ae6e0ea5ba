#pragma once
// The Sticks window: the gamepad in use (or how to get one), its four
// stick positions and the values sent, the switch "Fly with gamepad", the
// stick settings of the pad in use and of the keys, the pad's buttons,
// and the place to fly with the keys. A view over input::Pilot.

#include "input/PadButtons.h"

#include <QWidget>

#include <array>

class KeyArea;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTimer;
class StickRepeater;
class ValueBar;
namespace input {
class Gamepads;
class Pilot;
struct StickSettings;
}

class SticksWin : public QWidget {
    Q_OBJECT
public:
    // Shows what `pilot` flies with `pads`; `sent` is the link's repeater,
    // whose values are what the drone hears.
    SticksWin(input::Pilot &pilot, input::Gamepads &pads, const StickRepeater &sent);
    ~SticksWin() override;

    // The text shown while no gamepad is there.
    static QString noPadText();

    // ---- controls -------------------------------------------------------
    QLabel *PadLabel = nullptr;
    QLabel *NoticeLabel = nullptr;
    QCheckBox *FlyCheck = nullptr;
    std::array<ValueBar *, 4> AxisBar{};   // left X, left Y, right X, right Y
    std::array<ValueBar *, 4> SentBar{};   // left/right, forward/back, up/down, yaw
    // The settings of the pad in use [0] and of the keys [1].
    std::array<QComboBox *, 2> ModeBox{};
    std::array<QSpinBox *, 2> MaximumSpin{};
    std::array<std::array<QCheckBox *, 4>, 2> ReverseCheck{};
    QSpinBox *DeadBandSpin = nullptr;
    QSpinBox *ExpoSpin = nullptr;
    QSpinBox *DeflectionSpin = nullptr;
    std::array<QComboBox *, input::kActionCount> ButtonBox{};
    KeyArea *Keys = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void build();
    QWidget *buildSettings(int which);
    QWidget *buildButtons();
    void bind();
    void showPad();
    void showValues();
    void showSettings();
    void flySwitched(bool on);
    void settingsEdited(int which);
    void bindingsEdited();

    input::Pilot &mPilot;
    input::Gamepads &mPads;
    const StickRepeater &mSent;
    QTimer *mRefresh = nullptr;
    bool mShowing = false;   // controls being set from the pilot: no edits
};
