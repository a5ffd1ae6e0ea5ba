/*
 * Builds, once for each SDK version, the table of command forms (a word, its action, and one rule
 * per value) and reads typed commands against it. readCommand refuses empty or unprintable text;
 * readWords looks up the word (two words after "EXT"), lets formFor pick a form by value count and
 * by its choices, checks each value with readValue, and ends with geometryProblem. motionOf then
 * turns a readable Command and a starting Pose into a Motion: way points in the take-off frame,
 * length, duration, turn and end pose. stickMotion does the same for held rc sticks, and
 * pointAlong finds a position part-way along a way. formsByWord stores pointers into commandForms'
 * static lists, so those lists must never change once built.
 */
#include "plan/DroneRules.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace plan {

namespace {

// Move distances in cm; kMoveMinCm is also the lower bound of every go and curve coordinate for
// SDK 1.3 (pointLo in buildForms).
constexpr int kMoveMinCm = 20;
constexpr int kMoveMaxCm = 500;
constexpr int kPointMaxCm = 500;       // go, curve and jump coordinates, either sign (2.0 on)
constexpr int kGoSpeedMax = 100;
constexpr int kCurveSpeedMax = 60;
// Lowest speed of go, curve and speed; msFor also times any lower speed as this one.
constexpr int kSpeedMin = 10;
constexpr int kOldTurnMaxDeg = 3600;   // 1.3
constexpr int kTurnMaxDeg = 360;       // 2.0 on
// Bounds of the two ports that "port" sets.
constexpr int kPortMin = 1025;
constexpr int kPortMax = 65535;
// Upper bound of LED colour channels and matrix brightness.
constexpr int kByteMax = 255;
constexpr int kMatrixCells = 64;       // the controller's 8 x 8 LED matrix
constexpr int kScrollTextMax = 70;
constexpr double kArcStepDeg = 5;      // sampling of drawn and flown arcs
// stickMotion takes one sample per this many degrees of turn.
constexpr double kRcTurnStepDeg = 5;
constexpr int kMaxStickSamples = 720;  // ten turns' worth
// Threshold for values treated as zero: the squared length of a cross product in arcThrough, a
// turn rate in stickMotion, a leg length in motionOf's jump.
constexpr double kGeometryEpsilon = 1e-9;

// ---- building the tables -----------------------------------------------------

ValueRule number(const QString &name, int lo, int hi, const QString &unit = {})
{
    // lo and hi are inclusive, as readValue refuses only n < lo or n > hi: number("distance", 20,
    // 500, "cm") accepts 20 and 500 and refuses 19 and 501.
    ValueRule v;
    v.name = name;
    v.lo = lo;
    v.hi = hi;
    v.unit = unit;
    return v;
}

// A whole number whose range no guide gives, or the sources disagree on.
ValueRule anyNumber(const QString &name, const QString &unit = {})
{
    // lo and hi stay 0 and are never checked, because readValue tests the range only when
    // rangeKnown is set.
    ValueRule v = number(name, 0, 0, unit);
    v.rangeKnown = false;
    return v;
}

// A number with a fraction allowed, in tenths.
ValueRule decimal(const QString &name, int loTenths, int hiTenths, const QString &unit)
{
    // Bounds are in tenths: decimal("frequency", 1, 25, "Hz") accepts 0.1 to 2.5; readValue
    // compares ten times the value against them.
    ValueRule v = number(name, loTenths, hiTenths, unit);
    v.kind = ValueRule::Kind::Decimal;
    return v;
}

// The value must equal one of the choices exactly; formFor also uses these choices to tell apart
// forms of one word with the same count.
ValueRule choice(const QString &name, const QStringList &choices)
{
    ValueRule v;
    v.kind = ValueRule::Kind::Choice;
    v.name = name;
    v.choices = choices;
    return v;
}

// With nearPads, m-1 and m-2 are accepted besides m1 up to m<kPadCount>.
ValueRule pad(const QString &name, bool nearPads)
{
    ValueRule v;
    v.kind = ValueRule::Kind::Pad;
    v.name = name;
    v.nearPads = nearPads;
    return v;
}

// Any single word passes; readValue stores nothing for it.
ValueRule word(const QString &name)
{
    ValueRule v;
    v.kind = ValueRule::Kind::Word;
    v.name = name;
    return v;
}

// hi holds the greatest length (64 cells) and choices the letters allowed; readValue checks every
// character of the value against them.
ValueRule matrixPattern()
{
    ValueRule v;
    v.kind = ValueRule::Kind::Pattern;
    v.name = QStringLiteral("pattern");
    v.hi = kMatrixCells;
    v.choices = {QStringLiteral("r"), QStringLiteral("b"), QStringLiteral("p"), QStringLiteral("0")};
    return v;
}

// hi is the greatest number of characters of all remaining words joined by single spaces; a form
// ending in this rule takes any count of words from its own count up.
ValueRule rest(const QString &name, int maxChars)
{
    ValueRule v;
    v.kind = ValueRule::Kind::Rest;
    v.name = name;
    v.hi = maxChars;
    return v;
}

// x, y and z of a point, each within its range.
QList<ValueRule> point(const QString &suffix, int lo, int hi, int zLo, int zHi)
{
    // suffix names the coordinates (x1, y1, z1); z has its own range so pad forms can start it at
    // 0.
    const QString cm = QStringLiteral("cm");
    return {number(u'x' + suffix, lo, hi, cm), number(u'y' + suffix, lo, hi, cm),
            number(u'z' + suffix, zLo, zHi, cm)};
}

// Fields not passed here (ahead, left, up, turn, source) keep their defaults unless a lambda in
// buildForms sets them.
CommandForm form(const char *w, Action action, QList<ValueRule> values = {})
{
    CommandForm f;
    f.word = QString::fromLatin1(w);
    f.action = action;
    f.values = std::move(values);
    return f;
}

// The forms of one version, from the three guides' command tables. Where
// the table writes "range unknown" (anyNumber) the guides give none, or
// their sources disagree: only a whole number is asked for.
QList<CommandForm> buildForms(Sdk sdk)
{
    // since20 holds for 2.0 and 3.0, since30 for 3.0 alone.
    const bool since20 = sdk != Sdk::V1_3;
    const bool since30 = sdk == Sdk::V3_0;
    const QString cm = QStringLiteral("cm");
    const QString cmPerS = QStringLiteral("cm/s");
    const QString degrees = QStringLiteral("degrees");
    const QString hertz = QStringLiteral("Hz");
    const ValueRule distance = number(QStringLiteral("distance"), kMoveMinCm, kMoveMaxCm, cm);
    // The turn angle runs to 360 degrees from 2.0 on, to 3600 for 1.3.
    const ValueRule angle = number(QStringLiteral("angle"), 1, since20 ? kTurnMaxDeg : kOldTurnMaxDeg, degrees);
    const ValueRule goSpeed = number(QStringLiteral("speed"), kSpeedMin, kGoSpeedMax, cmPerS);
    const ValueRule curveSpeed = number(QStringLiteral("speed"), kSpeedMin, kCurveSpeedMax, cmPerS);
    const ValueRule stick = number(QStringLiteral("stick value"), -100, 100);
    // 1.3 takes go and curve points ahead, to the left and up only; from
    // 2.0 either sign, under the rule that not all three lie within ±20.
    const int pointLo = since20 ? -kPointMaxCm : kMoveMinCm;
    // For 1.3 pointLo is 20, so each go coordinate runs 20 to 500; from 2.0 it runs -500 to 500,
    // and the too-near rule is left to geometryProblem.
    const QList<ValueRule> goPoint = point({}, pointLo, kPointMaxCm, pointLo, kPointMaxCm);
    const QList<ValueRule> curvePoints = point(QStringLiteral("1"), pointLo, kPointMaxCm, pointLo, kPointMaxCm)
                                         + point(QStringLiteral("2"), pointLo, kPointMaxCm, pointLo, kPointMaxCm);
    // Over a pad, 3.0 keeps z (the height over the pad) from 0 to 500.
    const int padZLo = since30 ? 0 : -kPointMaxCm;
    // m-1 and m-2 are accepted only for 3.0.
    const ValueRule padId = pad(QStringLiteral("mission pad"), since30);

    // ahead, left and up are unit signs that motionOf multiplies by the distance: "right 50" gives
    // left -1 and so the body offset (0, -50, 0).
    auto move = [&](const char *w, int ahead, int left, int up) {
        CommandForm f = form(w, Action::Move, {distance});
        f.ahead = ahead;
        f.left = left;
        f.up = up;
        return f;
    };
    // motionOf turns by sign times angle: "ccw 90" changes the heading by -90 degrees.
    auto turn = [&](const char *w, int sign) {
        CommandForm f = form(w, Action::Turn, {angle});
        f.turn = sign;
        return f;
    };
    // Marks a form as found by users, not taken from a guide.
    auto users = [](CommandForm f) {
        f.source = CommandForm::Source::Users;
        return f;
    };

    // Order matters: formsByWord keeps it, the first form of a word gives Command.action, and
    // formFor prefers earlier forms when several fit.
    QList<CommandForm> forms = {
        form("command", Action::CommandMode),
        form("takeoff", Action::Takeoff),
        form("land", Action::Land),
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
                     {QStringLiteral("l"), QStringLiteral("r"), QStringLiteral("f"), QStringLiteral("b")})}),
        form("go", Action::Go, goPoint + QList<ValueRule>{goSpeed}),
        form("curve", Action::Curve, curvePoints + QList<ValueRule>{curveSpeed}),
        form("speed", Action::Speed, {number(QStringLiteral("speed"), kSpeedMin, kGoSpeedMax, cmPerS)}),
        form("rc", Action::Rc, {stick, stick, stick, stick}),
        form("streamon", Action::Setting),
        form("streamoff", Action::Setting),
        form("wifi", Action::Setting, {word(QStringLiteral("network name")), word(QStringLiteral("password"))}),
    };
    // height? to tof? are in the 1.3 guide only, yet later drones answer
    // them too (libraries ask them of every model).
    for (const char *q : {"speed?", "battery?", "time?", "wifi?", "height?", "temp?", "attitude?", "baro?",
                          "acceleration?", "tof?"})
        forms << form(q, Action::Query);

    // The pad forms of go and curve are second forms of the same words with one more value, so
    // fitsCount tells them apart: "go" takes 4 values, or 5 with a pad.
    if (since20) {
        forms << form("stop", Action::Stop) << form("mon", Action::Setting) << form("moff", Action::Setting)
              << form("mdirection", Action::Setting, {number(QStringLiteral("direction"), 0, 2)})
              << form("ap", Action::Setting, {word(QStringLiteral("network name")), word(QStringLiteral("password"))})
              << form("go", Action::Go,
                      point({}, -kPointMaxCm, kPointMaxCm, padZLo, kPointMaxCm) + QList<ValueRule>{goSpeed, padId})
              << form("curve", Action::Curve,
                      point(QStringLiteral("1"), -kPointMaxCm, kPointMaxCm, padZLo, kPointMaxCm)
                          + point(QStringLiteral("2"), -kPointMaxCm, kPointMaxCm, padZLo, kPointMaxCm)
                          + QList<ValueRule>{curveSpeed, padId});
        // 2.0 gives no range for the yaw; the 3.0 ranges are unverified
        // (one library's docstring alone gives z 0-500, speed 10-60, yaw
        // -360 to 360).
        const QList<ValueRule> jumpNumbers =
            since30 ? QList<ValueRule>{anyNumber(QStringLiteral("x"), cm), anyNumber(QStringLiteral("y"), cm),
                                       anyNumber(QStringLiteral("z"), cm), anyNumber(QStringLiteral("speed"), cmPerS),
                                       anyNumber(QStringLiteral("yaw"), degrees)}
                    : goPoint + QList<ValueRule>{goSpeed, anyNumber(QStringLiteral("yaw"), degrees)};
        // A jump carries two pads after its numbers; readValue adds numbers and pads to separate
        // lists, so the yaw is numbers[4] whichever branch built it.
        forms << form("jump", Action::Jump,
                      jumpNumbers + QList<ValueRule>{pad(QStringLiteral("first mission pad"), since30),
                                                     pad(QStringLiteral("second mission pad"), since30)});
        // Queries that exist from 2.0 on.
        forms << form("sdk?", Action::Query) << form("sn?", Action::Query);
    }

    if (since30) {
        const ValueRule red = number(QStringLiteral("red"), 0, kByteMax);
        const ValueRule green = number(QStringLiteral("green"), 0, kByteMax);
        const ValueRule blue = number(QStringLiteral("blue"), 0, kByteMax);
        const QStringList directions = {QStringLiteral("l"), QStringLiteral("r"), QStringLiteral("u"),
                                        QStringLiteral("d")};
        const QStringList colours = {QStringLiteral("r"), QStringLiteral("b"), QStringLiteral("p")};
        // 0.1 to 2.5 Hz, shared by every scrolling form.
        const ValueRule scrollRate = decimal(QStringLiteral("frequency"), 1, 25, hertz);
        forms << form("motoron", Action::Setting) << form("motoroff", Action::Setting)
              << form("throwfly", Action::Takeoff) << form("reboot", Action::Setting)
              << form("port", Action::Setting,
                      {number(QStringLiteral("state port"), kPortMin, kPortMax),
                       number(QStringLiteral("video port"), kPortMin, kPortMax)})
              << form("setfps", Action::Setting,
                      {choice(QStringLiteral("frame rate"),
                              {QStringLiteral("high"), QStringLiteral("middle"), QStringLiteral("low")})})
              << form("setbitrate", Action::Setting, {number(QStringLiteral("bit rate"), 0, 5, QStringLiteral("Mbps"))})
              << form("setresolution", Action::Setting,
                      {choice(QStringLiteral("resolution"), {QStringLiteral("high"), QStringLiteral("low")})})
              // No guide gives the channels.
              << form("wifisetchannel", Action::Setting, {anyNumber(QStringLiteral("channel"))})
              << form("multiwifi", Action::Setting,
                      {word(QStringLiteral("network name")), word(QStringLiteral("password"))});
        // In the EXT forms that follow, "EXT led" forms differ by count (3, 5 or 8 values), while
        // "EXT mled" forms often share a count and are told apart by their mode and colour
        // choices: "EXT mled l g 1 pattern" fits the text form by count, but g is not among its
        // colours, so formFor takes the next form.
        for (const char *q : {"hardware?", "wifiversion?", "ap?", "ssid?"})
            forms << form(q, Action::Query);
        // The open-source controller's commands, sent after "EXT".
        forms << form("EXT led", Action::Setting, {red, green, blue})
              << form("EXT led", Action::Setting,
                      {choice(QStringLiteral("mode"), {QStringLiteral("br")}), scrollRate, red, green, blue})
              << form("EXT led", Action::Setting,
                      {choice(QStringLiteral("mode"), {QStringLiteral("bl")}), decimal(QStringLiteral("frequency"), 1, 100, hertz),
                       red, green, blue, red, green, blue})
              << form("EXT mled", Action::Setting, {choice(QStringLiteral("mode"), {QStringLiteral("g")}), matrixPattern()})
              << form("EXT mled", Action::Setting,
                      {choice(QStringLiteral("mode"), directions), choice(QStringLiteral("colour"), colours), scrollRate,
                       rest(QStringLiteral("text"), kScrollTextMax)})
              << form("EXT mled", Action::Setting,
                      {choice(QStringLiteral("mode"), directions), choice(QStringLiteral("colour"), {QStringLiteral("g")}),
                       scrollRate, matrixPattern()})
              // One character, or "heart".
              << form("EXT mled", Action::Setting,
                      {choice(QStringLiteral("mode"), {QStringLiteral("s")}), choice(QStringLiteral("colour"), colours),
                       word(QStringLiteral("character"))})
              << form("EXT mled", Action::Setting, {choice(QStringLiteral("mode"), {QStringLiteral("sg")}), matrixPattern()})
              << form("EXT mled", Action::Setting, {choice(QStringLiteral("mode"), {QStringLiteral("sc")})})
              << form("EXT mled", Action::Setting,
                      {choice(QStringLiteral("mode"), {QStringLiteral("sl")}), number(QStringLiteral("brightness"), 0, kByteMax)})
              << form("EXT tof?", Action::Query) << form("EXT version?", Action::Query);
    }

    // Found by users on drones of several versions; in no guide.
    forms << users(form("downvision", Action::Setting, {number(QStringLiteral("camera"), 0, 1)}))
          << users(form("keepalive", Action::Setting)) << users(form("mid?", Action::Query))
          << users(form("active?", Action::Query));
    // Users' forms come last, so a guide's form of the same word is preferred.
    return forms;
}

