#include "input/Pilot.h"

#include "common/Clock.h"
#include "link/DroneLink.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace input {

namespace {

const QString kKeysGroup = QStringLiteral("sticks/keyboard");

bool touched(const PadState &s)
{
    const auto far = [](double v) { return std::abs(v) >= Pilot::kTouchDeflection; };
    return s.buttons != 0 || far(s.axes.leftX) || far(s.axes.leftY) || far(s.axes.rightX)
           || far(s.axes.rightY);
}

// The settled values go into the log and the recording, as a stick
// command of the pads does, but they left already, unrounded, through
// the repeater: not sent again.
command::Road settledRoad()
{
    command::Road road = command::stick();
    road.transmit = false;
    return road;
}

} // namespace

Pilot::Pilot(CommandPath &path, const QString &settingsFile, QObject *parent)
    : QObject(parent), mPath(path), mSettingsFile(settingsFile)
{
    mTick.setInterval(kTickMs);
    connect(&mTick, &QTimer::timeout, this, &Pilot::tick);
    // Disconnect, closing and the program's landing stop the repeater
    // first: the gamepad and the keys stop with it, before the landing.
    connect(&mPath.link().sticks(), &StickRepeater::stopped, this, &Pilot::stopAll);
    const auto s = store();
    mKeySettings = loadSettings(*s, kKeysGroup);
}

Pilot::~Pilot() = default;

