#include "input/Gamepads.h"

#include "common/Clock.h"
#include "input/PadButtons.h"

// The program has its own main(): SDL must not rename it.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QHash>
#include <QTimer>

namespace input {

static_assert(int(PadButton::A) == SDL_CONTROLLER_BUTTON_A);
static_assert(int(PadButton::Start) == SDL_CONTROLLER_BUTTON_START);
static_assert(int(PadButton::DPadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(int(PadButton::kCount) == SDL_CONTROLLER_BUTTON_MAX);

// Lives on the polling thread; every SDL call is made there.
class GamepadReader : public QObject {
    Q_OBJECT
public:
    void begin();
    void end();

signals:
    void ready();
    void failed(const QString &why);
    void padAttached(const input::PadInfo &pad);
    void padDetached(int id);
    void padInput(int id, const input::PadState &state, qint64 atMs);
    void padAnswered(int id, qint64 atMs);
    void unknownPad(const QString &name, const QString &guid);

private:
    void poll();
    void attach(int deviceIndex);
    void detach(int id);
    PadState stateOf(SDL_GameController *pad, int id) const;

    QTimer *mTimer = nullptr;
    bool mRunning = false;
    QHash<int, SDL_GameController *> mPads;   // by instance id
    QHash<int, quint32> mPressed;             // buttons pressed since the last poll
    QHash<int, PadState> mTold;               // the state last told, by instance id
    qint64 mAnsweredMs = 0;                   // when the pads last said they answer
};

void GamepadReader::begin()
{
    SDL_SetMainReady();
    // SDL would turn Ctrl+C and termination requests into its own events,
    // which nobody here reads: the program keeps its own handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // There is no SDL window to have the focus: pads are read whichever
    // window is in front.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        emit failed(QString::fromUtf8(SDL_GetError()));
        return;
    }
    mRunning = true;
    mTimer = new QTimer(this);
    mTimer->setTimerType(Qt::PreciseTimer);
    mTimer->setInterval(Gamepads::kPollMs);
    connect(mTimer, &QTimer::timeout, this, &GamepadReader::poll);
    mTimer->start();
    emit ready();
}

void GamepadReader::end()
{
    if (!mRunning)
        return;
    mRunning = false;
    mTimer->stop();
    for (SDL_GameController *pad : std::as_const(mPads))
        SDL_GameControllerClose(pad);
    mPads.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
}

void GamepadReader::attach(int deviceIndex)
{
    SDL_GameController *pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad)
        return;
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    if (mPads.contains(id)) {
        SDL_GameControllerClose(pad);   // told twice: opened once
        return;
    }
    mPads.insert(id, pad);
    // Told at the next poll unless it rests at centre, untouched.
    mTold.insert(id, PadState{});
    PadInfo info;
    info.id = id;
    const char *name = SDL_GameControllerName(pad);
    info.name = name ? QString::fromUtf8(name) : QStringLiteral("Gamepad");
    const quint16 vendor = SDL_GameControllerGetVendor(pad);
    const quint16 product = SDL_GameControllerGetProduct(pad);
    info.model = vendor || product ? QStringLiteral("%1:%2").arg(vendor, 4, 16, QLatin1Char('0')).arg(product, 4, 16, QLatin1Char('0'))
                                   : info.name;
    emit padAttached(info);
}

void GamepadReader::detach(int id)
{
    SDL_GameController *pad = mPads.take(id);
    mPressed.remove(id);
    mTold.remove(id);
    if (!pad)
        return;
    SDL_GameControllerClose(pad);
    emit padDetached(id);
}

PadState GamepadReader::stateOf(SDL_GameController *pad, int id) const
{
    PadState s;
    const auto axis = [pad](SDL_GameControllerAxis a) { return fromRaw(SDL_GameControllerGetAxis(pad, a)); };
    s.axes.leftX = axis(SDL_CONTROLLER_AXIS_LEFTX);
    s.axes.leftY = -axis(SDL_CONTROLLER_AXIS_LEFTY);
    s.axes.rightX = axis(SDL_CONTROLLER_AXIS_RIGHTX);
    s.axes.rightY = -axis(SDL_CONTROLLER_AXIS_RIGHTY);
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b)))
            s.buttons |= quint32(1) << b;
    }
    // A press shorter than a poll still counts: shown held this once.
    s.buttons |= mPressed.value(id);
    return s;
}

void GamepadReader::poll()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            attach(e.cdevice.which);   // a device index
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            detach(e.cdevice.which);   // an instance id
            break;
        case SDL_JOYDEVICEADDED:
            if (!SDL_IsGameController(e.jdevice.which)) {
                char guid[33] = {};
                SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(e.jdevice.which), guid, sizeof guid);
                const char *name = SDL_JoystickNameForIndex(e.jdevice.which);
                emit unknownPad(name ? QString::fromUtf8(name) : QString(), QString::fromLatin1(guid));
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            mPressed[e.cbutton.which] |= quint32(1) << e.cbutton.button;
            break;
        default:
            break;
        }
    }
    // A pad may go without SDL telling it (a driver that drops it).
    for (auto it = mPads.begin(); it != mPads.end();) {
        if (SDL_GameControllerGetAttached(it.value())) {
            ++it;
            continue;
        }
        const int id = it.key();
        SDL_GameControllerClose(it.value());
        it = mPads.erase(it);
        mPressed.remove(id);
        mTold.remove(id);
        emit padDetached(id);
    }
    // Every pad is read, whether SDL saw it move or not: a stick held
    // still sends no event, and its state is all there is to tell.
    const qint64 now = monotonic::nowMs();
    const bool answer = now - mAnsweredMs >= Gamepads::kAnswerMs;
    if (answer)
        mAnsweredMs = now;
    for (auto it = mPads.cbegin(); it != mPads.cend(); ++it) {
        const int id = it.key();
        const PadState state = stateOf(it.value(), id);
        mPressed.remove(id);
        if (state != mTold.value(id)) {
            mTold.insert(id, state);
            emit padInput(id, state, now);
        }
        if (answer)
            emit padAnswered(id, now);
    }
}

Gamepads::Gamepads(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<input::PadInfo>();
    qRegisterMetaType<input::PadState>();
    mThread.setObjectName(QStringLiteral("gamepads"));
}

Gamepads::~Gamepads()
{
    if (mStarted) {
        QMetaObject::invokeMethod(mReader, &GamepadReader::end, Qt::BlockingQueuedConnection);
        mThread.quit();
        mThread.wait();
        delete mReader;
    }
}

void Gamepads::start()
{
    if (mStarted)
        return;
    mStarted = true;
    mReader = new GamepadReader;
    mReader->moveToThread(&mThread);
    // Signal to signal: each crosses to this object's thread, queued.
    connect(mReader, &GamepadReader::ready, this, [this] {
        mReady = true;
        emit ready();
    });
    connect(mReader, &GamepadReader::failed, this, &Gamepads::failed);
    connect(mReader, &GamepadReader::padAttached, this, &Gamepads::padAttached);
    connect(mReader, &GamepadReader::padDetached, this, &Gamepads::padDetached);
    connect(mReader, &GamepadReader::padInput, this, &Gamepads::padInput);
    connect(mReader, &GamepadReader::padAnswered, this, &Gamepads::padAnswered);
    connect(mReader, &GamepadReader::unknownPad, this, &Gamepads::unknownPad);
    mThread.start();
    QMetaObject::invokeMethod(mReader, &GamepadReader::begin, Qt::QueuedConnection);
}

} // namespace input

#include "Gamepads.moc"
