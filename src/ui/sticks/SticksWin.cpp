/*
 * Builds the Sticks window's controls, wires them to input::Pilot and input::Gamepads, and keeps
 * the two in step both ways. The pilot's signals redraw the pad line, the settings and the values,
 * and while the window is shown a timer reads the sent values again every kRefreshMs. Edits to the
 * controls go back to the pilot through settingsEdited() and bindingsEdited(), which do nothing
 * while mShowing is set, so filling the controls from the pilot does not echo back. In the paired
 * control arrays, index kPad is the Gamepad tab and kKeys the Keys tab.
 */
#include "ui/sticks/SticksWin.h"

#include "input/Gamepads.h"
#include "input/Pilot.h"
#include "link/StickRepeater.h"
#include "ui/sticks/KeyArea.h"
#include "ui/sticks/ValueBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The values sent change without the pilot (the controller's pads): they
// are read again this often while the window is shown.
constexpr int kRefreshMs = 50;

const char *const kChannelNames[4] = {"left/right", "forward/back", "up/down", "yaw"};
const char *const kActionNames[input::kActionCount] = {
    "takeoff", "land", "stop", "emergency (held 1 s)", "flip f", "flip b", "flip l", "flip r",
    "streamon", "streamoff", "battery?"};

// Indexes ModeBox, MaximumSpin, ReverseCheck and showSettings()'s pair of settings: the pad's at
// 0, the keys' at 1.
enum { kPad = 0, kKeys = 1 };

// MaximumSpin passes an empty suffix, so its number shows without " %".
QSpinBox *percentSpin(int low, int high, const QString &suffix = QStringLiteral(" %"))
{
    auto *spin = new QSpinBox;
    spin->setRange(low, high);
    spin->setSuffix(suffix);
    return spin;
}

} // namespace

// build() must run before bind(), which connects to the controls it makes. The show calls then
// fill the controls from the pilot's present state, because the signals report only later changes.
SticksWin::SticksWin(input::Pilot &pilot, input::Gamepads &pads, const StickRepeater &sent)
    : QWidget(nullptr), mPilot(pilot), mPads(pads), mSent(sent)
{
    setObjectName(QStringLiteral("SticksWin"));
    setWindowTitle(QStringLiteral("Sticks"));
    build();
    bind();
    showPad();
    showSettings();
    showValues();
}

SticksWin::~SticksWin()
{
    // The window's own parts let go of the keys as they go (the key area
    // loses the focus), which the pilot reports: not to this window, which
    // is no longer whole by then.
    disconnect(&mPilot, nullptr, this, nullptr);
    disconnect(&mPads, nullptr, this, nullptr);
}

QString SticksWin::noPadText()
{
    return QStringLiteral("no gamepad: plug one in, or fly with the keys");
}

void SticksWin::build()
{
    // A layout set on the window adopts every control added below, so they are children of the
    // window and go with it.
    auto *top = new QVBoxLayout(this);

    PadLabel = new QLabel;
    PadLabel->setObjectName(QStringLiteral("PadLabel"));
    FlyCheck = new QCheckBox(QStringLiteral("Fly with gamepad"));
    FlyCheck->setObjectName(QStringLiteral("FlyCheck"));
    auto *padRow = new QHBoxLayout;
    padRow->addWidget(PadLabel, 1);
    padRow->addWidget(FlyCheck);
    top->addLayout(padRow);
    NoticeLabel = new QLabel;
    NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
    NoticeLabel->setWordWrap(true);
    // Stays hidden until an unknown pad, a failed pad reader or a refused fly switch gives it a
    // text.
    NoticeLabel->hide();
    top->addWidget(NoticeLabel);

    auto *bars = new QGroupBox(QStringLiteral("Sticks"));
    auto *grid = new QGridLayout(bars);
    const char *const axisNames[4] = {"left X", "left Y", "right X", "right Y"};
    grid->addWidget(new QLabel(QStringLiteral("<b>Stick positions (%)</b>")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("<b>Values sent</b>")), 0, 1);
    // Row 0 holds the headings, so bar i sits in row i + 1: the stick position on the left, the
    // value sent on that channel on the right.
    for (int i = 0; i < 4; ++i) {
        AxisBar[i] = new ValueBar(QLatin1String(axisNames[i]));
        SentBar[i] = new ValueBar(QLatin1String(kChannelNames[i]));
        grid->addWidget(AxisBar[i], i + 1, 0);
        grid->addWidget(SentBar[i], i + 1, 1);
    }
    top->addWidget(bars);

    auto *tabs = new QTabWidget;
    tabs->addTab(buildSettings(kPad), QStringLiteral("Gamepad"));
    tabs->addTab(buildButtons(), QStringLiteral("Gamepad buttons"));
    tabs->addTab(buildSettings(kKeys), QStringLiteral("Keys"));
    top->addWidget(tabs);

    Keys = new KeyArea(mPilot);
    top->addWidget(Keys);
    // Focus given to the window goes to the key area, whose focus loss lets every key go.
    setFocusProxy(Keys);

    // Parented to the window; showEvent() starts it and hideEvent() stops it.
    mRefresh = new QTimer(this);
    mRefresh->setInterval(kRefreshMs);
}

