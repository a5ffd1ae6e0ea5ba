#include "plan/DroneRules.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plan {

namespace {

constexpr int kMoveMinCm = 20;
constexpr int kMoveMaxCm = 500;
constexpr int kPointMaxCm = 500;       // go, curve and jump coordinates, either sign
constexpr int kGoSpeedMax = 100;
constexpr int kCurveSpeedMax = 60;
constexpr int kSpeedMin = 10;
constexpr double kArcStepDeg = 5;      // sampling of drawn and flown arcs
constexpr double kRcTurnStepDeg = 5;
constexpr int kMaxStickSamples = 720;  // ten turns' worth
constexpr double kGeometryEpsilon = 1e-9;
constexpr int kPadCount = 8;

ValueRule number(const QString &name, int lo, int hi, const QString &unit)
{
    ValueRule v;
    v.name = name;
    v.lo = lo;
    v.hi = hi;
    v.unit = unit;
    return v;
}

ValueRule choice(const QString &name, const QStringList &choices)
{
    ValueRule v;
    v.kind = ValueRule::Kind::Choice;
    v.name = name;
    v.choices = choices;
    return v;
}

ValueRule pad(const QString &name)
{
    ValueRule v;
    v.kind = ValueRule::Kind::Pad;
    v.name = name;
    return v;
}

ValueRule word(const QString &name)
{
    ValueRule v;
    v.kind = ValueRule::Kind::Word;
    v.name = name;
    return v;
}

QList<ValueRule> point(const QString &suffix = {})
{
    const QString cm = QStringLiteral("cm");
    return {number(u'x' + suffix, -kPointMaxCm, kPointMaxCm, cm),
            number(u'y' + suffix, -kPointMaxCm, kPointMaxCm, cm),
            number(u'z' + suffix, -kPointMaxCm, kPointMaxCm, cm)};
}

QList<CommandForm> buildForms()
{
    const QString cm = QStringLiteral("cm");
    const QString cmPerS = QStringLiteral("cm/s");
    const QString degrees = QStringLiteral("degrees");
    const ValueRule distance = number(QStringLiteral("distance"), kMoveMinCm, kMoveMaxCm, cm);
    const ValueRule angle = number(QStringLiteral("angle"), 1, 360, degrees);
    const ValueRule goSpeed = number(QStringLiteral("speed"), kSpeedMin, kGoSpeedMax, cmPerS);
    const ValueRule curveSpeed = number(QStringLiteral("speed"), kSpeedMin, kCurveSpeedMax, cmPerS);
    const ValueRule stick = number(QStringLiteral("stick value"), -100, 100, QString());

    auto form = [](const char *w, Action action, QList<ValueRule> values = {}) {
        CommandForm f;
        f.word = QString::fromLatin1(w);
        f.action = action;
        f.values = std::move(values);
        return f;
    };
    auto move = [&](const char *w, int ahead, int left, int up) {
        CommandForm f = form(w, Action::Move, {distance});
        f.ahead = ahead;
        f.left = left;
        f.up = up;
        return f;
    };
    auto turn = [&](const char *w, int sign) {
        CommandForm f = form(w, Action::Turn, {angle});
        f.turn = sign;
        return f;
    };

    QList<CommandForm> forms = {
        form("command", Action::CommandMode),
        form("takeoff", Action::Takeoff),
        form("land", Action::Land),
        form("stop", Action::Stop),
        form("emergency", Action::Emergency),
        move("up", 0, 0, 1),
        move("down", 0, 0, -1),
        move("left", 0, 1, 0),
        move("right", 0, -1, 0),
        move("forward", 1, 0, 0),
        move("back", -1, 0, 0),
        turn("cw", 1),
        turn("ccw", -1),
        form("flip", Action::Flip,
             {choice(QStringLiteral("direction"),
                     {QStringLiteral("l"), QStringLiteral("r"), QStringLiteral("f"),
                      QStringLiteral("b")})}),
        form("go", Action::Go, point() + QList<ValueRule>{goSpeed}),
        form("go", Action::Go, point() + QList<ValueRule>{goSpeed, pad(QStringLiteral("mission pad"))}),
        form("curve", Action::Curve, point(QStringLiteral("1")) + point(QStringLiteral("2"))
                                         + QList<ValueRule>{curveSpeed}),
        form("curve", Action::Curve,
             point(QStringLiteral("1")) + point(QStringLiteral("2"))
                 + QList<ValueRule>{curveSpeed, pad(QStringLiteral("mission pad"))}),
        form("jump", Action::Jump,
             point() + QList<ValueRule>{goSpeed, number(QStringLiteral("yaw"), -360, 360, degrees),
                                        pad(QStringLiteral("first mission pad")),
                                        pad(QStringLiteral("second mission pad"))}),
        form("speed", Action::Speed, {number(QStringLiteral("speed"), kSpeedMin, kGoSpeedMax, cmPerS)}),
        form("rc", Action::Rc, {stick, stick, stick, stick}),
        form("streamon", Action::Setting),
        form("streamoff", Action::Setting),
        form("mon", Action::Setting),
        form("moff", Action::Setting),
        form("mdirection", Action::Setting, {number(QStringLiteral("direction"), 0, 2, QString())}),
        form("wifi", Action::Setting, {word(QStringLiteral("network name")), word(QStringLiteral("password"))}),
    };
    for (const char *q : {"speed?", "battery?", "time?", "height?", "temp?", "attitude?", "baro?",
                          "acceleration?", "tof?", "wifi?", "sdk?", "sn?"})
        forms << form(q, Action::Query);
    return forms;
}

// The forms of each word, in table order.
const QHash<QString, QList<const CommandForm *>> &formsByWord()
{
    static const QHash<QString, QList<const CommandForm *>> index = [] {
        QHash<QString, QList<const CommandForm *>> byWord;
        for (const CommandForm &f : commandForms())
            byWord[f.word] << &f;
        return byWord;
    }();
    return index;
}

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

QString rangeText(const ValueRule &v)
{
    QString text = QStringLiteral("%1 to %2").arg(v.lo).arg(v.hi);
    if (!v.unit.isEmpty())
        text += u' ' + v.unit;
    return text;
}

QString usage(const CommandForm &f)
{
    QStringList parts{f.word};
    for (const ValueRule &v : f.values)
        parts << (v.kind == ValueRule::Kind::Pad ? QStringLiteral("m1-m8") : v.name);
    return parts.join(u' ');
}

QString countText(const QList<const CommandForm *> &forms, qsizetype given)
{
    QStringList counts;
    QStringList usages;
    for (const CommandForm *f : forms) {
        counts << QString::number(f->values.size());
        usages << quoted(usage(*f));
    }
    const QString word = forms.first()->word;
    if (forms.size() == 1 && forms.first()->values.isEmpty())
        return QStringLiteral("%1 takes no value").arg(quoted(word));
    const bool one = forms.size() == 1 && forms.first()->values.size() == 1;
    return QStringLiteral("%1 takes %2 %3, not %4: %5")
        .arg(quoted(word), counts.join(QStringLiteral(" or ")),
             one ? QStringLiteral("value") : QStringLiteral("values"))
        .arg(given)
        .arg(usages.join(QStringLiteral(" or ")));
}

// Checks one value against its rule; the sentence when it fails.
QString readValue(const ValueRule &rule, const QString &w, Command *c)
{
    switch (rule.kind) {
    case ValueRule::Kind::Number: {
        bool ok = false;
        const int n = w.toInt(&ok, 10);
        if (!ok)
            return QStringLiteral("the %1 must be a whole number, not %2").arg(rule.name, quoted(w));
        if (n < rule.lo || n > rule.hi)
            return QStringLiteral("the %1 must be %2, not %3").arg(rule.name, rangeText(rule)).arg(n);
        c->numbers << n;
        return {};
    }
    case ValueRule::Kind::Choice:
        if (rule.choices.contains(w))
            return {};
        return QStringLiteral("the %1 must be %2 or %3, not %4")
            .arg(rule.name, rule.choices.mid(0, rule.choices.size() - 1).join(QStringLiteral(", ")),
                 rule.choices.last(), quoted(w));
    case ValueRule::Kind::Pad: {
        bool ok = false;
        const int id = w.startsWith(u'm') ? w.mid(1).toInt(&ok, 10) : 0;
        if (!ok || id < 1 || id > kPadCount || w.size() != 2)
            return QStringLiteral("the %1 must be m1 to m8, not %2").arg(rule.name, quoted(w));
        c->pads << id;
        return {};
    }
    case ValueRule::Kind::Word:
        return {};
    }
    return {};
}

bool tooNear(const int *p)
{
    return std::abs(p[0]) <= kTooNearCm && std::abs(p[1]) <= kTooNearCm && std::abs(p[2]) <= kTooNearCm;
}

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point cross(Point a, Point b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(Point a) { return std::sqrt(dot(a, a)); }

// The circle through the origin and two points.
struct Arc {
    bool exists = false;
    Point centre;
    double radius = 0;
    Point u, v;          // unit vectors in its plane; the origin lies along u
    double sweep = 0;    // radians from the origin through p1 to p2
};

Arc arcThrough(Point p1, Point p2)
{
    Arc arc;
    const Point n = cross(p1, p2);
    const double nn = dot(n, n);
    if (nn < kGeometryEpsilon)
        return arc;   // on one line with the start: no circle
    const Point c = (1.0 / (2 * nn)) * cross(dot(p1, p1) * p2 - dot(p2, p2) * p1, n);
    arc.exists = true;
    arc.centre = c;
    arc.radius = norm(c);
    arc.u = (-1.0 / arc.radius) * c;
    arc.v = cross((1.0 / std::sqrt(nn)) * n, arc.u);
    // The order start, p1, p2 runs counter-clockwise about n.
    const Point d = p2 - c;
    double a = std::atan2(dot(d, arc.v), dot(d, arc.u));
    if (a <= 0)
        a += 2 * std::numbers::pi;
    arc.sweep = a;
    return arc;
}

QString geometryProblem(const Command &c)
{
    const int *v = c.numbers.constData();
    if (c.action == Action::Go) {
        if (tooNear(v))
            return QStringLiteral("x, y and z are all within -%1 to %1 cm: too small a move for it")
                .arg(kTooNearCm);
        return {};
    }
    if (c.action != Action::Curve)
        return {};
    if (tooNear(v) || tooNear(v + 3))
        return QStringLiteral("a point of the curve has x, y and z all within -%1 to %1 cm").arg(kTooNearCm);
    const Arc arc = arcThrough({double(v[0]), double(v[1]), double(v[2])},
                               {double(v[3]), double(v[4]), double(v[5])});
    if (!arc.exists)
        return QStringLiteral("its two points lie on one line with the drone: no arc passes through them");
    if (arc.radius < kArcRadiusMinCm - 1e-6 || arc.radius > kArcRadiusMaxCm + 1e-6)
        return QStringLiteral("the arc's radius is %1 m; it must be %2 to %3 m")
            .arg(arc.radius / 100, 0, 'f', 2)
            .arg(kArcRadiusMinCm / 100)
            .arg(kArcRadiusMaxCm / 100);
    return {};
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Body axes (ahead, left, up) turned into the take-off frame.
Point toWorld(const Pose &from, Point body)
{
    const double h = radians(from.heading);
    return {from.x + body.x * std::cos(h) + body.y * std::sin(h),
            from.y - body.x * std::sin(h) + body.y * std::cos(h), from.z + body.z};
}

// Adds a point of the way as the drone flies it, and notes how low the
// plan asked it to go.
void addWayPoint(Motion *m, Point p)
{
    m->lowestAskedCm = std::min(m->lowestAskedCm, p.z);
    p.z = std::max(kLowestHeightCm, p.z);
    m->way << p;
}

qint64 msFor(double amount, double perSecond)
{
    return qRound64(amount / perSecond * 1000);
}

// A straight way to a body-frame target at a speed. Pad-relative forms take
// the target's height over the pad (the floor) instead of over the drone.
Motion travel(const Pose &from, Point body, double speed, bool overPad)
{
    Motion m;
    m.end = from;
    m.lowestAskedCm = from.z;
    Point target = toWorld(from, body);
    if (overPad)
        target.z = body.z;
    addWayPoint(&m, target);
    const Point start{from.x, from.y, from.z};
    m.lengthCm = norm(m.way.last() - start);
    m.durationMs = msFor(m.lengthCm, speed);
    m.end.x = m.way.last().x;
    m.end.y = m.way.last().y;
    m.end.z = m.way.last().z;
    return m;
}

Motion curve(const Pose &from, const QList<int> &v, bool overPad)
{
    Motion m;
    m.end = from;
    m.lowestAskedCm = from.z;
    Point p1{double(v[0]), double(v[1]), double(v[2])};
    Point p2{double(v[3]), double(v[4]), double(v[5])};
    if (overPad) {
        // Heights over the pad, i.e. the floor: as seen from the drone.
        p1.z -= from.z;
        p2.z -= from.z;
    }
    const Arc arc = arcThrough(p1, p2);
    if (!arc.exists)
        return m;
    const int steps = std::max(2, int(std::ceil(arc.sweep / radians(kArcStepDeg))));
    for (int k = 1; k <= steps; ++k) {
        const double a = arc.sweep * k / steps;
        const Point body = arc.centre + arc.radius * std::cos(a) * arc.u + arc.radius * std::sin(a) * arc.v;
        addWayPoint(&m, k == steps ? toWorld(from, p2) : toWorld(from, body));
    }
    m.lengthCm = arc.radius * arc.sweep;
    m.durationMs = msFor(m.lengthCm, v[6]);
    m.end.x = m.way.last().x;
    m.end.y = m.way.last().y;
    m.end.z = m.way.last().z;
    return m;
}

} // namespace

const QList<CommandForm> &commandForms()
{
    static const QList<CommandForm> forms = buildForms();
    return forms;
}

bool needsFlight(Action action)
{
    switch (action) {
    case Action::Land:
    case Action::Move:
    case Action::Turn:
    case Action::Flip:
    case Action::Go:
    case Action::Curve:
    case Action::Jump:
    case Action::Rc:
        return true;
    default:
        return false;
    }
}

bool takenWhileBusy(Action action)
{
    return action == Action::Stop || action == Action::Emergency || action == Action::Query
           || action == Action::Rc;
}

Command readCommand(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QList<uint> chars = trimmed.toUcs4();
    const bool printable = std::all_of(chars.begin(), chars.end(), [](uint c) { return QChar::isPrint(char32_t(c)); });
    if (trimmed.isEmpty() || !printable) {
        Command c;
        c.fault = Command::Fault::Unreadable;
        c.problem = trimmed.isEmpty() ? QStringLiteral("an empty command")
                                      : QStringLiteral("it holds characters the drone cannot read");
        return c;
    }
    return readWords(trimmed.split(u' ', Qt::SkipEmptyParts));
}

Command readWords(const QStringList &words)
{
    Command c;
    c.words = words;
    const QString first = words.value(0);
    const auto found = formsByWord().constFind(first);
    if (found == formsByWord().cend()) {
        c.fault = Command::Fault::Unknown;
        c.problem = QStringLiteral("unknown command %1").arg(quoted(first));
        const QString lower = first.toLower();
        if (lower != first && formsByWord().contains(lower))
            c.problem += QStringLiteral(" (the drone knows %1: its commands are in lower case)").arg(quoted(lower));
        return c;
    }
    const QList<const CommandForm *> &forms = *found;
    c.action = forms.first()->action;
    const qsizetype given = words.size() - 1;
    for (const CommandForm *f : forms) {
        if (f->values.size() == given)
            c.form = f;
    }
    if (!c.form) {
        c.fault = Command::Fault::Count;
        c.problem = countText(forms, given);
        return c;
    }
    for (qsizetype i = 0; i < given; ++i) {
        const QString problem = readValue(c.form->values[i], words[i + 1], &c);
        if (!problem.isEmpty()) {
            c.fault = Command::Fault::Value;
            c.problem = problem;
            return c;
        }
    }
    c.problem = geometryProblem(c);
    if (!c.problem.isEmpty())
        c.fault = Command::Fault::Geometry;
    return c;
}

Motion motionOf(const Command &c, const Pose &from, int speedCmPerS)
{
    Motion m;
    m.end = from;
    m.lowestAskedCm = from.z;
    if (!c.ok())
        return m;
    const QList<int> &v = c.numbers;
    switch (c.action) {
    case Action::Takeoff:
        m.way = {{from.x, from.y, kTakeoffHeightCm}};
        m.lengthCm = std::abs(kTakeoffHeightCm - from.z);
        m.end.z = kTakeoffHeightCm;
        m.durationMs = kTakeoffMs;
        return m;
    case Action::Land:
    case Action::Emergency:
        m.way = {{from.x, from.y, 0}};
        m.lengthCm = from.z;
        m.end.z = 0;
        m.durationMs = c.action == Action::Land ? kLandMs : 0;
        return m;
    case Action::Flip:
        m.durationMs = kFlipMs;
        return m;
    case Action::Turn:
        m.turnDeg = c.form->turn * v[0];
        m.end.heading += m.turnDeg;
        m.durationMs = msFor(v[0], kTurnDegPerS);
        return m;
    case Action::Move: {
        const CommandForm &f = *c.form;
        const double d = v[0];
        return travel(from, {f.ahead * d, f.left * d, f.up * d}, speedCmPerS, false);
    }
    case Action::Go:
        return travel(from, {double(v[0]), double(v[1]), double(v[2])}, v[3], c.relativeToPad());
    case Action::Jump: {
        m = travel(from, {double(v[0]), double(v[1]), double(v[2])}, v[3], true);
        // It turns to the yaw over the second pad, taken as lying like the first.
        m.turnDeg = v[4];
        m.end.heading += m.turnDeg;
        m.durationMs += msFor(std::abs(v[4]), kTurnDegPerS);
        return m;
    }
    case Action::Curve:
        return curve(from, v, c.relativeToPad());
    default:
        return m;
    }
}

Point pointAlong(const Point &start, const Point *corners, qsizetype count, double fraction)
{
    if (count <= 0)
        return start;
    double total = 0;
    Point a = start;
    for (qsizetype i = 0; i < count; ++i) {
        total += norm(corners[i] - a);
        a = corners[i];
    }
    double left = std::clamp(fraction, 0.0, 1.0) * total;
    a = start;
    for (qsizetype i = 0; i < count; ++i) {
        const Point b = corners[i];
        const double len = norm(b - a);
        if (left <= len && len > 0)
            return a + (left / len) * (b - a);
        left -= len;
        a = b;
    }
    return corners[count - 1];
}

Motion stickMotion(const int sticks[4], const Pose &from, qint64 heldMs)
{
    Motion m;
    m.end = from;
    m.lowestAskedCm = from.z;
    if (heldMs <= 0)
        return m;
    const double seconds = heldMs / 1000.0;
    const double ahead = sticks[1] / 100.0 * kRcCmPerS;
    const double left = -sticks[0] / 100.0 * kRcCmPerS;
    const double climb = sticks[2] / 100.0 * kRcClimbCmPerS;
    const double rate = sticks[3] / 100.0 * kRcTurnDegPerS;   // degrees per second
    const double turn = rate * seconds;
    // Heading h(t) = h0 + rate t; the body velocity turns with it, so the
    // way is an arc: integrate cos and sin of the heading in closed form.
    auto at = [&](double t) {
        const double h0 = radians(from.heading);
        const double h = radians(from.heading + rate * t);
        double c, s;   // integrals of cos h and sin h over 0..t
        if (std::abs(rate) < kGeometryEpsilon) {
            c = std::cos(h0) * t;
            s = std::sin(h0) * t;
        } else {
            const double w = radians(rate);
            c = (std::sin(h) - std::sin(h0)) / w;
            s = (std::cos(h0) - std::cos(h)) / w;
        }
        return Point{from.x + ahead * c + left * s, from.y - ahead * s + left * c, from.z + climb * t};
    };
    // Held for very long, a turning stick goes round and round: sampled
    // no finer than that.
    const double samples = std::ceil(std::abs(turn) / kRcTurnStepDeg);
    const int steps = int(std::clamp(samples, 1.0, double(kMaxStickSamples)));
    Point last{from.x, from.y, from.z};
    for (int k = 1; k <= steps; ++k) {
        // Held down, the sticks keep it at its lowest height: no fault of the plan.
        Point p = at(seconds * k / steps);
        p.z = std::max(kLowestHeightCm, p.z);
        m.way << p;
        m.lengthCm += norm(p - last);
        last = p;
    }
    m.end.x = last.x;
    m.end.y = last.y;
    m.end.z = last.z;
    m.turnDeg = turn;
    m.end.heading += turn;
    m.durationMs = heldMs;
    return m;
}

} // namespace plan
