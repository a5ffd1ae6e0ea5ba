#pragma once
// The place to fly with the keys: while it has the focus, W/S, A/D and
// the arrow keys move the sticks, Space takes off or lands, Esc stops.
// Losing the focus (another control, another window) lets every key go.
// A held key's auto-repeat, whatever shape it comes in, moves nothing:
// the stick keys go to the pilot as they come (KeySticks tells a repeat
// from a new press), and Space and Esc act on a new press only.

#include "input/KeySticks.h"

#include <QLabel>

#include <optional>

namespace input {
class Pilot;
}

class KeyArea : public QLabel {
    Q_OBJECT
public:
    KeyArea(input::Pilot &pilot, QWidget *parent = nullptr);

    // The stick key of a Qt key, if it is one.
    static std::optional<input::StickKey> stickKey(int qtKey);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showFocus(bool in);
    // Space and Esc: true for a new press, false for a held key's repeat.
    bool newPress(const QKeyEvent &event);
    input::Pilot &mPilot;
    input::HeldKeys mCommandKeys;   // Space and Esc
};
