#include "DroneModel.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace sim {

namespace {

constexpr double kLowestHeight = 20;    // cm: a flying drone stays above the floor
constexpr double kGroundBaro = 123.45;  // m: the barometric height at the take-off spot
constexpr int kMoveMin = 20;
constexpr int kMoveMax = 500;
constexpr int kGoNear = 20;             // a go/curve point this near in all axes is refused
constexpr qint64 kRcStepMs = 20;        // integration step of stick flight
const QByteArray kOk = QByteArrayLiteral("ok");
const QByteArray kError = QByteArrayLiteral("error");
const QString kSerial = QStringLiteral("FLITSIM0000001");

struct Parsed {
    bool bad = true;
    QString text;
    QStringList words;
};

// A command is printable text of bounded size. Blanks around it are
// forgiven, as tools that type commands by hand append a line end.
Parsed parse(const QByteArray &payload)
{
    Parsed p;
    if (payload.size() > kMaxCommandBytes)
        return p;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(utf8(payload)).trimmed();
    if (utf8.hasError() || text.isEmpty())
        return p;
    for (char32_t c : text.toUcs4()) {
        if (!QChar::isPrint(c))
            return p;
    }
    p.bad = false;
    p.text = text;
    p.words = text.split(u' ', Qt::SkipEmptyParts);
    return p;
}

// A whole number in lo..hi, written plainly (no fraction, no blanks).
std::optional<int> number(const QString &word, int lo, int hi)
{
    bool ok = false;
    const int value = word.toInt(&ok, 10);
    if (!ok || value < lo || value > hi)
        return std::nullopt;
    return value;
}

bool isQuery(const QString &word)
{
    static const QStringList queries = {
        QStringLiteral("speed?"), QStringLiteral("battery?"),     QStringLiteral("time?"),
        QStringLiteral("height?"), QStringLiteral("temp?"),       QStringLiteral("attitude?"),
        QStringLiteral("baro?"),  QStringLiteral("acceleration?"), QStringLiteral("tof?"),
        QStringLiteral("wifi?"),  QStringLiteral("sdk?"),         QStringLiteral("sn?")};
    return queries.contains(word);
}

bool isKnown(const QString &word)
{
    static const QStringList words = {
        QStringLiteral("command"),  QStringLiteral("takeoff"),   QStringLiteral("land"),
        QStringLiteral("emergency"), QStringLiteral("stop"),     QStringLiteral("up"),
        QStringLiteral("down"),     QStringLiteral("left"),      QStringLiteral("right"),
        QStringLiteral("forward"),  QStringLiteral("back"),      QStringLiteral("cw"),
        QStringLiteral("ccw"),      QStringLiteral("flip"),      QStringLiteral("go"),
        QStringLiteral("curve"),    QStringLiteral("speed"),     QStringLiteral("rc"),
        QStringLiteral("streamon"), QStringLiteral("streamoff"), QStringLiteral("wifi"),
        QStringLiteral("mon"),      QStringLiteral("moff"),      QStringLiteral("mdirection")};
    return words.contains(word) || isQuery(word);
}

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

QString shownCommand(const QByteArray &payload)
{
    if (payload.isEmpty())
        return QStringLiteral("(empty)");
    constexpr qsizetype kShownChars = 60;
    QString out;
    bool cut = false;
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
            if (!add(QChar::isPrint(c) && c != U'\\' ? QString::fromUcs4(&c, 1) : escaped(c)))
                break;
        }
    } else {
        // Not text: show it byte by byte.
        for (char b : payload) {
            const uchar u = uchar(b);
            if (!add(u >= 0x20 && u < 0x7f && u != '\\' ? QString(QChar(u)) : escaped(u)))
                break;
        }
    }
    if (cut)
        out += QStringLiteral("... (%1 bytes)").arg(payload.size());
    return out;
}

DroneModel::DroneModel(const ModelOptions &options)
    : mOptions(options)
{
}

