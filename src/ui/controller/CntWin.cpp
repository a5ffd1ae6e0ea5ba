/*
 * Builds the controller window and wires it up. The constructor calls buildControls() and then
 * bindEvents(), and that order is needed: bindEvents() connects the signals of the controls and of
 * the flight log, command log and player, and buildControls() is what creates all of these. Small
 * helpers place each control at a fixed position and font size. The window is a fixed 780 by 550,
 * so every control has a fixed spot, and a caption that is too wide gets a smaller font instead.
 * bindEvents() sends widget, command path and link signals to the handler methods, which write to
 * the log area, the status labels and the flight logs. open() then pushes the fields' starting
 * values into the link.
 */
#include "ui/controller/CntWin.h"

#include "flightlog/CommandLog.h"
#include "flightlog/Writer.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "ui/TextFields.h"
#include "ui/controller/StatusLabel.h"
#include "ui/controller/StickPad.h"
#include "video/PlayerProcess.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QUdpSocket>

namespace {

// Font sizes of the layout: 0 keeps the system's default size.
enum : int { kDefaultSize = 0, kSmall = 11, kLarge = 12 };

// The layout gives each caption a fixed width; where the platform's
// system font is wider than that, the caption's font is made smaller until
// it fits, rather than cutting its first letters off.
void fitCaption(QWidget *w, const QString &caption, int room)
{
    // Shrinks the font in steps of half a point until the caption fits or the size reaches 6
    // points. Example: a caption 62 pixels wide with 56 pixels of room loses half a point per step
    // until it measures 56 or less. A font sized in pixels reports a point size of -1, so the loop
    // never runs for it.
    QFont f = w->font();
    while (QFontMetrics(f).horizontalAdvance(caption) > room && f.pointSizeF() > 6.0)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    w->setFont(f);
}

// The parent owns the new widget through Qt's object tree, and its geometry is absolute.
// kDefaultSize leaves the inherited font alone; any other value sets that point size.
template <typename W>
W *place(QWidget *parent, int left, int top, int width, int height, int pointSize)
{
    auto *w = new W(parent);
    w->setGeometry(left, top, width, height);
    if (pointSize != kDefaultSize) {
        QFont f = w->font();
        f.setPointSize(pointSize);
        w->setFont(f);
    }
    return w;
}

// Labels use the small font and are fitted to their full width. A bold label also fills its
// background, so it hides whatever lies behind it.
QLabel *label(QWidget *parent, const QString &name, int left, int top, int width, int height,
              const QString &text, Qt::Alignment align, bool bold = false)
{
    auto *l = place<QLabel>(parent, left, top, width, height, kSmall);
    l->setObjectName(name);
    // Labels never interpret what they show as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFocusPolicy(Qt::NoFocus);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setAutoFillBackground(true);   // opaque
    }
    fitCaption(l, text, width);
    return l;
}

// setUpField() runs before setText(). A length limit in force when the text is set would cut that
// text.
QLineEdit *field(QWidget *parent, const QString &name, int left, int top, int width, int height,
                 const QString &text, int pointSize)
{
    auto *e = place<QLineEdit>(parent, left, top, width, height, pointSize);
    e->setObjectName(name);
    textfields::setUpField(*e);
    e->setText(text);
    return e;
}

// No button is a default or auto-default button, so pressing Enter presses none of them.
QPushButton *button(QWidget *parent, const QString &name, int left, int top, int width,
                    int height, const QString &caption, int pointSize)
{
    auto *b = place<QPushButton>(parent, left, top, width, height, pointSize);
    b->setObjectName(name);
    b->setText(caption);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// The caption only gets the width left after the indicator and its spacing, as the style reports
// them. Example: with a 13-pixel indicator and 4 pixels of spacing, a 100-wide box gives the
// caption 83 pixels.
QCheckBox *check(QWidget *parent, const QString &name, int left, int top, int width, int height,
                 const QString &caption, int pointSize)
{
    auto *c = place<QCheckBox>(parent, left, top, width, height, pointSize);
    c->setObjectName(name);
    c->setText(caption);
    c->setChecked(false);
    QStyleOptionButton option;
    option.initFrom(c);
    const int indicator = c->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, c)
                          + c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, c);
    fitCaption(c, caption, width - indicator);
    return c;
}