// The three-element arrays are indexed by the enumerator's value, so the versions must map to 0, 1
// and 2.
int sdkIndex(Sdk sdk)
{
    return int(sdk);
}

// The forms of each word, in table order, for each version.
const QHash<QString, QList<const CommandForm *>> &formsByWord(Sdk sdk)
{
    // Built once, on first use, from commandForms' static lists; the pointers stay valid because
    // those lists are never changed.
    static const std::array<QHash<QString, QList<const CommandForm *>>, 3> index = [] {
        std::array<QHash<QString, QList<const CommandForm *>>, 3> byVersion;
        // Every version in kSdks gets its own word index.
        for (Sdk v : kSdks) {
            for (const CommandForm &f : commandForms(v))
                byVersion[sdkIndex(v)][f.word] << &f;
        }
        return byVersion;
    }();
    return index[sdkIndex(sdk)];
}

// ---- reading -------------------------------------------------------------------

QString quoted(const QString &s)
{
    return u'"' + s + u'"';
}

QString rangeText(const ValueRule &v)
{
    // Decimal rules show tenths as units: 1 to 25 gives "0.1 to 2.5 Hz"; a whole-number rule 20 to
    // 500 gives "20 to 500 cm".
    const bool tenths = v.kind == ValueRule::Kind::Decimal;
    QString text = tenths ? QStringLiteral("%1 to %2").arg(v.lo / 10.0).arg(v.hi / 10.0)
                          : QStringLiteral("%1 to %2").arg(v.lo).arg(v.hi);
    if (!v.unit.isEmpty())
        text += u' ' + v.unit;
    return text;
}