QList<Reply> DroneModel::handle(const QByteArray &payload, qint64 nowMs, quint64 tag)
{
    QList<Reply> due = advance(nowMs);
    Reply reply;
    reply.tag = tag;
    reply.command = shownCommand(payload);
    const Parsed parsed = parse(payload);

    if (!mCommandMode) {
        // Until "command" the drone keeps silent, whatever arrives.
        if (!parsed.bad && parsed.words == QStringList{QStringLiteral("command")}) {
            mCommandMode = true;
            mLastCommandMs = mNow;
            reply.answer = kOk;
            reply.shown = QString::fromLatin1(kOk);
        } else {
            reply.shown = QStringLiteral("(not in command mode)");
        }
        due << reply;
        return due;
    }
    if (parsed.bad) {
        reply.answer = kError;
        reply.shown = QString::fromLatin1(kError);
        due << reply;
        return due;
    }

    mLastCommandMs = mNow;
    QString shown;
    bool deferred = false;
    const QByteArray answer = answerTo(parsed.words, parsed.text, tag, &shown, &deferred);
    // A stop or an emergency may have cancelled a move: its line goes first.
    if (!mCancelled.isEmpty()) {
        due << mCancelled;
        mCancelled.clear();
    }
    if (!deferred) {
        if (!answer.isNull())
            reply.answer = answer;
        reply.shown = answer.isNull() ? shown : QString::fromUtf8(answer);
        due << reply;
    }
    // A move that takes no time at all is done at once.
    due << advance(mNow);
    return due;
}

QByteArray DroneModel::answerTo(const QStringList &words, const QString &text, quint64 tag,
                                QString *shown, bool *deferred)
{
    const QString &word = words.first();
    const QStringList args = words.mid(1);
    if (!isKnown(word))
        return QStringLiteral("unknown command: %1").arg(text).toUtf8();

    if (word == u"rc") {
        // Never answered; values out of range are ignored like the rest.
        *shown = QStringLiteral("(no answer)");
        if (args.size() != 4 || mState != State::Flying)
            return {};
        int values[4];
        for (int i = 0; i < 4; ++i) {
            const std::optional<int> v = number(args[i], -100, 100);
            if (!v)
                return {};
            values[i] = *v;
        }
        std::copy(std::begin(values), std::end(values), std::begin(mRc));
        return {};
    }
    if (isQuery(word))
        return args.isEmpty() ? query(word).toUtf8() : kError;

    // While the drone is busy with a move, only stop and emergency get through.
    if (mMove && word != u"stop" && word != u"emergency")
        return kError;

    if (word == u"command" || word == u"mon" || word == u"moff")
        return args.isEmpty() ? kOk : kError;
    if (word == u"streamon" || word == u"streamoff") {
        if (!args.isEmpty())
            return kError;
        mStreaming = word == u"streamon";
        return kOk;
    }
    if (word == u"wifi")
        return args.size() == 2 ? kOk : kError;
    if (word == u"mdirection")
        return args.size() == 1 && number(args[0], 0, 2) ? kOk : kError;
    if (word == u"speed") {
        const std::optional<int> v = args.size() == 1 ? number(args[0], 10, 100) : std::nullopt;
        if (!v)
            return kError;
        mSpeed = *v;
        return kOk;
    }
    if (word == u"emergency") {
        if (!args.isEmpty())
            return kError;
        cancelMove(QStringLiteral("emergency"));
        mState = State::Landed;
        mPosition.z = 0;
        std::fill(std::begin(mRc), std::end(mRc), 0);
        return kOk;
    }
    if (word == u"stop") {
        if (!args.isEmpty())
            return kError;
        // Take-off and landing run to their end.
        if (mMove && mMove->kind != Move::Kind::Travel && mMove->kind != Move::Kind::Flip)
            return kError;
        cancelMove(QStringLiteral("stop"));
        std::fill(std::begin(mRc), std::end(mRc), 0);
        return kOk;
    }
    if (word == u"takeoff") {
        if (!args.isEmpty() || mState != State::Landed || battery() < kTakeoffBattery)
            return kError;
        Move move;
        move.kind = Move::Kind::Takeoff;
        move.endMs = mNow + kTakeoffMs;
        move.path = {{mPosition.x, mPosition.y, kTakeoffHeight}};
        move.tag = tag;
        move.command = text;
        mState = State::Flying;
        mFlightMs = 0;
        startMove(move);
        *deferred = true;
        return {};
    }

    // Everything below needs a flying drone.
    if (mState != State::Flying)
        return kError;

    if (word == u"land") {
        if (!args.isEmpty())
            return kError;
        Move move;
        move.kind = Move::Kind::Land;
        move.endMs = mNow + kLandMs;
        move.path = {{mPosition.x, mPosition.y, 0}};
        move.tag = tag;
        move.command = text;
        startMove(move);
        *deferred = true;
        return {};
    }
    if (word == u"flip") {
        static const QStringList directions = {QStringLiteral("l"), QStringLiteral("r"),
                                               QStringLiteral("f"), QStringLiteral("b")};
        if (args.size() != 1 || !directions.contains(args[0]))
            return kError;
        Move move;
        move.kind = Move::Kind::Flip;
        move.endMs = mNow + kFlipMs;
        move.tag = tag;
        move.command = text;
        startMove(move);
        *deferred = true;
        return {};
    }
    if (word == u"cw" || word == u"ccw") {
        const std::optional<int> v = args.size() == 1 ? number(args[0], 1, 360) : std::nullopt;
        if (!v)
            return kError;
        Move move;
        move.turn = word == u"cw" ? *v : -*v;
        move.endMs = mNow + qRound64(*v / kTurnRate * 1000);
        move.tag = tag;
        move.command = text;
        startMove(move);
        *deferred = true;
        return {};
    }
    if (word == u"go" || word == u"curve") {
        const bool go = word == u"go";
        const qsizetype count = go ? 4 : 7;
        // A mission pad is never seen here, so a move relative to one fails.
        if (args.size() != count)
            return kError;
        int v[7] = {};
        for (qsizetype i = 0; i + 1 < count; ++i) {
            const std::optional<int> n = number(args[i], -kMoveMax, kMoveMax);
            if (!n)
                return kError;
            v[i] = *n;
        }
        const std::optional<int> speed = number(args[count - 1], 10, go ? 100 : 60);
        if (!speed)
            return kError;
        auto tooNear = [](const int *p) {
            return std::abs(p[0]) <= kGoNear && std::abs(p[1]) <= kGoNear
                   && std::abs(p[2]) <= kGoNear;
        };
        if (tooNear(v) || (!go && tooNear(v + 3)))
            return kError;
        QList<Point> path = {{double(v[0]), double(v[1]), double(v[2])}};
        if (!go)
            path.append({double(v[3]), double(v[4]), double(v[5])});
        *deferred = true;
        return startTravel(path, *speed, tag, text);
    }

    // up, down, left, right, forward, back
    const std::optional<int> v = args.size() == 1 ? number(args[0], kMoveMin, kMoveMax)
                                                  : std::nullopt;
    if (!v)
        return kError;
    const double d = *v;
    Point step;
    if (word == u"up")
        step.z = d;
    else if (word == u"down")
        step.z = -d;
    else if (word == u"forward")
        step.x = d;
    else if (word == u"back")
        step.x = -d;
    else if (word == u"left")
        step.y = d;
    else
        step.y = -d;
    *deferred = true;
    return startTravel({step}, mSpeed, tag, text);
}

