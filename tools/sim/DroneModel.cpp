/*
 * Simulates the drone's text protocol and flight on a clock that the caller passes in. handle()
 * first advances the model to the datagram's time and decodes the payload. answerTo() then either
 * answers at once or starts a Move, whose reply is produced later, when advance() reaches the
 * move's end time. advance() steps from event to event as nextEventMs() names them (a move's end,
 * the idle timeout, low battery), and flyTo() interpolates position and yaw in between. A reply
 * cancelled by stop or emergency waits in mCancelled and is emitted before the cancelling
 * command's own reply; telemetry(), status() and query() only read this state.
 */
#include "DroneModel.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sim {

namespace {

// Added to the height in metres for "baro?" and the state's baro field: at 150 cm both show
// 124.95.
constexpr double kGroundBaro = 123.45;  // m: the barometric height at the take-off spot
const QByteArray kOk = QByteArrayLiteral("ok");
const QByteArray kError = QByteArrayLiteral("error");
// Returned instead of a move when a pad-relative command names a pad that is not in sight.
const QByteArray kNoPad = QByteArrayLiteral("error No valid marker");   // as drones spell it
const QString kSerial = QStringLiteral("FLITSIM0000001");
// The simulator's own mission pad.
constexpr int kPadId = 1;
// Passed as both pad frames to plan::motionOf, and used as the frame for the pad fields in the
// state.
const plan::PadFrame kPad{0, 0, 0};
// padSeen() returns none while mPadDirection equals this.
constexpr int kPadForward = 1;   // "mdirection 1": the forward camera alone, which cannot see a pad below

// What parse() yields: the command with its fault, and the trimmed text that goes into the
// "unknown command" answer and into a move's log line.
struct Parsed {
    plan::Command command;
    QString text;   // trimmed, as the log shows it
};

// A datagram of bounded size in UTF-8, read as the drone reads a command:
// unreadable ones come out with the Unreadable fault.
Parsed parse(const QByteArray &payload, plan::Sdk sdk)
{
    // The fault starts as Unreadable, so each early return yields that fault with empty text.
    Parsed p;
    p.command.fault = plan::Command::Fault::Unreadable;
    // A payload over kMaxCommandBytes (1000) is refused before any decoding.
    if (payload.size() > kMaxCommandBytes)
        return p;
    // Stateless: each datagram is decoded on its own, with no state carried over from earlier
    // ones.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(payload);
    if (utf8.hasError())
        return p;
    p.command = plan::readCommand(text, sdk);
    p.text = text.trimmed();
    return p;
}

// Maps an unwrapped yaw into (-180, 180]: 540 gives fmod 180, which is kept; -190 gives -190, plus
// 360 = 170; 270 gives -90.
double wrapYaw(double yaw)
{
    double w = std::fmod(yaw, 360.0);
    if (w > 180)
        w -= 360;
    if (w <= -180)
        w += 360;
    return w;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

QString escaped(char32_t c)
{
    switch (c) {
    case U'\\': return QStringLiteral("\\\\");
    case U'\r': return QStringLiteral("\\r");
    case U'\n': return QStringLiteral("\\n");
    case U'\t': return QStringLiteral("\\t");
    default: break;
    }
    if (c < 0x100)
        return QString::asprintf("\\x%02x", unsigned(c));
    if (c < 0x10000)
        return QString::asprintf("\\u%04x", unsigned(c));
    return QString::asprintf("\\U%08x", unsigned(c));
}

} // namespace

// Pieces are appended whole until the next one would pass 60 characters; then the rest is dropped
// and the byte count added, so a 100-byte printable payload shows 60 characters and then "... (100
// bytes)".
QString shownCommand(const QByteArray &payload)
{
    if (payload.isEmpty())
        return QStringLiteral("(empty)");
    constexpr qsizetype kShownChars = 60;
    QString out;
    bool cut = false;
    // An escape such as \x07 is never split: if fewer columns remain than it needs, it is dropped
    // and the output stops short of 60.
    auto add = [&](const QString &piece) {
        if (out.size() + piece.size() > kShownChars) {
            cut = true;
            return false;
        }
        out += piece;
        return true;
    };
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(payload);
    if (!utf8.hasError()) {
        for (char32_t c : text.toUcs4()) {
            // A printable backslash is escaped too, so a shown \n can be told apart from a real
            // backslash followed by n.
            if (!add(QChar::isPrint(c) && c != U'\\' ? QString::fromUcs4(&c, 1) : escaped(c)))
                break;
        }
    } else {
        // Not text: show it byte by byte.
        for (char b : payload) {
            const uchar u = uchar(b);
            // The payload is not valid UTF-8, so bytes outside printable ASCII are escaped one by
            // one: 0xff becomes \xff.
            if (!add(u >= 0x20 && u < 0x7f && u != '\\' ? QString(QChar(u)) : escaped(u)))
                break;
        }
    }
    // The byte count is added only when something was dropped, so a short payload shows no suffix.
    if (cut)
        out += QStringLiteral("... (%1 bytes)").arg(payload.size());
    return out;
}

DroneModel::DroneModel(const ModelOptions &options)
    : mOptions(options)
{
}

// Advancing first puts the answers due before nowMs ahead of this command's reply, and it brings
// mNow up to nowMs before the command acts.
QList<Reply> DroneModel::handle(const QByteArray &payload, qint64 nowMs, quint64 tag)
{
    QList<Reply> due = advance(nowMs);
    Reply reply;
    reply.tag = tag;
    reply.command = shownCommand(payload);
    const Parsed parsed = parse(payload, mOptions.sdk);
    // Set for an oversized payload or one that is not UTF-8.
    const bool bad = parsed.command.fault == plan::Command::Fault::Unreadable;

    // Before command mode, even an unreadable datagram gets no answer; only a readable "command"
    // enters it.
    if (!mCommandMode) {
        // Until "command" the drone keeps silent, whatever arrives.
        if (parsed.command.ok() && parsed.command.action == plan::Action::CommandMode) {
            mCommandMode = true;
            // The idle countdown that lands a flying drone starts from here.
            mLastCommandMs = mNow;
            reply.answer = kOk;
            reply.shown = QString::fromLatin1(kOk);
        } else {
            reply.shown = QStringLiteral("(not in command mode)");
        }
        due << reply;
        return due;
    }
    // Once in command mode, an unreadable datagram is answered with error.
    if (bad) {
        reply.answer = kError;
        reply.shown = QString::fromLatin1(kError);
        due << reply;
        return due;
    }

    // Any readable command restarts the idle countdown, even one that is answered with error.
    mLastCommandMs = mNow;
    QString shown;
    bool deferred = false;
    const QByteArray answer = answerTo(parsed.command, parsed.text, tag, &shown, &deferred);
    // A stop or an emergency may have cancelled a move: its line goes first.
    if (!mCancelled.isEmpty()) {
        due << mCancelled;
        mCancelled.clear();
    }
    // A deferred reply belongs to a started move; finishMove() produces it when the move ends.
    if (!deferred) {
        // A null answer (rc) sends nothing, and the log shows the shown text; otherwise the log
        // shows the answer itself.
        if (!answer.isNull())
            reply.answer = answer;
        reply.shown = answer.isNull() ? shown : QString::fromUtf8(answer);
        due << reply;
    }
    // A move that takes no time at all is done at once.
    due << advance(mNow);
    return due;
}

// Returns the answer bytes, or a null array when *deferred was set for a started move or *shown
// was set for rc. The checks run in order: unknown word, rc, query, busy, malformed, then the
// action itself.
QByteArray DroneModel::answerTo(const plan::Command &c, const QString &text, quint64 tag,
                                QString *shown, bool *deferred)
{
    using plan::Action;
    // An unknown word is answered even while a move is running, because this check comes before
    // the busy check.
    if (c.fault == plan::Command::Fault::Unknown)
        return QStringLiteral("unknown command: %1").arg(text).toUtf8();

    if (c.action == Action::Rc) {
        // Never answered; values out of range are ignored like the rest.
        *shown = QStringLiteral("(no answer)");
        // Sticks take effect only while flying; a malformed rc, or one sent while landed, changes
        // nothing.
        if (c.ok() && mState == State::Flying)
            std::copy(c.numbers.cbegin(), c.numbers.cend(), std::begin(mRc));
        return {};
    }
    // Queries come before the busy check, so they are answered during a move.
    if (c.action == Action::Query)
        return c.ok() ? query(c.form->word).toUtf8() : kError;

    // While the drone is busy with a move, only stop and emergency get through.
    if (mMove && !plan::takenWhileBusy(c.action))
        return kError;
    if (!c.ok())
        return kError;

    switch (c.action) {
    case Action::CommandMode:
        return kOk;
    case Action::Setting:
        return setting(c);
    case Action::Speed:
        // Only the stored speed changes; a running move keeps the duration it was given at its
        // start.
        mSpeed = c.numbers.first();
        return kOk;
    // The drone is on the ground at once: a running move's pending reply becomes a cancelled line,
    // the height goes to 0 and the sticks to zero.
    case Action::Emergency:
        cancelMove(QStringLiteral("emergency"));
        mState = State::Landed;
        mPosition.z = 0;
        std::fill(std::begin(mRc), std::end(mRc), 0);
        return kOk;
    // Stop during a travel or a flip leaves the drone hovering where that move had brought it,
    // with the move's reply replaced by the cancelled line.
    case Action::Stop:
        // Take-off and landing run to their end.
        if (mMove && mMove->kind != Move::Kind::Travel && mMove->kind != Move::Kind::Flip)
            return kError;
        cancelMove(QStringLiteral("stop"));
        std::fill(std::begin(mRc), std::end(mRc), 0);
        return kOk;
    // Refused unless the drone is landed with at least kTakeoffBattery percent: at 10 the answer
    // is error.
    case Action::Takeoff:
        // "throwfly" too: the throw is taken as done at once.
        if (mState != State::Landed || battery() < kTakeoffBattery)
            return kError;
        mState = State::Flying;
        // "time?" and the state's time field count from this take-off.
        mFlightMs = 0;
        startMotion(Move::Kind::Takeoff, plan::motionOf(c, {mPosition.x, mPosition.y, mPosition.z, mYaw}, mSpeed),
                    tag, text);
        *deferred = true;
        return {};
    default:
        break;
    }

    // Everything below needs a flying drone; a move relative to a mission
    // pad needs every pad it names in sight.
    if (mState != State::Flying)
        return kError;
    // Each named pad must be m1 or one of plan's kFirstPadSeen and kNearestPad ids, and m1 must be
    // in sight; a command that names no pad skips the check.
    for (int id : c.pads) {
        const bool known = id == kPadId || id == plan::kFirstPadSeen || id == plan::kNearestPad;
        if (!known || !padSeen())
            return kNoPad;
    }
    // The simulator's one pad serves as both pad frames that the motion can be measured against.
    const plan::Motion motion =
        plan::motionOf(c, {mPosition.x, mPosition.y, mPosition.z, mYaw}, mSpeed, &kPad, &kPad);
    // A motion that plan::motionOf refuses is answered with error, and nothing moves.
    if (!motion.refusal.isEmpty())
        return kError;
    // Any other accepted flying action becomes a Travel, which stop can cancel.
    const Move::Kind kind = c.action == Action::Land   ? Move::Kind::Land
                            : c.action == Action::Flip ? Move::Kind::Flip
                                                       : Move::Kind::Travel;
    startMotion(kind, motion, tag, text);
    *deferred = true;
    return {};
}

// Records the settings that change later behaviour: streamon/streamoff set streaming(), mon/moff
// and mdirection decide padSeen(). EXT led and EXT mled get their own answers, port and reboot
// only leave a note, and any other setting just gets ok.
QByteArray DroneModel::setting(const plan::Command &c)
{
    const QString &word = c.form->word;
    if (word == u"streamon" || word == u"streamoff")
        mStreaming = word == u"streamon";
    else if (word == u"mon" || word == u"moff")
        mPadDetection = word == u"mon";
    else if (word == u"mdirection")
        mPadDirection = c.numbers.first();
    else if (word == u"EXT led")
        return QByteArrayLiteral("led ok");
    else if (word == u"EXT mled")
        return QByteArrayLiteral("matrix ok");
    else if (word == u"port" || word == u"reboot")
        mNotes << QStringLiteral("\"%1\" is answered, but the simulator goes on as before").arg(word);
    return kOk;
}

// The end time is the current drone time plus the motion's duration; startMove() fills in the
// start.
void DroneModel::startMotion(Move::Kind kind, const plan::Motion &motion, quint64 tag, const QString &text)
{
    Move move;
    move.kind = kind;
    move.endMs = mNow + motion.durationMs;
    move.path = motion.way;
    move.turn = motion.turnDeg;
    move.tag = tag;
    move.command = text;
    startMove(move);
}

// Records the start time, position and yaw that positionAt() and yawAt() interpolate from.
void DroneModel::startMove(Move move)
{
    move.startMs = mNow;
    move.from = mPosition;
    move.yawFrom = mYaw;
    // A move takes over from the sticks.
    std::fill(std::begin(mRc), std::end(mRc), 0);
    // Replaces any earlier move without answering it.
    mMove = move;
}

// Without a move this does nothing.
void DroneModel::cancelMove(const QString &why)
{
    if (!mMove)
        return;
    // A self-started landing (answers false) leaves no line; any other cancelled move queues its
    // reply in mCancelled, which handle() emits before the stop's own ok.
    if (mMove->answers) {
        Reply r;
        r.tag = mMove->tag;
        r.command = mMove->command;
        r.shown = QStringLiteral("(no answer: cancelled by %1)").arg(why);
        mCancelled << r;
    }
    // The drone stays where the move had brought it.
    mMove.reset();
}

// Each pass flies to the next event. A move that has ended answers, and the loop goes on, because
// the end of a move moves the idle deadline. An idle or low-battery event starts a landing that is
// not answered, and the next pass lands it if time allows.
QList<Reply> DroneModel::advance(qint64 nowMs)
{
    QList<Reply> due;
    // A time before mNow is raised to mNow, so the clock never runs backwards.
    nowMs = std::max(nowMs, mNow);
    for (;;) {
        const qint64 next = nextEventMs();
        // Nothing else happens before nowMs: fly the rest of the way and stop.
        if (next > nowMs) {
            flyTo(nowMs);
            return due;
        }
        flyTo(next);
        if (mMove) {
            finishMove(&due);
            continue;
        }
        // Left alone in the air, or the battery ran low: it lands by itself.
        mNotes << (battery() <= kLowBattery
                       ? QStringLiteral("battery at %1%: landing by itself").arg(battery())
                       : QStringLiteral("no command for %1 s: landing by itself")
                             .arg(plan::kIdleLandMs / 1000));
        // The drone lands straight down from where it is, over plan::kLandMs; answers is false
        // because no command asked for this landing.
        Move move;
        move.kind = Move::Kind::Land;
        move.endMs = mNow + plan::kLandMs;
        move.path = {{mPosition.x, mPosition.y, 0}};
        move.answers = false;
        startMove(move);
    }
}

// The time of the next thing that happens without a command: a move's end; otherwise, while
// flying, the earlier of the idle landing and low battery; landed and still, never.
qint64 DroneModel::nextEventMs() const
{
    if (mMove)
        return mMove->endMs;
    if (mState != State::Flying)
        return std::numeric_limits<qint64>::max();
    const qint64 idle = mLastCommandMs + plan::kIdleLandMs;
    // The motor time at which the battery reaches kLowBattery: from 100 % that is 95 × 8000 =
    // 760000 ms.
    const qint64 lowAtMotorMs = qint64(mOptions.battery - kLowBattery) * kDrainMsPerPercent;
    // The remaining motor time is counted from now; at 0 the battery is already low, and the
    // landing starts at once.
    const qint64 low = mNow + std::max<qint64>(0, lowAtMotorMs - mMotorMs);
    return std::min(idle, low);
}

// Does nothing for t at or before mNow. Motor and flight time count only while the state is
// Flying, which covers take-off and landing moves too.
void DroneModel::flyTo(qint64 t)
{
    const qint64 dt = t - mNow;
    if (dt <= 0)
        return;
    if (mState == State::Flying) {
        mMotorMs += dt;
        mFlightMs += dt;
    }
    // A move sets position and yaw by interpolation; otherwise non-zero sticks fly the drone.
    if (mMove) {
        const Point p = positionAt(*mMove, t);
        mPosition = p;
        mYaw = yawAt(*mMove, t);
    } else if (mState == State::Flying && (mRc[0] || mRc[1] || mRc[2] || mRc[3])) {
        // Stick flight: a turn while moving bends the way.
        const plan::Motion m = plan::stickMotion(mRc, {mPosition.x, mPosition.y, mPosition.z, mYaw}, dt);
        mPosition = {m.end.x, m.end.y, m.end.z};
        mYaw = m.end.heading;
    }
    mNow = t;
}

// The drone snaps to the move's last corner and full turn, so interpolation leaves no drift; a
// landing also puts it on the ground.
void DroneModel::finishMove(QList<Reply> *due)
{
    const Move move = *mMove;
    mMove.reset();
    if (!move.path.isEmpty())
        mPosition = move.path.last();
    // Yaw stays unwrapped: a start of 170 plus a turn of 30 gives 200, which pose() reports as
    // -160.
    mYaw = move.yawFrom + move.turn;
    if (move.kind == Move::Kind::Land) {
        mState = State::Landed;
        mPosition.z = 0;
    }
    // The idle time counts from the end of the last move.
    mLastCommandMs = std::max(mLastCommandMs, move.endMs);
    if (move.answers) {
        Reply r;
        r.tag = move.tag;
        r.command = move.command;
        r.answer = kOk;
        r.shown = QString::fromLatin1(kOk);
        due->append(r);
    }
}

// Position at the elapsed fraction of the move: from 1000 to 3000 ms, t = 2500 gives 0.75 along
// the corners. A move of zero length counts as done.
DroneModel::Point DroneModel::positionAt(const Move &move, qint64 t) const
{
    const qint64 span = move.endMs - move.startMs;
    const double f = span <= 0 ? 1.0 : std::clamp(double(t - move.startMs) / span, 0.0, 1.0);
    return plan::pointAlong(move.from, move.path.constData(), move.path.size(), f);
}

// Yaw grows linearly with time: a turn of 90 has added 67.5 at the fraction 0.75.
double DroneModel::yawAt(const Move &move, qint64 t) const
{
    const qint64 span = move.endMs - move.startMs;
    const double f = span <= 0 ? 1.0 : std::clamp(double(t - move.startMs) / span, 0.0, 1.0);
    return move.yawFrom + move.turn * f;
}

// During a move this is a difference over a 100 ms window kept inside the move. At the move's
// start the window is startMs to startMs+100, which looks ahead; for a move of zero length it
// gives zero.
DroneModel::Point DroneModel::velocity() const
{
    if (mMove) {
        // Over the last tenth of a second of the move's path.
        const qint64 t0 = std::max(mMove->startMs, mNow - 100);
        const qint64 t1 = std::min(mMove->endMs, t0 + 100);
        if (t1 <= t0)
            return {};
        const Point a = positionAt(*mMove, t0);
        const Point b = positionAt(*mMove, t1);
        const double s = (t1 - t0) / 1000.0;
        return {(b.x - a.x) / s, (b.y - a.y) / s, (b.z - a.z) / s};
    }
    if (mState != State::Flying)
        return {};
    // Stick velocity: each rc value is a percentage of the plan rate, turned from the drone's
    // heading into the frame; a descent is stopped at the lowest height.
    const double yaw = radians(mYaw);
    const double ahead = mRc[1] / 100.0 * plan::kRcCmPerS;
    const double left = -mRc[0] / 100.0 * plan::kRcCmPerS;
    const double up = mRc[2] / 100.0 * plan::kRcClimbCmPerS;
    return {ahead * std::cos(yaw) + left * std::sin(yaw),
            -ahead * std::sin(yaw) + left * std::cos(yaw),
            mPosition.z <= plan::kLowestHeightCm && up < 0 ? 0 : up};
}

QStringList DroneModel::takeNotes()
{
    QStringList notes;
    notes.swap(mNotes);
    return notes;
}

Pose DroneModel::pose() const
{
    return {mPosition.x, mPosition.y, mPosition.z, wrapYaw(mYaw)};
}

int DroneModel::battery() const
{
    return int(std::max<qint64>(0, mOptions.battery - mMotorMs / kDrainMsPerPercent));
}

// The temperature rises from 60 by one per whole minute of motor time and stops at 85 after 25
// minutes.
int DroneModel::temperatureLow() const
{
    // The motors warm the board: a degree a minute, up to a limit.
    return 60 + int(std::min<qint64>(mMotorMs / 60000, 25));
}

// Height-based answers use the rounded height: at z = 153, "height?" gives qRound(15.3) = "15dm"
// and "tof?" gives (153 + 10) × 10 = "1630mm".
QString DroneModel::query(const QString &word) const
{
    const int height = qRound(mPosition.z);
    if (word == u"speed?")
        return QStringLiteral("%1.0").arg(mSpeed);
    if (word == u"battery?")
        return QString::number(battery());
    if (word == u"time?")
        return QStringLiteral("%1s").arg(mFlightMs / 1000);
    if (word == u"height?")
        return QStringLiteral("%1dm").arg(qRound(mPosition.z / 10));
    if (word == u"temp?")
        return QStringLiteral("%1~%2C").arg(temperatureLow()).arg(temperatureLow() + 3);
    if (word == u"attitude?")
        return QStringLiteral("pitch:0;roll:0;yaw:%1;").arg(qRound(wrapYaw(mYaw)));
    if (word == u"baro?")
        return QString::asprintf("%.2f", kGroundBaro + mPosition.z / 100);
    if (word == u"acceleration?")
        return QStringLiteral("agx:-4.00;agy:-14.00;agz:-1000.00;");
    if (word == u"tof?")
        return QStringLiteral("%1mm").arg((height + 10) * 10);
    if (word == u"wifi?")
        return QStringLiteral("90");
    if (word == u"sdk?")
        return mOptions.sdk == plan::Sdk::V3_0 ? QStringLiteral("30") : QStringLiteral("20");
    if (word == u"sn?")
        return kSerial;
    if (word == u"hardware?")
        return QStringLiteral("RMTT");   // the open-source controller is fitted: "EXT" works
    if (word == u"wifiversion?")
        return QStringLiteral("wifiv1.0.0.0");
    if (word == u"ap?")
        return QStringLiteral("FlitbenchLab flitbench");
    if (word == u"ssid?")
        return QStringLiteral("RMTT-FLITSIM");
    if (word == u"EXT tof?")
        return QStringLiteral("tof %1").arg((height + 10) * 10);
    if (word == u"EXT version?")
        return QStringLiteral("ESP32 v1.0.0.0");
    // The value of the first pad field: "mid:1;..." gives "1"; with no pad fields (1.3, or
    // detection off under 2.0) the answer is empty.
    if (word == u"mid?")
        return padFields().section(u';', 0, 0).section(u':', 1);
    // Any query word not matched above is answered with ok.
    return QString::fromLatin1(kOk);   // active?
}

std::optional<int> DroneModel::padSeen() const
{
    if (!mPadDetection || mPadDirection == kPadForward || mState != State::Flying)
        return std::nullopt;
    // The pad counts as seen at or under 100 cm across: at (60, 80) the distance is exactly 100,
    // so it is seen.
    const double across = std::hypot(mPosition.x - kPad.x, mPosition.y - kPad.y);
    if (across > kPadSeenAcrossCm || mPosition.z < plan::kLowestHeightCm || mPosition.z > kPadSeenHighCm)
        return std::nullopt;
    return kPadId;
}

QString DroneModel::padFields() const
{
    // What drones of each version send: 1.3 no pad fields; 2.0 none while
    // detection is off, -1 and 0, 0, 0 while no pad is seen; 3.0 -2 and
    // -200 while detection is off, -1 and -100 while no pad is seen.
    const bool v3 = mOptions.sdk == plan::Sdk::V3_0;
    if (mOptions.sdk == plan::Sdk::V1_3 || (!mPadDetection && !v3))
        return {};
    if (!mPadDetection)
        return QStringLiteral("mid:-2;x:-200;y:-200;z:-200;mpry:0,0,0;");
    // The drone's offset is turned into the pad's axes; with a heading of 0 the reported x and y
    // are dx and dy rounded.
    if (const std::optional<int> pad = padSeen()) {
        // Over the pad: the position in its frame, the yaw against its x axis.
        const double h = radians(-kPad.heading);
        const double dx = mPosition.x - kPad.x, dy = mPosition.y - kPad.y;
        return QStringLiteral("mid:%1;x:%2;y:%3;z:%4;mpry:0,0,%5;")
            .arg(*pad)
            .arg(qRound(dx * std::cos(h) + dy * std::sin(h)))
            .arg(qRound(-dx * std::sin(h) + dy * std::cos(h)))
            .arg(qRound(mPosition.z))
            .arg(qRound(wrapYaw(mYaw - kPad.heading)));
    }
    return v3 ? QStringLiteral("mid:-1;x:-100;y:-100;z:-100;mpry:0,0,0;")
              : QStringLiteral("mid:-1;x:0;y:0;z:0;mpry:0,0,0;");
}

// Velocity is reported in tens of cm/s (250 cm/s gives 25); the tof field here is the height plus
// 10 in cm, unlike "tof?", which gives mm.
QByteArray DroneModel::telemetry() const
{
    const Point v = velocity();
    const int height = qRound(mPosition.z);
    QString text = padFields();
    text += QString::asprintf(
        "pitch:0;roll:0;yaw:%d;vgx:%d;vgy:%d;vgz:%d;templ:%d;temph:%d;tof:%d;h:%d;bat:%d;"
        "baro:%.2f;time:%lld;agx:-4.00;agy:-14.00;agz:-1000.00;\r\n",
        qRound(wrapYaw(mYaw)), qRound(v.x / 10), qRound(v.y / 10), qRound(v.z / 10),
        temperatureLow(), temperatureLow() + 3, height + 10, height, battery(),
        kGroundBaro + mPosition.z / 100, qint64(mFlightMs / 1000));
    // The fields hold only ASCII, so Latin-1 bytes are the datagram.
    return text.toLatin1();
}

// The first matching label wins, so a take-off or landing is named before the generic "moving".
QString DroneModel::status() const
{
    QString state;
    if (!mCommandMode)
        state = QStringLiteral("waiting for \"command\"");
    else if (mState == State::Landed)
        state = QStringLiteral("landed");
    else if (mMove && mMove->kind == Move::Kind::Takeoff)
        state = QStringLiteral("taking off");
    else if (mMove && mMove->kind == Move::Kind::Land)
        state = QStringLiteral("landing");
    else if (mMove)
        state = QStringLiteral("moving");
    else if (mRc[0] || mRc[1] || mRc[2] || mRc[3])
        state = QStringLiteral("flying (rc)");
    else
        state = QStringLiteral("hovering");
    return QStringLiteral("%1 | x %2 y %3 cm | h %4 cm | yaw %5 | bat %6% | speed %7 cm/s")
        .arg(state)
        .arg(qRound(mPosition.x))
        .arg(qRound(mPosition.y))
        .arg(qRound(mPosition.z))
        .arg(qRound(wrapYaw(mYaw)))
        .arg(battery())
        .arg(mSpeed);
}

} // namespace sim