QWidget *SticksWin::buildSettings(int which)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    ModeBox[which] = new QComboBox;
    // The item data is the mode number: showSettings() finds the item with findData(s.mode), and
    // settingsEdited() reads it back with currentData().
    ModeBox[which]->addItem(QStringLiteral("Mode 1: throttle on the right stick"), 1);
    ModeBox[which]->addItem(QStringLiteral("Mode 2: throttle on the left stick"), 2);
    form->addRow(QStringLiteral("Stick mode"), ModeBox[which]);
    // Dead band and expo exist only on the pad page and deflection only on the keys page, so these
    // are single fields, not pairs.
    if (which == kPad) {
        DeadBandSpin = percentSpin(0, input::kMaxDeadBandPercent);
        ExpoSpin = percentSpin(0, 100);
        form->addRow(QStringLiteral("Dead band"), DeadBandSpin);
        form->addRow(QStringLiteral("Expo"), ExpoSpin);
    } else {
        DeflectionSpin = percentSpin(1, 100);
        form->addRow(QStringLiteral("Held key deflection"), DeflectionSpin);
    }
    MaximumSpin[which] = percentSpin(0, 100, QString());
    form->addRow(QStringLiteral("Maximum (full deflection)"), MaximumSpin[which]);
    auto *reverses = new QHBoxLayout;
    for (int c = 0; c < 4; ++c) {
        ReverseCheck[which][c] = new QCheckBox(QLatin1String(kChannelNames[c]));
        reverses->addWidget(ReverseCheck[which][c]);
    }
    form->addRow(QStringLiteral("Reverse"), reverses);
    return page;
}

QWidget *SticksWin::buildButtons()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    // Every box lists every choice with its code as item data, so showSettings() and
    // bindingsEdited() match by code, not by position.
    const QList<quint32> choices = input::bindingChoices();
    for (int a = 0; a < input::kActionCount; ++a) {
        ButtonBox[a] = new QComboBox;
        for (quint32 c : choices)
            ButtonBox[a]->addItem(input::bindingName(c), c);
        // Two columns of actions, each with its button.
        const int row = a % 6;
        const int column = (a / 6) * 2;
        grid->addWidget(new QLabel(QLatin1String(kActionNames[a])), row, column);
        grid->addWidget(ButtonBox[a], row, column + 1);
    }
    return page;
}

void SticksWin::bind()
{
    // The settings page follows the pad in use, and the button boxes are enabled only while a pad
    // is there, so both are redrawn.
    connect(&mPilot, &input::Pilot::padChanged, this, [this] {
        showPad();
        showSettings();
    });
    connect(&mPilot, &input::Pilot::gamepadFlyingChanged, this, [this] { showPad(); });
    connect(&mPilot, &input::Pilot::inputChanged, this, [this] { showValues(); });
    connect(mRefresh, &QTimer::timeout, this, [this] { showValues(); });
    // Unknown-pad and failure notices stay shown until a successful fly switch hides them.
    connect(&mPads, &input::Gamepads::unknownPad, this, [this](const QString &name, const QString &guid) {
        NoticeLabel->setText(QStringLiteral("\"%1\" is a joystick SDL cannot use as a gamepad yet: "
                                            "give it a mapping in SDL_GAMECONTROLLERCONFIG (GUID %2; "
                                            "see the README).")
                                 .arg(name, guid));
        NoticeLabel->show();
    });
    connect(&mPads, &input::Gamepads::failed, this, [this](const QString &why) {
        NoticeLabel->setText(QStringLiteral("Gamepads cannot be read: ") + why);
        NoticeLabel->show();
    });
    // clicked, not toggled: showPad()'s setChecked() does not emit it, so only the user's click
    // reaches flySwitched().
    connect(FlyCheck, &QCheckBox::clicked, this, [this](bool on) { flySwitched(on); });
    for (int which : {kPad, kKeys}) {
        // Any change on a page sends that page's whole settings again.
        connect(ModeBox[which], &QComboBox::currentIndexChanged, this, [this, which] { settingsEdited(which); });
        connect(MaximumSpin[which], &QSpinBox::valueChanged, this, [this, which] { settingsEdited(which); });
        for (QCheckBox *c : ReverseCheck[which])
            connect(c, &QCheckBox::toggled, this, [this, which] { settingsEdited(which); });
    }
    connect(DeadBandSpin, &QSpinBox::valueChanged, this, [this] { settingsEdited(kPad); });
    connect(ExpoSpin, &QSpinBox::valueChanged, this, [this] { settingsEdited(kPad); });
    connect(DeflectionSpin, &QSpinBox::valueChanged, this, [this] { settingsEdited(kKeys); });
    // Any box change sends every binding again.
    for (QComboBox *box : ButtonBox)
        connect(box, &QComboBox::currentIndexChanged, this, [this] { bindingsEdited(); });
}