QByteArray DroneModel::startTravel(const QList<Point> &bodyPath, double speed, quint64 tag,
                                   const QString &command)
{
    // Body axes (ahead, left, up) turned into the take-off frame.
    const double yaw = radians(mYaw);
    const double ax = std::cos(yaw), ay = -std::sin(yaw);   // ahead
    const double lx = std::sin(yaw), ly = std::cos(yaw);    // left
    Move move;
    move.tag = tag;
    move.command = command;
    double length = 0;
    Point last = mPosition;
    for (const Point &b : bodyPath) {
        Point p{mPosition.x + b.x * ax + b.y * lx, mPosition.y + b.x * ay + b.y * ly,
                std::max(kLowestHeight, mPosition.z + b.z)};
        length += std::hypot(p.x - last.x, p.y - last.y, p.z - last.z);
        move.path.append(p);
        last = p;
    }
    move.endMs = mNow + qRound64(length / speed * 1000);
    startMove(move);
    return {};
}

void DroneModel::startMove(Move move)
{
    move.startMs = mNow;
    move.from = mPosition;
    move.yawFrom = mYaw;
    // A move takes over from the sticks.
    std::fill(std::begin(mRc), std::end(mRc), 0);
    mMove = move;
}

void DroneModel::cancelMove(const QString &why)
{
    if (!mMove)
        return;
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

QList<Reply> DroneModel::advance(qint64 nowMs)
{
    QList<Reply> due;
    nowMs = std::max(nowMs, mNow);
    for (;;) {
        const qint64 next = nextEventMs();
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
                             .arg(kIdleLandMs / 1000));
        Move move;
        move.kind = Move::Kind::Land;
        move.endMs = mNow + kLandMs;
        move.path = {{mPosition.x, mPosition.y, 0}};
        move.answers = false;
        startMove(move);
    }
}

qint64 DroneModel::nextEventMs() const
{
    if (mMove)
        return mMove->endMs;
    if (mState != State::Flying)
        return std::numeric_limits<qint64>::max();
    const qint64 idle = mLastCommandMs + kIdleLandMs;
    const qint64 lowAtMotorMs = qint64(mOptions.battery - kLowBattery) * kDrainMsPerPercent;
    const qint64 low = mNow + std::max<qint64>(0, lowAtMotorMs - mMotorMs);
    return std::min(idle, low);
}