QString padText(const ValueRule &v)
{
    // Text used in pad fault sentences; usage builds its own shorter spelling.
    return v.nearPads ? QStringLiteral("m1 to m8, m-1 or m-2") : QStringLiteral("m1 to m8");
}

// The shape of a form as help text: flip gives "flip l|r|f|b", the scrolling text form "EXT mled
// l|r|u|d r|b|p frequency text...".
QString usage(const CommandForm &f)
{
    QStringList parts{f.word};
    for (const ValueRule &v : f.values) {
        switch (v.kind) {
        case ValueRule::Kind::Pad: parts << (v.nearPads ? QStringLiteral("m1-m8|m-1|m-2") : QStringLiteral("m1-m8")); break;
        case ValueRule::Kind::Choice: parts << v.choices.join(u'|'); break;
        case ValueRule::Kind::Rest: parts << v.name + QStringLiteral("..."); break;
        default: parts << v.name; break;
        }
    }
    return parts.join(u' ');
}

bool takesRest(const CommandForm &f)
{
    return !f.values.isEmpty() && f.values.last().kind == ValueRule::Kind::Rest;
}

// A form ending in Rest fits its own count or more, any other form only its exact count: the
// scrolling text form needs at least 4 values.
bool fitsCount(const CommandForm &f, qsizetype given)
{
    return takesRest(f) ? given >= f.values.size() : given == f.values.size();
}