void SticksWin::showEvent(QShowEvent *event)
{
    mRefresh->start();
    QWidget::showEvent(event);
}

void SticksWin::hideEvent(QHideEvent *event)
{
    mRefresh->stop();
    QWidget::hideEvent(event);
}

void SticksWin::showPad()
{
    const bool pad = mPilot.hasPad();
    // The pad's name while one is there, else the hint to plug one in or use the keys.
    PadLabel->setText(pad ? QStringLiteral("Gamepad: ") + mPilot.pad().name : noPadText());
    FlyCheck->setChecked(mPilot.gamepadFlying());
    // The check mirrors the pilot, and can only be switched while a pad is there.
    FlyCheck->setEnabled(pad);
}

void SticksWin::showValues()
{
    const input::PadAxes a = mPilot.axes();
    const double axes[4] = {a.leftX, a.leftY, a.rightX, a.rightY};
    for (int i = 0; i < 4; ++i)
        AxisBar[i]->setValue(int(std::lround(axes[i] * 100)));
    const stick::Sticks &s = mSent.sticks();
    // Sent as they are, in the channel order of kChannelNames.
    const int sent[4] = {s.leftRight, s.forwardBack, s.upDown, s.yaw};
    for (int i = 0; i < 4; ++i)
        SentBar[i]->setValue(sent[i]);
}

void SticksWin::showSettings()
{
    // Each setter below emits a change signal; without this guard, settingsEdited() would read
    // half-filled controls and write them back to the pilot.
    mShowing = true;
    const input::StickSettings settings[2] = {mPilot.padSettings(), mPilot.keySettings()};
    for (int which : {kPad, kKeys}) {
        const input::StickSettings &s = settings[which];
        ModeBox[which]->setCurrentIndex(ModeBox[which]->findData(s.mode));
        MaximumSpin[which]->setValue(s.maximum);
        for (int c = 0; c < 4; ++c)
            ReverseCheck[which][c]->setChecked(s.reverse[c]);
    }
    DeadBandSpin->setValue(settings[kPad].deadBandPercent);
    ExpoSpin->setValue(settings[kPad].expoPercent);
    DeflectionSpin->setValue(settings[kKeys].keyDeflectionPercent);
    const input::Bindings bindings = mPilot.bindings();
    for (int a = 0; a < input::kActionCount; ++a) {
        ButtonBox[a]->setCurrentIndex(ButtonBox[a]->findData(bindings[a]));
        // Bindings can be changed only while a pad is there.
        ButtonBox[a]->setEnabled(mPilot.hasPad());
    }
    mShowing = false;
}

void SticksWin::flySwitched(bool on)
{
    // When the pilot refuses, the click has already checked the box, so it is unchecked again and
    // the notice says why.
    if (!mPilot.setGamepadFlying(on)) {
        FlyCheck->setChecked(false);
        NoticeLabel->setText(QStringLiteral("Connect to the drone first, then switch \"Fly with gamepad\" on."));
        NoticeLabel->show();
        return;
    }
    // Success hides any earlier notice, pad notices included.
    NoticeLabel->hide();
}

void SticksWin::settingsEdited(int which)
{
    if (mShowing)
        return;
    // Starts from the pilot's current settings, so the fields this page does not show (deflection
    // for the pad, dead band and expo for the keys) keep their values.
    input::StickSettings s = which == kPad ? mPilot.padSettings() : mPilot.keySettings();
    s.mode = ModeBox[which]->currentData().toInt();
    s.maximum = MaximumSpin[which]->value();
    for (int c = 0; c < 4; ++c)
        s.reverse[c] = ReverseCheck[which][c]->isChecked();
    if (which == kPad) {
        s.deadBandPercent = DeadBandSpin->value();
        s.expoPercent = ExpoSpin->value();
        mPilot.setPadSettings(s);
    } else {
        s.keyDeflectionPercent = DeflectionSpin->value();
        mPilot.setKeySettings(s);
    }
}

void SticksWin::bindingsEdited()
{
    if (mShowing)
        return;
    // Every entry is overwritten from its box; a box with no current item gives invalid data,
    // which toUInt() turns into 0.
    input::Bindings b{};
    for (int a = 0; a < input::kActionCount; ++a)
        b[a] = ButtonBox[a]->currentData().toUInt();
    mPilot.setBindings(b);
}