void DroneModel::flyTo(qint64 t)
{
    const qint64 dt = t - mNow;
    if (dt <= 0)
        return;
    if (mState == State::Flying) {
        mMotorMs += dt;
        mFlightMs += dt;
    }
    if (mMove) {
        const Point p = positionAt(*mMove, t);
        mPosition = p;
        mYaw = yawAt(*mMove, t);
    } else if (mState == State::Flying && (mRc[0] || mRc[1] || mRc[2] || mRc[3])) {
        // Stick flight: small steps, so a turn while moving bends the path.
        for (qint64 done = 0; done < dt;) {
            const qint64 stepMs = std::min(kRcStepMs, dt - done);
            const double h = stepMs / 1000.0;
            const double turn = mRc[3] / 100.0 * kRcTurnRate * h;
            const double yaw = radians(mYaw + turn / 2);
            const double ahead = mRc[1] / 100.0 * kRcSpeed * h;
            const double left = -mRc[0] / 100.0 * kRcSpeed * h;
            mPosition.x += ahead * std::cos(yaw) + left * std::sin(yaw);
            mPosition.y += -ahead * std::sin(yaw) + left * std::cos(yaw);
            mPosition.z = std::max(kLowestHeight, mPosition.z + mRc[2] / 100.0 * kRcClimb * h);
            mYaw += turn;
            done += stepMs;
        }
    }
    mNow = t;
}

void DroneModel::finishMove(QList<Reply> *due)
{
    const Move move = *mMove;
    mMove.reset();
    if (!move.path.isEmpty())
        mPosition = move.path.last();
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

DroneModel::Point DroneModel::positionAt(const Move &move, qint64 t) const
{
    if (move.path.isEmpty())
        return move.from;
    double total = 0;
    Point a = move.from;
    for (const Point &b : move.path) {
        total += std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
        a = b;
    }
    const qint64 span = move.endMs - move.startMs;
    const double f = span <= 0 ? 1.0 : std::clamp(double(t - move.startMs) / span, 0.0, 1.0);
    double left = f * total;
    a = move.from;
    for (const Point &b : move.path) {
        const double len = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
        if (left <= len && len > 0) {
            const double g = left / len;
            return {a.x + (b.x - a.x) * g, a.y + (b.y - a.y) * g, a.z + (b.z - a.z) * g};
        }
        left -= len;
        a = b;
    }
    return move.path.last();
}

double DroneModel::yawAt(const Move &move, qint64 t) const
{
    const qint64 span = move.endMs - move.startMs;
    const double f = span <= 0 ? 1.0 : std::clamp(double(t - move.startMs) / span, 0.0, 1.0);
    return move.yawFrom + move.turn * f;
}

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
    const double yaw = radians(mYaw);
    const double ahead = mRc[1] / 100.0 * kRcSpeed;
    const double left = -mRc[0] / 100.0 * kRcSpeed;
    const double up = mRc[2] / 100.0 * kRcClimb;
    return {ahead * std::cos(yaw) + left * std::sin(yaw),
            -ahead * std::sin(yaw) + left * std::cos(yaw),
            mPosition.z <= kLowestHeight && up < 0 ? 0 : up};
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

int DroneModel::temperatureLow() const
{
    // The motors warm the board: a degree a minute, up to a limit.
    return 60 + int(std::min<qint64>(mMotorMs / 60000, 25));
}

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
        return mOptions.olderSdk ? QStringLiteral("13") : QStringLiteral("20");
    return kSerial;   // sn?
}

QByteArray DroneModel::telemetry() const
{
    const Point v = velocity();
    const int height = qRound(mPosition.z);
    QString text;
    if (!mOptions.olderSdk)
        text = QStringLiteral("mid:-1;x:0;y:0;z:0;mpry:0,0,0;");
    text += QString::asprintf(
        "pitch:0;roll:0;yaw:%d;vgx:%d;vgy:%d;vgz:%d;templ:%d;temph:%d;tof:%d;h:%d;bat:%d;"
        "baro:%.2f;time:%lld;agx:-4.00;agy:-14.00;agz:-1000.00;\r\n",
        qRound(wrapYaw(mYaw)), qRound(v.x / 10), qRound(v.y / 10), qRound(v.z / 10),
        temperatureLow(), temperatureLow() + 3, height + 10, height, battery(),
        kGroundBaro + mPosition.z / 100, qint64(mFlightMs / 1000));
    return text.toLatin1();
}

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