// Lists each distinct count once: "cw 30 40" gives "\"cw\" takes 1 value, not 2: \"cw angle\"",
// and 2.0's go with 3 values gives "takes 4 or 5 values".
QString countText(const QList<const CommandForm *> &forms, qsizetype given)
{
    QStringList counts;
    QStringList usages;
    for (const CommandForm *f : forms) {
        const QString n = QString::number(f->values.size()) + (takesRest(*f) ? QStringLiteral(" or more") : QString());
        if (!counts.contains(n))
            counts << n;
        usages << quoted(usage(*f));
    }
    const QString word = forms.first()->word;
    // A word with a single form and no values gets a shorter sentence.
    if (forms.size() == 1 && forms.first()->values.isEmpty())
        return QStringLiteral("%1 takes no value").arg(quoted(word));
    const bool one = counts == QStringList{QStringLiteral("1")};
    return QStringLiteral("%1 takes %2 %3, not %4: %5")
        .arg(quoted(word), counts.join(QStringLiteral(" or ")),
             one ? QStringLiteral("value") : QStringLiteral("values"))
        .arg(given)
        .arg(usages.join(QStringLiteral(" or ")));
}

// A decimal number as written: an optional sign, digits, and an optional
// fraction ("2", "0.5", ".5", "-1.25"); no exponent, no "inf".
std::optional<double> readDecimal(const QString &w)
{
    // One leading sign is skipped; only ASCII digits and at most one point may follow.
    qsizetype i = (w.startsWith(u'-') || w.startsWith(u'+')) ? 1 : 0;
    qsizetype digits = 0;
    bool point = false;
    for (; i < w.size(); ++i) {
        if (w[i].isDigit() && w[i].unicode() < 128)
            ++digits;
        else if (w[i] == u'.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    return w.toDouble();
}

// One choice stands alone; more are listed with "or" before the last: l, r, f, b gives "l, r, f or
// b".
QString choiceText(const QStringList &choices)
{
    if (choices.size() == 1)
        return choices.first();
    return QStringLiteral("%1 or %2").arg(choices.mid(0, choices.size() - 1).join(QStringLiteral(", ")), choices.last());
}

// Checks one value against its rule; the sentence when it fails. Rest
// takes every word from `at` on.
QString readValue(const ValueRule &rule, const QStringList &words, qsizetype at, Command *c)
{
    // Returns an empty string when the value passes; only Number and Pad values are stored in the
    // Command, in the order they occur.
    const QString &w = words[at];
    switch (rule.kind) {
    case ValueRule::Kind::Number: {
        bool ok = false;
        const int n = w.toInt(&ok, 10);
        if (!ok)
            return QStringLiteral("the %1 must be a whole number, not %2").arg(rule.name, quoted(w));
        // rangeKnown off (anyNumber) accepts any whole number that toInt reads.
        if (rule.rangeKnown && (n < rule.lo || n > rule.hi))
            return QStringLiteral("the %1 must be %2, not %3").arg(rule.name, rangeText(rule)).arg(n);
        // Number values land in c->numbers in form order, so motionOf reads go's speed at index 3,
        // jump's yaw at 4 and curve's speed at 6.
        c->numbers << n;
        return {};
    }
    case ValueRule::Kind::Decimal: {
        const std::optional<double> d = readDecimal(w);
        if (!d)
            return QStringLiteral("the %1 must be a number, not %2").arg(rule.name, quoted(w));
        // The tolerance keeps rounding from refusing bound values, as when "2.5" times 10 comes
        // out a hair above 25.
        if (*d * 10 < rule.lo - 1e-9 || *d * 10 > rule.hi + 1e-9)
            return QStringLiteral("the %1 must be %2, not %3").arg(rule.name, rangeText(rule), w);
        return {};
    }
    case ValueRule::Kind::Choice:
        if (rule.choices.contains(w))
            return {};
        return QStringLiteral("the %1 must be %2, not %3").arg(rule.name, choiceText(rule.choices), quoted(w));
    case ValueRule::Kind::Pad: {
        int id = 0;
        // Only one digit is read after "m", so kPadCount must be at most 9.
        if (w.size() == 2 && w[0] == u'm' && w[1] >= u'1' && w[1] <= QChar(u'0' + kPadCount))
            id = w[1].unicode() - u'0';
        else if (rule.nearPads && w == u"m-1")
            id = kFirstPadSeen;
        else if (rule.nearPads && w == u"m-2")
            id = kNearestPad;
        // id stays 0 only when no case matched.
        if (id == 0)
            return QStringLiteral("the %1 must be %2, not %3").arg(rule.name, padText(rule), quoted(w));
        c->pads << id;
        return {};
    }
    case ValueRule::Kind::Word:
        return {};
    case ValueRule::Kind::Pattern: {
        // Every character must be one of the pattern letters and there may be no more than hi of
        // them.
        const bool letters = std::all_of(w.cbegin(), w.cend(), [&](QChar ch) { return rule.choices.contains(QString(ch)); });
        if (letters && w.size() <= rule.hi)
            return {};
        return QStringLiteral("the %1 must be up to %2 of the letters %3, not %4")
            .arg(rule.name)
            .arg(rule.hi)
            .arg(rule.choices.join(QStringLiteral(", ")), quoted(w));
    }
    case ValueRule::Kind::Rest: {
        // Remaining words are joined by single spaces, so runs of spaces typed between them,
        // dropped by the split, do not count.
        const qsizetype chars = words.mid(at).join(u' ').size();
        if (chars <= rule.hi)
            return {};
        return QStringLiteral("the %1 must be at most %2 characters, not %3").arg(rule.name).arg(rule.hi).arg(chars);
    }
    }
    return {};
}

// The form of a word for that many values: the first whose choices all
// match, else the first with that count (its fault is then told).
const CommandForm *formFor(const QList<const CommandForm *> &forms, const QStringList &values)
{
    // Forms are tried in table order; only Choice values decide a match, the rest are left to
    // readValue.
    const CommandForm *first = nullptr;
    for (const CommandForm *f : forms) {
        if (!fitsCount(*f, values.size()))
            continue;
        if (!first)
            first = f;
        bool matches = true;
        // fitsCount already ensures values holds at least as many entries as f->values.
        for (qsizetype i = 0; i < f->values.size() && matches; ++i) {
            if (f->values[i].kind == ValueRule::Kind::Choice)
                matches = f->values[i].choices.contains(values[i]);
        }
        if (matches)
            return f;
    }
    // Null when no form takes that many values, which readWords reports as a count fault;
    // otherwise the first fitting form, whose faulty choice readValue then names.
    return first;
}

// The choices every form of the word offers at that place (all the modes
// of "EXT mled"), when a value fits none of them.
QStringList choicesAt(const QList<const CommandForm *> &forms, qsizetype i, const QString &name)
{
    // For "EXT mled" with an unknown mode this collects g, l, r, u, d, s, sg, sc and sl from all
    // its forms, each once, in table order.
    QStringList all;
    for (const CommandForm *f : forms) {
        if (i < f->values.size() && f->values[i].kind == ValueRule::Kind::Choice && f->values[i].name == name) {
            for (const QString &c : f->values[i].choices) {
                if (!all.contains(c))
                    all << c;
            }
        }
    }
    return all;
}

bool tooNear(const int *p)
{
    // True only when all three coordinates lie within kTooNearCm either way, bounds included.
    return std::abs(p[0]) <= kTooNearCm && std::abs(p[1]) <= kTooNearCm && std::abs(p[2]) <= kTooNearCm;
}

// Plain vector arithmetic on Point, for the geometry below.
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
    // False when the two points lie on one line with the origin.
    bool exists = false;
    Point centre;
    double radius = 0;
    Point u, v;          // unit vectors in its plane; the origin lies along u
    // Always in (0, 2π], so an arc never has zero length.
    double sweep = 0;    // radians from the origin through p1 to p2
};

// The circumcentre of the origin, p1 and p2: c = ((|p1|² p2 − |p2|² p1) × n) / (2|n|²) with n = p1
// × p2; p1 (100,100,0) and p2 (200,0,0) give n (0,0,−20000) and centre (100,0,0), radius 100.
Arc arcThrough(Point p1, Point p2)
{
    Arc arc;
    const Point n = cross(p1, p2);
    const double nn = dot(n, n);
    // nn is the squared length of p1 × p2, in cm to the fourth power, so only points very nearly
    // on one line with the origin are refused.
    if (nn < kGeometryEpsilon)
        return arc;   // on one line with the start: no circle
    const Point c = (1.0 / (2 * nn)) * cross(dot(p1, p1) * p2 - dot(p2, p2) * p1, n);
    arc.exists = true;
    arc.centre = c;
    arc.radius = norm(c);
    // u points from the centre to the origin: (-1,0,0) in the example above.
    arc.u = (-1.0 / arc.radius) * c;
    // v completes the plane's frame; for the example, with n̂ (0,0,−1), v is (0,1,0).
    arc.v = cross((1.0 / std::sqrt(nn)) * n, arc.u);
    // The order start, p1, p2 runs counter-clockwise about n.
    const Point d = p2 - c;
    // The angle of p2 seen from the centre, measured from the origin's direction: for the example
    // d is (100,0,0) and the sweep is π, a half circle of about 314 cm.
    double a = std::atan2(dot(d, arc.v), dot(d, arc.u));
    if (a <= 0)
        a += 2 * std::numbers::pi;
    arc.sweep = a;
    return arc;
}

// Why the drone flies no arc from where it is through the two points
// (relative to it); empty when it does.
QString arcProblem(const Arc &arc)
{
    if (!arc.exists)
        return QStringLiteral("its two points lie on one line with the drone: no arc passes through them");
    // The bounds take a small tolerance so that a radius equal to them in theory is not refused by
    // rounding.
    if (arc.radius < kArcRadiusMinCm - 1e-6 || arc.radius > kArcRadiusMaxCm + 1e-6)
        return QStringLiteral("the arc's radius is %1 m; it must be %2 to %3 m")
            .arg(arc.radius / 100, 0, 'f', 2)
            .arg(kArcRadiusMinCm / 100)
            .arg(kArcRadiusMaxCm / 100);
    return {};
}

Point pointOf(const QList<int> &v, qsizetype from)
{
    // Three consecutive numbers from index from: 0 for the first point, 3 for a curve's second.
    return {double(v[from]), double(v[from + 1]), double(v[from + 2])};
}

QString geometryProblem(const Command &c, Sdk sdk)
{
    // The first three numbers are always the point's x, y and z in go, jump and curve.
    const int *v = c.numbers.constData();
    switch (c.action) {
    case Action::Go:
    case Action::Jump:
        // 1.3's go starts at 20 on every axis: the rule is not its.
        if ((sdk != Sdk::V1_3 || c.action == Action::Jump) && tooNear(v))
            return QStringLiteral("x, y and z are all within -%1 to %1 cm: too small a move for it").arg(kTooNearCm);
        return {};
    case Action::Curve:
        // Both curve points must be far enough from the drone before the arc is checked.
        if (tooNear(v) || tooNear(v + 3))
            return QStringLiteral("a point of the curve has x, y and z all within -%1 to %1 cm").arg(kTooNearCm);
        // Over a pad the arc runs through the drone's own position, which
        // only the flight knows: motionOf judges it.
        if (c.relativeToPad())
            return {};
        // Without a pad the points are relative to the drone, which is the origin of arcThrough.
        return arcProblem(arcThrough(pointOf(c.numbers, 0), pointOf(c.numbers, 3)));
    default:
        return {};
    }
}

// "Takeoff" gets a hint to use lower case; "mon" typed for a 1.3 drone gives "unknown command
// \"mon\" for a drone of SDK 1.3 (SDK 2.0 and 3.0 have it)".
QString unknownText(const QString &word, Sdk sdk)
{
    QString text = QStringLiteral("unknown command %1").arg(quoted(word));
    const QString lower = word.toLower();
    // The case hint is given only when the lower-case word is known; the version list is then
    // skipped.
    if (lower != word && formsByWord(sdk).contains(lower)) {
        text += QStringLiteral(" (the drone knows %1: its commands are in lower case)").arg(quoted(lower));
        return text;
    }
    QStringList others;
    for (Sdk v : kSdks) {
        if (v != sdk && formsByWord(v).contains(word))
            others << sdkName(v);
    }
    if (!others.isEmpty()) {
        text += QStringLiteral(" for a drone of SDK %1 (SDK %2 %3 it)")
                    .arg(sdkName(sdk), others.join(QStringLiteral(" and ")),
                         others.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"));
    }
    return text;
}

// ---- what a command does --------------------------------------------------

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// A heading difference brought into -180..180.
double shortestTurn(double degrees)
{
    // fmod keeps the sign, so both ends are corrected: 370 gives 10, -190 gives 170, and 540 gives
    // 180, which stays as it is.
    double d = std::fmod(degrees, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

// Body axes (ahead, left, up) turned into the take-off frame.
Point toWorld(const Pose &from, Point body)
{
    // Heading in degrees; at heading 90, one cm ahead maps to (0, -1) in the take-off frame and
    // one cm left to (1, 0).
    const double h = radians(from.heading);
    return {from.x + body.x * std::cos(h) + body.y * std::sin(h),
            from.y - body.x * std::sin(h) + body.y * std::cos(h), from.z + body.z};
}

// A point of a pad's frame in the take-off frame; z is over the floor.
Point padToWorld(const PadFrame &pad, Point p)
{
    // The pad lies on the floor (z 0), so a pad point's z is its height over the floor.
    const Pose origin{pad.x, pad.y, 0, pad.heading};
    return toWorld(origin, p);
}

// Adds a point of the way as the drone flies it, and notes how low the
// plan asked it to go.
void addWayPoint(Motion *m, Point p)
{
    // The lowest height asked for is kept as given, while the way itself never goes below
    // kLowestHeightCm.
    m->lowestAskedCm = std::min(m->lowestAskedCm, p.z);
    p.z = std::max(kLowestHeightCm, p.z);
    m->way << p;
}

// Speeds no guide bounds (a 3.0 "jump") are timed as the slowest allowed.
qint64 msFor(double amount, double perSecond)
{
    // 100 cm at 50 cm/s gives 2000 ms; a speed of 0, or any below kSpeedMin, is timed as
    // kSpeedMin, which also avoids a division by zero.
    return qRound64(amount / std::max(perSecond, double(kSpeedMin)) * 1000);
}

Point positionOf(const Pose &p)
{
    return {p.x, p.y, p.z};
}

// Only the position follows the way; the heading is left to the caller.
void endAtWay(Motion *m)
{
    if (m->way.isEmpty())
        return;
    m->end.x = m->way.last().x;
    m->end.y = m->way.last().y;
    m->end.z = m->way.last().z;
}

// The Motion for doing nothing: no way, zero length and time, ending where it started.
Motion stay(const Pose &from)
{
    Motion m;
    m.end = from;
    m.lowestAskedCm = from.z;
    return m;
}

// A straight way to a point of the take-off frame at a speed.
Motion travelTo(const Pose &from, Point target, double speed)
{
    Motion m = stay(from);
    addWayPoint(&m, target);
    // The length is measured to the point as flown, after addWayPoint has raised it to the lowest
    // height.
    m.lengthCm = norm(m.way.last() - positionOf(from));
    m.durationMs = msFor(m.lengthCm, speed);
    endAtWay(&m);
    return m;
}

// The arc from the drone through two points given relative to it (in the
// take-off frame's axes).
Motion arcFrom(const Pose &from, Point q1, Point q2, int speed)
{
    Motion m = stay(from);
    const Arc arc = arcThrough(q1, q2);
    m.refusal = arcProblem(arc);
    if (!m.refusal.isEmpty())
        return m;
    const Point start = positionOf(from);
    // One step per 5 degrees of sweep, at least 2: a half circle gives 36 steps.
    const int steps = std::max(2, int(std::ceil(arc.sweep / radians(kArcStepDeg))));
    for (int k = 1; k <= steps; ++k) {
        const double a = arc.sweep * k / steps;
        const Point rel = arc.centre + arc.radius * std::cos(a) * arc.u + arc.radius * std::sin(a) * arc.v;
        // The last point is q2 itself, so rounding in the sampled arc cannot move the end.
        addWayPoint(&m, start + (k == steps ? q2 : rel));
    }
    // Arc length is radius times sweep in radians.
    m.lengthCm = arc.radius * arc.sweep;
    m.durationMs = msFor(m.lengthCm, speed);
    endAtWay(&m);
    return m;
}

} // namespace

QString sdkName(Sdk sdk)
{
    switch (sdk) {
    case Sdk::V1_3: return QStringLiteral("1.3");
    case Sdk::V2_0: return QStringLiteral("2.0");
    case Sdk::V3_0: return QStringLiteral("3.0");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

std::optional<Sdk> sdkFromName(QStringView name)
{
    for (Sdk v : kSdks) {
        if (name == sdkName(v))
            return v;
    }
    return std::nullopt;
}

// "unknown command" means the drone predates sdk?, so 1.3; "3" and "30" give 3.0, "2.0" and "20"
// give 2.0, "13" gives 1.3, and anything below 1 or not a number gives nothing.
std::optional<Sdk> sdkFromAnswer(const QString &answer)
{
    const QString text = answer.trimmed();
    if (text.startsWith(QLatin1String("unknown command"), Qt::CaseInsensitive))
        return Sdk::V1_3;
    const std::optional<double> n = readDecimal(text);
    if (!n || *n < 1)
        return std::nullopt;
    const double tens = *n < 10 ? *n * 10 : *n;   // "3", "2.0" and "20" alike
    if (tens >= 30)
        return Sdk::V3_0;
    if (tens >= 20)
        return Sdk::V2_0;
    return Sdk::V1_3;
}

const QList<CommandForm> &commandForms(Sdk sdk)
{
    // All three tables are built together on the first call and live for the rest of the program.
    static const std::array<QList<CommandForm>, 3> forms = {buildForms(Sdk::V1_3), buildForms(Sdk::V2_0),
                                                            buildForms(Sdk::V3_0)};
    return forms[sdkIndex(sdk)];
}

// Actions that need the drone in the air; the others are sent on the ground too.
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

// Actions that may be sent while another command is still running.
bool takenWhileBusy(Action action)
{
    return action == Action::Stop || action == Action::Emergency || action == Action::Query
           || action == Action::Rc;
}

Command readCommand(const QString &text, Sdk sdk)
{
    const QString trimmed = text.trimmed();
    // Whole code points are checked, so a surrogate pair counts as one character; tabs and other
    // control characters inside the text fail isPrint.
    const QList<uint> chars = trimmed.toUcs4();
    const bool printable = std::all_of(chars.begin(), chars.end(), [](uint c) { return QChar::isPrint(char32_t(c)); });
    if (trimmed.isEmpty() || !printable) {
        Command c;
        c.fault = Command::Fault::Unreadable;
        c.problem = trimmed.isEmpty() ? QStringLiteral("an empty command")
                                      : QStringLiteral("it holds characters the drone cannot read");
        return c;
    }
    // Words are split on spaces only; empty parts from repeated spaces are dropped.
    return readWords(trimmed.split(u' ', Qt::SkipEmptyParts), sdk);
}

Command readWords(const QStringList &words, Sdk sdk)
{
    Command c;
    c.words = words;
    // The controller's commands are two words: "EXT" and its own.
    const qsizetype wordCount = words.value(0) == u"EXT" && words.size() > 1 ? 2 : 1;
    const QString key = words.mid(0, wordCount).join(u' ');
    const auto found = formsByWord(sdk).constFind(key);
    if (found == formsByWord(sdk).cend()) {
        c.fault = Command::Fault::Unknown;
        c.problem = unknownText(key, sdk);
        return c;
    }
    const QList<const CommandForm *> &forms = *found;
    // The action is set from the first form even when the count turns out wrong, so callers can
    // still tell what was meant.
    c.action = forms.first()->action;
    const QStringList values = words.mid(wordCount);
    c.form = formFor(forms, values);
    if (!c.form) {
        c.fault = Command::Fault::Count;
        c.problem = countText(forms, values.size());
        return c;
    }
    for (qsizetype i = 0; i < c.form->values.size(); ++i) {
        const ValueRule &rule = c.form->values[i];
        // i indexes both the form's rules and the typed values; a Rest rule, always last, reads
        // every word from i on.
        QString problem = readValue(rule, values, i, &c);
        // When the value fits no form's choice at this place, the sentence lists all of them; when
        // it fits another form's choice, the chosen form's own sentence stands.
        if (!problem.isEmpty() && rule.kind == ValueRule::Kind::Choice) {
            const QStringList all = choicesAt(forms, i, rule.name);
            if (!all.contains(values[i]))
                problem = QStringLiteral("the %1 must be %2, not %3").arg(rule.name, choiceText(all), quoted(values[i]));
        }
        if (!problem.isEmpty()) {
            c.fault = Command::Fault::Value;
            c.problem = problem;
            return c;
        }
    }
    // Geometry is judged only once every value has been read, so numbers is complete.
    c.problem = geometryProblem(c, sdk);
    if (!c.problem.isEmpty())
        c.fault = Command::Fault::Geometry;
    return c;
}

Motion motionOf(const Command &c, const Pose &from, int speedCmPerS, const PadFrame *pad, const PadFrame *secondPad)
{
    // A command with a fault leaves the drone where it is.
    Motion m = stay(from);
    if (!c.ok())
        return m;
    const QList<int> &v = c.numbers;
    // Unknown pads lie under the drone, along its heading.
    const PadFrame under{from.x, from.y, from.heading};
    const PadFrame &first = pad ? *pad : under;
    switch (c.action) {
    case Action::Takeoff:
        // Straight up to the take-off height, in kTakeoffMs whatever the distance; lowestAskedCm
        // stays at the starting height.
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
        // Land takes kLandMs, an emergency stop none: the motors stop at once.
        m.durationMs = c.action == Action::Land ? kLandMs : 0;
        return m;
    case Action::Flip:
        m.durationMs = kFlipMs;
        return m;
    case Action::Turn:
        // The turn is never reduced to the shortest one: "cw 720" turns twice.
        m.turnDeg = c.form->turn * v[0];
        m.end.heading += m.turnDeg;
        m.durationMs = msFor(v[0], kTurnDegPerS);
        return m;
    case Action::Move: {
        const CommandForm &f = *c.form;
        const double d = v[0];
        // The speed is the caller's, the one last set by "speed", not a value of the command.
        return travelTo(from, toWorld(from, {f.ahead * d, f.left * d, f.up * d}), speedCmPerS);
    }
    case Action::Go:
        // Go's own speed, numbers[3], times the flight.
        return travelTo(from, c.relativeToPad() ? padToWorld(first, pointOf(v, 0)) : toWorld(from, pointOf(v, 0)),
                        v[3]);
    case Action::Jump: {
        // The first leg flies to the point over the first pad at the jump's speed.
        const Point over = padToWorld(first, pointOf(v, 0));
        m = travelTo(from, over, v[3]);
        // Over the second pad it centres at the same height and turns to
        // the yaw, against that pad's axes.
        const PadFrame &second = secondPad ? *secondPad : PadFrame{over.x, over.y, first.heading};
        const Point centre{second.x, second.y, over.z};
        // The second leg is left out when the second pad's centre is where the first leg ends.
        if (norm(centre - over) > kGeometryEpsilon) {
            const Point before = m.way.last();
            addWayPoint(&m, centre);
            const double more = norm(m.way.last() - before);
            m.lengthCm += more;
            m.durationMs += msFor(more, v[3]);
        }
        // The yaw counts from the second pad's heading, and the turn is the shorter way: heading
        // 270, pad heading 0 and yaw 90 give -180.
        m.turnDeg = shortestTurn(second.heading + v[4] - from.heading);
        m.end.heading += m.turnDeg;
        m.durationMs += msFor(std::abs(m.turnDeg), kTurnDegPerS);
        endAtWay(&m);
        return m;
    }
    case Action::Curve: {
        const Point start = positionOf(from);
        // Pad points are made relative to the drone, since arcFrom needs the origin at the drone.
        if (c.relativeToPad())
            return arcFrom(from, padToWorld(first, pointOf(v, 0)) - start, padToWorld(first, pointOf(v, 3)) - start, v[6]);
        return arcFrom(from, toWorld(from, pointOf(v, 0)) - start, toWorld(from, pointOf(v, 3)) - start, v[6]);
    }
    default:
        return m;
    }
}

Point pointAlong(const Point &start, const Point *corners, qsizetype count, double fraction)
{
    // With no corners the start is returned.
    if (count <= 0)
        return start;
    double total = 0;
    Point a = start;
    for (qsizetype i = 0; i < count; ++i) {
        total += norm(corners[i] - a);
        a = corners[i];
    }
    // The fraction is clamped to 0..1 and turned into cm along the way: start (0,0,0), corners
    // (100,0,0) and (100,100,0), fraction 0.75 give 150 of 200 cm, so (100,50,0).
    double left = std::clamp(fraction, 0.0, 1.0) * total;
    a = start;
    for (qsizetype i = 0; i < count; ++i) {
        const Point b = corners[i];
        const double len = norm(b - a);
        // Zero-length legs are skipped, which also keeps the division safe.
        if (left <= len && len > 0)
            return a + (left / len) * (b - a);
        left -= len;
        a = b;
    }
    // Reached when rounding leaves a little over the last leg, or when every leg has zero length.
    return corners[count - 1];
}

Motion stickMotion(const int sticks[4], const Pose &from, qint64 heldMs)
{
    Motion m = stay(from);
    // Sticks held for no time, or a negative time, move nothing.
    if (heldMs <= 0)
        return m;
    const double seconds = heldMs / 1000.0;
    // Each stick runs -100 to 100 and scales its full speed; sticks[0] is negated, so a positive
    // value moves towards negative left.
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
        // Without turning, the heading is fixed and the integrals are just cos and sin of it times
        // t.
        if (std::abs(rate) < kGeometryEpsilon) {
            c = std::cos(h0) * t;
            s = std::sin(h0) * t;
        } else {
            // The integrals need the rate in radians per second: from 0 to t, cos h integrates to
            // (sin h − sin h0)/w and sin h to (cos h0 − cos h)/w.
            const double w = radians(rate);
            c = (std::sin(h) - std::sin(h0)) / w;
            s = (std::cos(h0) - std::cos(h)) / w;
        }
        // Same mapping of ahead and left into the take-off frame as toWorld, with the integrals
        // standing in for cos and sin.
        return Point{from.x + ahead * c + left * s, from.y - ahead * s + left * c, from.z + climb * t};
    };
    // Held for very long, a turning stick goes round and round: sampled
    // no finer than that.
    const double samples = std::ceil(std::abs(turn) / kRcTurnStepDeg);
    // A 90-degree turn gives 18 samples; without a turn one sample, the straight end point, is
    // enough.
    const int steps = int(std::clamp(samples, 1.0, double(kMaxStickSamples)));
    Point last = positionOf(from);
    for (int k = 1; k <= steps; ++k) {
        // Held down, the sticks keep it at its lowest height: no fault of the plan.
        Point p = at(seconds * k / steps);
        // Unlike addWayPoint, the clamp leaves lowestAskedCm untouched.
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
    // The duration is the hold time itself, not derived from the distance.
    m.durationMs = heldMs;
    return m;
}

} // namespace plan