std::unique_ptr<QSettings> Pilot::store() const
{
    if (mSettingsFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(mSettingsFile, QSettings::IniFormat);
}

QString Pilot::padGroup() const
{
    QString model = pad().model;
    // A name may hold the settings' group separators.
    model.replace(u'/', u'_').replace(u'\\', u'_');
    return QStringLiteral("sticks/pads/") + model;
}

bool Pilot::linkOpen()
{
    return mPath.link().isOpen();
}

// ---- pads ---------------------------------------------------------------

void Pilot::padAttached(const PadInfo &info)
{
    mPads.insert(info.id, Pad{info, {}, monotonic::nowMs()});
    if (mPadId < 0)
        usePad(info.id);
}

void Pilot::usePad(int id)
{
    mPadId = id;
    if (id >= 0) {
        const auto s = store();
        mPadSettings = loadSettings(*s, padGroup());
        mButtons.setBindings(loadBindings(*s, padGroup() + QStringLiteral("/buttons")));
        // What this pad holds now counts as held before: a press fires
        // only as its buttons go down.
        mButtons.reset(mPads.value(id).state.buttons);
    }
    emit padChanged();
    emit inputChanged();
}

void Pilot::padDetached(int id)
{
    const auto found = mPads.constFind(id);
    if (found == mPads.cend())
        return;
    const Pad gone = *found;
    mPads.erase(found);
    if (id != mPadId)
        return;
    if (mArmed)
        padGone(gone);
    // Another pad is at hand, flying with none until switched on again.
    usePad(mPads.isEmpty() ? -1 : mPads.cbegin().key());
}

void Pilot::padGone(const Pad &pad)
{
    mArmed = false;
    mDevice = Device::None;
    // The centring at once, with the repeater's copies, then the hover.
    fly({});
    mPath.note(QStringLiteral("The gamepad \"%1\" is gone: sticks centred, \"stop\" sent. Switch "
                              "\"Fly with gamepad\" on again to fly with a gamepad.")
                   .arg(pad.info.name));
    mPath.send(QStringLiteral("stop"), command::button());
    emit gamepadFlyingChanged(false);
}

void Pilot::padInput(int id, const PadState &state, qint64 atMs)
{
    const auto found = mPads.find(id);
    if (found == mPads.end())
        return;
    const PadState before = found->state;
    found->state = state;
    found->answeredMs = atMs;
    if (id != mPadId) {
        if (!touched(state))
            return;
        // The last pad touched is the pad in use; its press counts.
        usePad(id);
        mButtons.reset(before.buttons);
    }
    mFrozenTold = false;
    if (mArmed) {
        if (mDevice != Device::Gamepad && touched(state)) {
            mKeys.releaseAll();
            mDevice = Device::Gamepad;
        }
        if (mDevice == Device::Gamepad)
            fly(toSticks(state.axes, mPadSettings));
        for (Action action : mButtons.update(state.buttons, atMs))
            fire(action);
        startTicking();
    }
    emit inputChanged();
}

void Pilot::padAnswered(int id, qint64 atMs)
{
    const auto found = mPads.find(id);
    if (found != mPads.end())
        found->answeredMs = std::max(found->answeredMs, atMs);
}

bool Pilot::setGamepadFlying(bool on)
{
    if (on == mArmed)
        return true;
    if (on) {
        if (!hasPad() || !linkOpen())
            return false;
        mArmed = true;
        mKeys.releaseAll();
        mDevice = Device::Gamepad;
        mFrozenTold = false;
        const Pad &p = mPads[mPadId];
        mButtons.reset(p.state.buttons);
        mPads[mPadId].answeredMs = monotonic::nowMs();
        mSettle.reset(mPath.link().mixer().mixed());
        fly(toSticks(p.state.axes, mPadSettings));
        startTicking();
    } else {
        mArmed = false;
        if (mDevice == Device::Gamepad) {
            mDevice = Device::None;
            fly({});
        }
    }
    emit gamepadFlyingChanged(mArmed);
    emit inputChanged();
    return true;
}

// ---- keys ----------------------------------------------------------------

void Pilot::keyPressed(StickKey key)
{
    if (!linkOpen())
        return;
    if (mDevice != Device::Keys) {
        mDevice = Device::Keys;
        mSettle.reset(mPath.link().mixer().mixed());
    }
    mKeys.press(key, monotonic::nowMs());
    flyKeys();
    startTicking();
}

void Pilot::keyReleased(StickKey key)
{
    // Counts after its grace (KeySticks): the ticks centre the axis then.
    mKeys.release(key, monotonic::nowMs());
    if (mDevice == Device::Keys)
        flyKeys();
}

void Pilot::releaseKeys()
{
    mKeys.releaseAll();
    if (mDevice == Device::Keys)
        flyKeys();
}

void Pilot::spaceKey()
{
    if (!linkOpen())
        return;
    mPath.send(mPath.link().flying() ? QStringLiteral("land") : QStringLiteral("takeoff"), command::button());
}

void Pilot::escapeKey()
{
    if (!linkOpen())
        return;
    releaseKeys();
    mPath.send(QStringLiteral("stop"), command::button());
}

void Pilot::flyKeys()
{
    const qint64 now = monotonic::nowMs();
    const PadAxes axes = mKeys.axes(mKeySettings.keyDeflectionPercent / 100.0, now);
    mKeysOffCentre = !axes.centred();
    fly(toSticksUnshaped(axes, mKeySettings));
    emit inputChanged();
}

// ---- sending ---------------------------------------------------------------

void Pilot::fly(const stick::Sticks &values)
{
    if (!linkOpen())
        return;   // a send would bind the closed socket again
    StickMixer &mixer = mPath.link().mixer();
    mixer.setDevice(values);
    mSettle.fly(mixer.mixed(), monotonic::nowMs());
    startTicking();
}

void Pilot::fire(Action action)
{
    switch (action) {
    case Action::StreamOn:
        emit streamWanted(true);
        return;
    case Action::StreamOff:
        emit streamWanted(false);
        return;
    case Action::Battery:
        mPath.link().setAnswerLabel(kBatteryLabel);
        break;
    default:
        break;
    }
    mPath.send(actionCommand(action), command::button());
}

void Pilot::startTicking()
{
    if (!mTick.isActive())
        mTick.start();
}

void Pilot::tick()
{
    const qint64 now = monotonic::nowMs();
    // This thread itself was held up: the pads' answers may still wait in
    // its queue, and their silence says nothing of the driver yet.
    const bool heldUp = now - std::exchange(mTickedMs, now) > kFrozenMs / 2;
    // The last step of a ramp too, and a release once its grace is over:
    // the ticks go on while a key is held or its axis still off centre.
    const bool keysMove = mDevice == Device::Keys && (mKeys.anyHeld(now) || mKeysOffCentre);
    if (keysMove)
        flyKeys();
    if (mArmed && mDevice == Device::Gamepad && hasPad()) {
        for (Action action : mButtons.update(mPads[mPadId].state.buttons, now))
            fire(action);
        // A frozen driver: the pad's thread or SDL stopped answering.
        if (!mFrozenTold && !heldUp && !mPath.link().mixer().device().centred()
            && now - mPads[mPadId].answeredMs >= kFrozenMs) {
            mFrozenTold = true;
            fly({});
            mPath.note(QStringLiteral("No answer from the gamepad \"%1\" for %2 s while a stick was off "
                                      "centre: sticks centred.")
                           .arg(pad().name)
                           .arg(kFrozenMs / 1000.0));
            emit inputChanged();
        }
    }
    if (const auto settled = mSettle.due(now))
        mPath.send(settled->command(), settledRoad());
    const bool more = keysMove || mArmed || mSettle.dueAtMs() >= 0;
    if (!more)
        mTick.stop();
}

void Pilot::stopAll()
{
    // No send here: the link is closing or about to land.
    mPath.link().mixer().forgetDevice();
    mKeys.releaseAll();
    mSettle.reset();
    mTick.stop();
    mDevice = Device::None;
    if (std::exchange(mArmed, false))
        emit gamepadFlyingChanged(false);
    emit inputChanged();
}

// ---- settings and what is shown ------------------------------------------------

void Pilot::setPadSettings(const StickSettings &settings)
{
    mPadSettings = clamped(settings);
    if (hasPad())
        saveSettings(*store(), padGroup(), mPadSettings);
    if (mArmed && mDevice == Device::Gamepad)
        fly(toSticks(mPads[mPadId].state.axes, mPadSettings));
    emit inputChanged();
}

void Pilot::setKeySettings(const StickSettings &settings)
{
    mKeySettings = clamped(settings);
    saveSettings(*store(), kKeysGroup, mKeySettings);
    if (mDevice == Device::Keys)
        flyKeys();
}

void Pilot::setBindings(const Bindings &bindings)
{
    mButtons.setBindings(bindings);
    if (hasPad())
        saveBindings(*store(), padGroup() + QStringLiteral("/buttons"), bindings);
}

PadAxes Pilot::axes() const
{
    if (mDevice == Device::Keys)
        return mKeys.axes(mKeySettings.keyDeflectionPercent / 100.0, monotonic::nowMs());
    return mPads.value(mPadId).state.axes;
}

stick::Sticks Pilot::values() const
{
    if (mDevice == Device::Keys)
        return toSticksUnshaped(axes(), mKeySettings);
    return toSticks(axes(), mPadSettings);
}

} // namespace input
