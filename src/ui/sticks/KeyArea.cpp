/*
 * Turns the keyboard into pilot input while this label has focus. Letter and arrow keys become
 * stick keys, passed to input::Pilot on press and release. Space and Escape send a single command
 * per new press, with mCommandKeys keeping track of which are held. Losing focus lets go of every
 * key, and the text and background show whether keys are live.
 */
#include "ui/sticks/KeyArea.h"

#include "common/Clock.h"
#include "input/Pilot.h"

#include <QKeyEvent>

KeyArea::KeyArea(input::Pilot &pilot, QWidget *parent) : QLabel(parent), mPilot(pilot)
{
    setObjectName(QStringLiteral("KeyArea"));
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(true);
    setFrameShape(QFrame::StyledPanel);
    setMargin(8);
    // Starts with the unfocused wording.
    showFocus(false);
}

// Any key outside these eight gives nullopt, so the event handlers fall through to the command
// keys or to QLabel.
std::optional<input::StickKey> KeyArea::stickKey(int qtKey)
{
    using input::StickKey;
    switch (qtKey) {
    case Qt::Key_W: return StickKey::W;
    case Qt::Key_S: return StickKey::S;
    case Qt::Key_A: return StickKey::A;
    case Qt::Key_D: return StickKey::D;
    case Qt::Key_Up: return StickKey::Up;
    case Qt::Key_Down: return StickKey::Down;
    case Qt::Key_Left: return StickKey::Left;
    case Qt::Key_Right: return StickKey::Right;
    default: return std::nullopt;
    }
}

void KeyArea::keyPressEvent(QKeyEvent *event)
{
    // Stick keys go through on every press, repeats included; a Space or Escape that is not a new
    // press is swallowed, not handed to QLabel.
    if (const auto key = stickKey(event->key()))
        mPilot.keyPressed(*key);
    else if (event->key() == Qt::Key_Space && newPress(*event))
        mPilot.spaceKey();
    else if (event->key() == Qt::Key_Escape && newPress(*event))
        mPilot.escapeKey();
    else if (event->key() != Qt::Key_Space && event->key() != Qt::Key_Escape)
        QLabel::keyPressEvent(event);
}

void KeyArea::keyReleaseEvent(QKeyEvent *event)
{
    if (const auto key = stickKey(event->key()))
        mPilot.keyReleased(*key);
    else if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape)
        mCommandKeys.release(event->key(), monotonic::nowMs());
    else
        QLabel::keyReleaseEvent(event);
}

// press() runs before the repeat test, so mCommandKeys sees even auto-repeated presses.
bool KeyArea::newPress(const QKeyEvent &event)
{
    // Flagged or not, a repeat of a held key is no new press.
    return mCommandKeys.press(event.key(), monotonic::nowMs()) && !event.isAutoRepeat();
}

void KeyArea::focusInEvent(QFocusEvent *event)
{
    showFocus(true);
    QLabel::focusInEvent(event);
}

void KeyArea::focusOutEvent(QFocusEvent *event)
{
    // A key held as the focus leaves would never be seen let go.
    mPilot.releaseKeys();
    mCommandKeys.releaseAll();
    showFocus(false);
    QLabel::focusOutEvent(event);
}

void KeyArea::mousePressEvent(QMouseEvent *event)
{
    // Clicking is the way to give it focus and start flying.
    setFocus(Qt::MouseFocusReason);
    QLabel::mousePressEvent(event);
}

void KeyArea::showFocus(bool in)
{
    const QString keys = QStringLiteral(
        "W/S and A/D: left stick, arrow keys: right stick (mode 2: W/S throttle, A/D yaw, arrows "
        "pitch and roll). Space: \"takeoff\" or \"land\". Esc: \"stop\" (hover).");
    setText(in ? QStringLiteral("<b>Flying with the keys.</b> ") + keys
               : QStringLiteral("<b>Click here to fly with the keys.</b> ") + keys);
    // Tinted while focused; an empty sheet gives back the default look.
    setStyleSheet(in ? QStringLiteral("QLabel { background: #fff4c2; }") : QString());
}
