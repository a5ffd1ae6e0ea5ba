/*
 * Names pad buttons and drone commands, stores bindings in settings, and turns button masks into
 * actions. The name and command tables are indexed by the PadButton and Action enums, and
 * loadBindings() keeps only masks that bindingChoices() offers. ButtonActions compares each
 * update's mask with the one before. A binding arms when all its buttons go down, fires once its
 * hold time has passed, and disarms when it fires or when any of its buttons lets go.
 */
#include "input/PadButtons.h"

#include <QStringList>

namespace input {

namespace {

const char *const kButtonNames[int(PadButton::kCount)] = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "Left stick", "Right stick",
    "Left shoulder", "Right shoulder", "D-pad up", "D-pad down", "D-pad left", "D-pad right",
    "Misc", "Paddle 1", "Paddle 2", "Paddle 3", "Paddle 4", "Touchpad"};

const char *const kCommands[kActionCount] = {"takeoff", "land", "stop", "emergency", "flip f",
                                             "flip b", "flip l", "flip r", "streamon",
                                             "streamoff", "battery?"};

// Settings keys: the command is the name, but "?" and "/" read badly there.
const char *const kKeys[kActionCount] = {"takeoff", "land", "stop", "emergency", "flipForward",
                                         "flipBack", "flipLeft", "flipRight", "streamon",
                                         "streamoff", "battery"};

bool isChoice(quint32 buttons)
{
    return bindingChoices().contains(buttons);
}

} // namespace

QString buttonName(PadButton button)
{
    const int i = int(button);
    // A value outside the enum gives an empty string.
    return i >= 0 && i < int(PadButton::kCount) ? QLatin1String(kButtonNames[i]) : QString();
}

QString actionCommand(Action action)
{
    const int i = int(action);
    return i >= 0 && i < kActionCount ? QLatin1String(kCommands[i]) : QString();
}

QList<quint32> bindingChoices()
{
    // 0 comes first, then each of the 21 buttons alone, then the two pairs: 24 masks.
    QList<quint32> choices{0};
    for (int b = 0; b < int(PadButton::kCount); ++b)
        choices << (quint32(1) << b);
    choices << (bit(PadButton::Start) | bit(PadButton::Back))
            << (bit(PadButton::LeftShoulder) | bit(PadButton::RightShoulder));
    return choices;
}

QString bindingName(quint32 buttons)
{
    if (buttons == 0)
        return QStringLiteral("none");
    QStringList names;
    // Start before Back: as a pad's owner says it.
    for (PadButton b : {PadButton::Start, PadButton::Back}) {
        if (buttons & bit(b))
            names << buttonName(b);
    }
    // Start and Back were named above; the rest follow in enum order, so Start+Back+A gives
    // "Start+Back+A".
    for (int b = 0; b < int(PadButton::kCount); ++b) {
        if (PadButton(b) != PadButton::Start && PadButton(b) != PadButton::Back && (buttons & (quint32(1) << b)))
            names << buttonName(PadButton(b));
    }
    return names.join(u'+');
}

Bindings defaultBindings()
{
    Bindings b{};
    b[int(Action::Takeoff)] = bit(PadButton::A);
    b[int(Action::Land)] = bit(PadButton::B);
    b[int(Action::Stop)] = bit(PadButton::X);
    b[int(Action::Emergency)] = bit(PadButton::Start) | bit(PadButton::Back);
    return b;
}

Bindings loadBindings(QSettings &store, const QString &group)
{
    const Bindings defaults = defaultBindings();
    Bindings b = defaults;
    store.beginGroup(group);
    for (int a = 0; a < kActionCount; ++a) {
        bool ok = false;
        const quint32 v = store.value(QLatin1String(kKeys[a]), defaults[a]).toUInt(&ok);
        // A stored value that is not a number, or not an offered mask (A and B together is not),
        // falls back to the default.
        b[a] = ok && isChoice(v) ? v : defaults[a];
    }
    store.endGroup();
    return b;
}

void saveBindings(QSettings &store, const QString &group, const Bindings &bindings)
{
    store.beginGroup(group);
    for (int a = 0; a < kActionCount; ++a)
        store.setValue(QLatin1String(kKeys[a]), bindings[a]);
    store.endGroup();
}

qint64 ButtonActions::holdMs(Action action)
{
    return action == Action::Emergency ? kEmergencyHoldMs : 0;
}

QList<Action> ButtonActions::update(quint32 down, qint64 nowMs)
{
    QList<Action> fired;
    for (int a = 0; a < kActionCount; ++a) {
        const quint32 want = mBindings[a];
        if (want == 0)
            continue;
        // Extra buttons held do not matter; all of the binding's buttons must be down.
        const bool held = (down & want) == want;
        const bool heldBefore = (mDown & want) == want;
        if (held && !heldBefore) {
            mArmed[a] = true;
            mSinceMs[a] = nowMs;
        } else if (!held) {
            mArmed[a] = false;
        }
        // Disarming on fire makes a held binding fire only once. Emergency pressed at 1000 fires
        // at the first update at or after 2000; every other action has a hold of 0 and fires in
        // the update that armed it.
        if (mArmed[a] && nowMs - mSinceMs[a] >= holdMs(Action(a))) {
            mArmed[a] = false;
            fired << Action(a);
        }
    }
    mDown = down;
    return fired;
}

qint64 ButtonActions::dueAtMs() const
{
    qint64 due = -1;
    for (int a = 0; a < kActionCount; ++a) {
        if (!mArmed[a])
            continue;
        const qint64 at = mSinceMs[a] + holdMs(Action(a));
        if (due < 0 || at < due)
            due = at;
    }
    return due;
}

void ButtonActions::reset(quint32 down)
{
    // The given mask becomes the one before, so buttons already down are not seen as a new press.
    mDown = down;
    mArmed.fill(false);
}

} // namespace input