// With tracking on, valueChanged fires while the handle is dragged. With it off, it fires only
// when the handle is released.
QSlider *slider(QWidget *parent, const QString &name, int left, int top, int width, int height,
                int minimum, int maximum, int value, bool tracking)
{
    auto *s = place<QSlider>(parent, left, top, width, height, kSmall);
    s->setObjectName(name);
    s->setOrientation(Qt::Horizontal);
    s->setRange(minimum, maximum);
    s->setValue(value);
    s->setSingleStep(1);
    s->setPageStep(20);
    s->setTickPosition(QSlider::NoTicks);
    s->setTracking(tracking);
    return s;
}

// An editable one-item box. With no completer and NoInsert, typing never adds items, and its line
// edit gets the same unlimited length as the fields.
QComboBox *combo(QWidget *parent, const QString &name, int left, int top, int width, int height,
                 const QString &item)
{
    auto *c = place<QComboBox>(parent, left, top, width, height, kSmall);
    c->setObjectName(name);
    c->setEditable(true);
    c->setCompleter(nullptr);
    // Typing and pressing Enter must not grow the one-item list.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItem(item);
    c->setCurrentIndex(0);
    textfields::setUpField(*c->lineEdit());
    return c;
}

// Where one command button goes: its caption and its top-left corner.
struct ComPBPlace {
    const char *caption;
    int left;
    int top;
};

// The position in this table is the button's index. It is stored on the button and passed to
// ComPB_Action(), so the entries must stay in index order 0 to 27.
constexpr ComPBPlace kComPB[28] = {
    {"command", 406, 8},     {"takeoff", 503, 8},      {"land", 503, 35},
    {"stop", 406, 35},       {"cw 45", 132, 132},      {"ccw 45", 20, 132},
    {"up 20", 76, 107},      {"down 20", 76, 157},     {"forward 50", 352, 107},
    {"back 50", 352, 157},   {"right 50", 408, 132},   {"left 50", 296, 132},
    {"flip f", 217, 176},    {"flip b", 217, 226},     {"flip r", 273, 201},
    {"flip l", 161, 201},    {"speed?", 576, 107},     {"battery?", 576, 132},
    {"time?", 576, 157},     {"height?", 576, 182},    {"temp?", 576, 207},
    {"attitude?", 576, 232}, {"baro?", 576, 283},      {"acceleration?", 566, 308},
    {"tof?", 576, 369},      {"wifi?", 576, 394},      {"sdk?", 578, 450},
    {"sn?", 578, 475},
};

// Where one status label goes. Its width is always 80.
struct StaLvPlace {
    int left;
    int top;
    int height;
};

// Entries 5 and 7 are 50 high, so those labels wrap words. All others are one line of 20.
constexpr StaLvPlace kStaLv[12] = {
    {678, 109, 20}, {678, 134, 20}, {678, 159, 20}, {678, 184, 20},
    {678, 209, 20}, {678, 234, 50}, {678, 285, 20}, {678, 310, 50},
    {678, 371, 20}, {678, 396, 20}, {680, 452, 20}, {680, 477, 20},
};

} // namespace

// mLink is the command path's own link and is not owned by this window.
CntWin::CntWin(CommandPath &path, const QString &programFolder)
    : QWidget(nullptr), mPath(path), mProgramFolder(programFolder), mLink(&path.link())
{
    setObjectName(QStringLiteral("CntWin"));
    setWindowTitle(QStringLiteral("Flitbench"));
    // A close button, but no minimise or maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Fixed, because every control is placed at absolute coordinates.
    setFixedSize(780, 550);
    mStaID = 0;
    buildControls();
    bindEvents();
}

CntWin::~CntWin()
{
    // No player the program started outlives it.
    mPlayer->endNow();
    // QWidget's destructor still hides the window and deletes the controls,
    // which moves the focus out of a field and may make a control signal.
    // By then this is no CntWin any more: none of our handlers may run.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

// Qt's default Tab order follows the order widgets are created in. The interleaved creation below
// (Local Port between command buttons 2 and 3, button 6 before 4) therefore decides where Tab goes
// next.
void CntWin::buildControls()
{
    QWidget *w = this;
    AddressEF = field(w, "AddressEF", 73, 8, 107, 22, "192.168.10.1", kDefaultSize);
    PortEF = field(w, "PortEF", 230, 8, 62, 22, "8889", kDefaultSize);
    ConnPM = button(w, "ConnPM", 310, 8, 100, 28, "Connect", kLarge);
    LeavePM = button(w, "LeavePM", 310, 35, 100, 28, "Disconnect", kLarge);
    // A top of -65 places the box above the window's area, where it is not seen. Its checked state
    // is still set and read by code.
    SendToSelfCheck = check(w, "SendToSelfCheck", 97, -65, 98, 20, "Send To Self", kLarge);
    // The writer starts with no folder; beginFlightLog() sets one before each start. Both logs are
    // children of this window.
    mFlightLog = new flightlog::Writer(QString(), this);
    mCommandLog = new flightlog::CommandLog(this);
    // udps and udpr point at the link's sockets; this window does not own them.
    udps = &mLink->commandSocket();
    Label1 = label(w, "Label1", 184, 8, 34, 20, "Port:", Qt::AlignRight, true);
    Label2 = label(w, "Label2", 5, 10, 56, 20, "Address:", Qt::AlignRight, true);

    // Every command button shares the object name "ComPB". The "index" property tells them apart,
    // and bindEvents() reads it back.
    auto makeComPB = [&](int i) {
        // Index 23, "acceleration?", has the longest caption and gets 10 more pixels.
        const int width = i == 23 ? 110 : 100;
        ComPB[i] = button(w, QStringLiteral("ComPB"), kComPB[i].left, kComPB[i].top, width, 28,
                          QString::fromLatin1(kComPB[i].caption), kLarge);
        ComPB[i]->setProperty("index", i);
    };
    makeComPB(0);
    makeComPB(1);
    makeComPB(2);
    LocalPortEF = field(w, "LocalPortEF", 231, 35, 62, 22, "8889", kDefaultSize);
    Label3 = label(w, "Label3", 117, 35, 102, 20, "Local Port:", Qt::AlignRight, true);
    makeComPB(3);
    makeComPB(6);
    makeComPB(7);
    makeComPB(4);
    makeComPB(5);
    // Buttons 26 and 27 are made further down, after the command field.
    for (int i = 8; i <= 25; ++i)
        makeComPB(i);

    // The log area wraps at its own width and has no horizontal bar. Its lines therefore have a
    // finite width, which longlines::append() measures to start a new paragraph before a growing
    // line would wrap.
    ResEF = place<QPlainTextEdit>(w, 0, 368, 500, 163, kSmall);
    ResEF->setObjectName("ResEF");
    ResEF->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ResEF->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ResEF->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textfields::setUpArea(*ResEF);

    // Status labels fit each text they show (StatusLabel), so the layout's
    // placeholder text fits nothing here.
    auto makeStaLv = [&](int i) {
        auto *l = new StatusLabel(kSmall, w);
        l->setGeometry(kStaLv[i].left, kStaLv[i].top, 80, kStaLv[i].height);
        l->setObjectName(QStringLiteral("StaLv"));
        l->setProperty("index", i);
        l->setTextFormat(Qt::PlainText);
        l->setFocusPolicy(Qt::NoFocus);
        // A taller label wraps words and starts at its top. A one-line label is centred
        // vertically.
        if (kStaLv[i].height > 20) {
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        } else {
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        l->setText(QStringLiteral("名称未設定"));
        StaLv[i] = l;
    };
    // Labels 10 and 11 are made later, beside the Tello Edu boxes.
    for (int i = 0; i <= 9; ++i)
        makeStaLv(i);

    // SpeedSld reports only when released, while the distance and angle sliders report as they
    // move. The combos start at 45 and 50, the same values as aSld and dSld.
    SpeedSld = slider(w, "SpeedSld", 624, 76, 143, 23, 10, 100, 100, false);
    Label4 = label(w, "Label4", 529, 75, 83, 20, "Speed: ", Qt::AlignRight);
    dSld = slider(w, "dSld", 319, 78, 123, 23, 20, 500, 50, true);
    dLv = label(w, "dLv", 253, 77, 54, 20, "Distance: ", Qt::AlignRight);
    aSld = slider(w, "aSld", 56, 78, 123, 23, 1, 720, 45, true);
    aLv = label(w, "aLv", 0, 77, 52, 20, "Angle: ", Qt::AlignRight);
    aTa = combo(w, "aTa", 186, 77, 60, 20, "45");
    dTa = combo(w, "dTa", 449, 76, 50, 20, "50");
    CmdEF = field(w, "CmdEF", 75, 343, 341, 22, QString(), kSmall);
    aLv1 = label(w, "aLv1", 0, 345, 69, 20, "Command: ", Qt::AlignRight);
    PushButton1 = button(w, "PushButton1", 421, 343, 80, 20, "Send", kSmall);
    makeComPB(26);
    makeComPB(27);
    makeStaLv(10);
    makeStaLv(11);
    EduCB = check(w, "EduCB", 549, 428, 100, 20, "Tello Edu", kSmall);
    MissionPadCB = check(w, "MissionPadCB", 661, 428, 100, 20, "Mission Pad", kSmall);

    // Stick pad 0 sits on the right at x 380 and pad 1 on the left at x 50. Each pad gets its
    // index and this window.
    acv[0] = new StickPad(*this, 0, w);
    acv[0]->setObjectName("acv");
    acv[0]->setGeometry(380, 195, 100, 100);
    acv[1] = new StickPad(*this, 1, w);
    acv[1]->setObjectName("acv");
    acv[1]->setGeometry(50, 195, 100, 100);

    udpr = &mLink->telemetrySocket();
    // Like SendToSelfCheck, these two sit above the window's area.
    LeavePM1 = button(w, "LeavePM1", 431, -69, 70, 28, "Disconnect", kLarge);
    ConnPM1 = button(w, "ConnPM1", 349, -69, 70, 28, "Connect", kLarge);
    StreamOffPB = button(w, "StreamOffPB", 600, 35, 100, 28, "streamoff", kLarge);
    StreamOnPM = button(w, "StreamOnPM", 600, 8, 100, 28, "streamon", kLarge);
    ffplayEF = field(w, "ffplayEF", 75, 316, 341, 22, QString(), kSmall);
    aLv2 = label(w, "aLv2", 0, 318, 69, 20, "ffplay: ", Qt::AlignRight);
    PushButton2 = button(w, "PushButton2", 421, 316, 80, 20, "Select", kSmall);
    // The window owns the player; the destructor ends it at once.
    mPlayer = new PlayerProcess(this);
    vss = &mPlayer->process();
    frEF = field(w, "frEF", 705, 35, 60, 22, "90", kSmall);
    frEF->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    framerateLV = label(w, "framerateLV", 703, 10, 61, 20, "framerate", Qt::AlignHCenter);
    PushButton3 = button(w, "PushButton3", 0, 530, 50, 20, "Clear", kSmall);
}

// Every handler connection uses this window or one of its logs as context, so it ends when that
// object is destroyed.
void CntWin::bindEvents()
{
    connect(AddressEF, &QLineEdit::textChanged, this, [this] { AddressEF_TextChange(); });
    connect(PortEF, &QLineEdit::textChanged, this, [this] { PortEF_TextChange(); });
    connect(LocalPortEF, &QLineEdit::textChanged, this, [this] { LocalPortEF_TextChange(); });
    connect(ConnPM, &QPushButton::clicked, this, [this] { ConnPM_Action(); });
    connect(LeavePM, &QPushButton::clicked, this, [this] { LeavePM_Action(); });
    connect(SendToSelfCheck, &QCheckBox::clicked, this, [this] { SendToSelfCheck_Action(); });
    // The road of every command: its log entry and its echo.
    connect(&mPath, &CommandPath::logged, this, [this](const QString &text) { addmsg(text, false); });
    connect(&mPath, &CommandPath::echoed, this, [this](const QString &command) { CmdEF->setText(command); });
    connect(&mPath, &CommandPath::noted, this, [this](const QString &line) { addLine(line); });
    connect(mLink, &DroneLink::replyRouted, this,
            [this](const QHostAddress &, const reply::Route &route) { udps_DataAvailable(route); });
    connect(mLink, &DroneLink::socketError, this, [this] { udps_Error(); });
    // Connect may leave a command's line waiting for its answer: the
    // telemetry port's failure is a line of its own.
    connect(mLink, &DroneLink::telemetryPortFailed, this, [this] { addLine(QStringLiteral("error...")); });
    // The number of seconds in the message comes from kCommandPatienceMs, so the text follows that
    // constant.
    connect(mLink, &DroneLink::commandUnanswered, this, [this](const QHostAddress &drone, quint16 port) {
        addLine(QStringLiteral("No answer to \"command\" from %1 port %2 within %3 s. Is this "
                               "computer on the drone's Wi-Fi network? Is the drone switched on, "
                               "and not flown by another program (a phone app) already?")
                    .arg(drone.toString())
                    .arg(port)
                    .arg(DroneLink::kCommandPatienceMs / 1000));
    });
    connect(mLink, &DroneLink::idleWarning, this, [this] {
        addLine(QStringLiteral("No command has gone to the drone for %1 s: it lands by itself %2 s "
                               "after its last command.")
                    .arg(idle::kWarnAfterMs / 1000)
                    .arg(idle::kLandsAfterMs / 1000));
    });
    connect(mLink, &DroneLink::fenceNote, this, [this](const QString &line) { addLine(line); });
    connect(mLink, &DroneLink::landedByItself, this, [this](const QHostAddress &, idle::Down why) {
        addLine(idle::downSentence(why));
    });
    // The link's own datagrams (stick repeats, a landing's copies) fail
    // quietly: told once, and once more when they leave again.
    connect(mLink, &DroneLink::cannotSend, this, [this](const QString &reason) {
        addLine(QStringLiteral("The link cannot send to the drone (%1): stick values and landings "
                               "leave again as soon as it can.")
                    .arg(reason));
    });
    connect(mLink, &DroneLink::canSendAgain, this,
            [this] { addLine(QStringLiteral("The link can send to the drone again.")); });
    // A send with nowhere to go, and a stranger, are told in the log.
    connect(mLink, &DroneLink::sendRefused, this, [this] { addmsg(QStringLiteral("error..."), true); });
    connect(mLink, &DroneLink::foreignSender, this,
            [this](const QHostAddress &, quint16, const QString &notice) { addLine(notice); });
    connect(mLink, &DroneLink::telemetryMissing, this, [this](const QHostAddress &drone) {
        addLine(QStringLiteral("No telemetry arrives from %1: a firewall may be blocking UDP port "
                               "8890 for this program.")
                    .arg(drone.toString()));
    });
    // The flight log: where its file is, and why there is none.
    connect(mFlightLog, &flightlog::Writer::started, this, [this](const QString &path) {
        addLine(QStringLiteral("Flight log: ") + QDir::toNativeSeparators(path));
    });
    connect(mFlightLog, &flightlog::Writer::failed, this, [this](const QString &sentence) { addLine(sentence); });
    logCommands();
    // stateReceived is connected here, before udpr_DataAvailable further down. Each state
    // therefore reaches the flight log before the window handles it.
    connect(mLink, &DroneLink::stateReceived, mFlightLog,
            [this](const DroneState &state) { logState(state); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Action(); });
    // The index is read from the button's property each time it is clicked.
    for (QPushButton *b : ComPB)
        connect(b, &QPushButton::clicked, this,
                [this, b] { ComPB_Action(b->property("index").toInt()); });
    connect(SpeedSld, &QSlider::valueChanged, this, [this] { SpeedSld_ValueChanged(); });
    connect(dSld, &QSlider::valueChanged, this, [this] { dSld_ValueChanged(); });
    connect(aSld, &QSlider::valueChanged, this, [this] { aSld_ValueChanged(); });
    connect(aTa, &QComboBox::editTextChanged, this, [this] { aTa_TextChanged(); });
    connect(dTa, &QComboBox::editTextChanged, this, [this] { dTa_TextChanged(); });
    // The typed value is settled into the slider when editing ends, as well as on each change of
    // the text above.
    connect(aTa->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { settleTypedValue(aTa, aSld); });
    connect(dTa->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { settleTypedValue(dTa, dSld); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    // Users type a command and press Enter: it sends, as Send does.
    connect(CmdEF, &QLineEdit::returnPressed, this, [this] { PushButton1_Action(); });
    connect(MissionPadCB, &QCheckBox::clicked, this, [this] { MissionPadCB_Action(); });
    connect(mLink, &DroneLink::stateReceived, this,
            [this](const DroneState &state) { udpr_DataAvailable(state); });
    connect(ConnPM1, &QPushButton::clicked, this, [this] { ConnPM1_Action(); });
    connect(LeavePM1, &QPushButton::clicked, this, [this] { LeavePM1_Action(); });
    connect(StreamOnPM, &QPushButton::clicked, this, [this] { StreamOnPM_Action(); });
    connect(StreamOffPB, &QPushButton::clicked, this, [this] { StreamOffPB_Action(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
    bindStreamAnswers();
}

// Mirrors the fields into the link in this order. Both port fields set the same port, and
// LocalPortEF_Open() runs last, so its value is the one kept: Port 8889 with Local Port 9000
// leaves 9000.
void CntWin::open()
{
    AddressEF_Open();
    PortEF_Open();
    LocalPortEF_Open();
    SendToSelfCheck_Open();
    for (int i = 0; i < int(StaLv.size()); ++i)
        StaLv_Open(i);
    acv_Open(0);
    acv_Open(1);
    Event_Open();
}

void CntWin::closeEvent(QCloseEvent *event)
{
    // A second close while the close handler waits must not run it again.
    if (mClosing) {
        event->ignore();
        return;
    }
    mClosing = true;
    // mClosing is set before Event_Close() runs, so a close that arrives while that handler is
    // running is ignored.
    Event_Close();
    event->accept();
}
