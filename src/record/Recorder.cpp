#include "record/Recorder.h"

#include <QElapsedTimer>
#include <QLatin1String>
#include <QList>
#include <QStringView>

#include <array>
#include <utility>

namespace record {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// Opening of every form-1 print line: print S, then the quoted command.
const QString kPrintS = QStringLiteral("?STR$(S);\"");

// The tag that begins every line of forms 2 to 5; forms 0 and 1 have none.
const std::array<QString, kFormCount> kPrefix = {
    QString(), QString(),
    QStringLiteral("?\"SR "), QStringLiteral("?\"QB "),
    QStringLiteral("?\"SR Q"), QStringLiteral("?\"QB Q"),
};

bool sameWord(const QString &c, const char *word)
{
    return c.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The short code that forms 2 to 5 print for a movement word, or an empty
// text when c is not one.
QString movementCode(const QString &c)
{
    static const std::pair<const char *, const char *> kCodes[] = {
        {"left", "L"}, {"right", "R"}, {"forward", "F"}, {"back", "B"},
        {"up", "U"},   {"down", "D"},  {"cw", "TR"},     {"ccw", "TL"},
        {"flip", "FL"},
    };
    for (const auto &[word, code] : kCodes) {
        if (sameWord(c, word))
            return QLatin1String(code);
    }
    return {};
}

QString baseText(int form, const QString &c)
{
    switch (form) {
    case 0: return c;
    case 1: return kPrintS + c;
    default: return kPrefix[form];
    }
}

// Gives every complete line a BASIC line number 10, 20, 30, ...; whatever
// follows the last line end is not a complete line and is dropped.
QString numberLines(const QString &text)
{
    const QList<QStringView> fields = QStringView(text).split(kLineEnd);
    QString numbered;
    numbered.reserve(text.size() + 8 * fields.size());
    for (qsizetype m = 1; m < fields.size(); ++m) {
        numbered += QString::number(10 * m);
        numbered += u' ';
        numbered += fields[m - 1];
        numbered += kLineEnd;
    }
    return numbered;
}

} // namespace

qint64 ticksFromMs(qint64 ms)
{
    constexpr qint64 kTicksPerSecond = 60;
    // Whole seconds and the rest apart: ms * 60 alone would overflow for
    // the largest values.
    return ms / 1000 * kTicksPerSecond + ms % 1000 * kTicksPerSecond / 1000;
}

qint64 systemTicks()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return ticksFromMs(clock.elapsed());
}

Recorder::Recorder(FormStore &forms, TickSource ticks)
    : mForms(forms), mTicks(std::move(ticks))
{
}

void Recorder::CreateIJList(const QString &c, const QString &a)
{
    const qint64 now = mTicks();

    // The pause since the previous hand-off closes the previous line. It is
    // taken for every command, "command" included, so that one restarts
    // the measurement.
    QString wait;
    if (mIsRec) {
        wait = QStringLiteral(":WAIT") + QString::number(now - mRecTick) + kLineEnd;
        mRecTick = now;
    }

    std::array<QString, kFormCount> piece;
    for (int i = 0; i < kFormCount; ++i)
        piece[i] = mForms.isEmpty(i) ? baseText(i, c) : wait + baseText(i, c);

    bool renumber = false;
    const bool disconnect = sameWord(c, "Disconnect");
    const QString code = movementCode(c);

    if (sameWord(c, "command")) {
        for (QString &p : piece)
            p.clear();
    } else if (sameWord(c, "takeoff")) {
        for (int i = 0; i < kFormCount; ++i)
            mForms.setText(i, QString());
        mIsRec = true;
        mRecTick = now;
        piece[0] = QStringLiteral("command:WAIT30") + kLineEnd + c;
        piece[1] = QStringLiteral("S=\"MJ UDP 192.168.10.1 8889 \"") + kLineEnd
                 + kPrintS + QStringLiteral("command\"") + kLineEnd
                 + kPrintS + QStringLiteral("takeoff\"");
        for (int i : {2, 3})
            piece[i] = kPrefix[i] + QStringLiteral("INIT\":WAIT30:") + kLineEnd
                     + kPrefix[i] + QStringLiteral("TO\"");
        piece[4].clear();
        piece[5].clear();
    } else if (!code.isEmpty()) {
        for (int i = 2; i < kFormCount; ++i)
            piece[i] += code;
    } else if (sameWord(c, "curve") || sameWord(c, "go")) {
        // The direct dialects print the word itself, the queue dialects its
        // one-letter queue code, as the closing lines split them too.
        const bool curve = sameWord(c, "curve");
        const QString word = curve ? QStringLiteral("curve") : QStringLiteral("go");
        const QString letter = curve ? QStringLiteral("C") : QStringLiteral("G");
        piece[2] += word;
        piece[3] += word;
        piece[4] += letter;
        piece[5] += letter;
    } else if (sameWord(c, "land") || sameWord(c, "stop") || sameWord(c, "emergency")
               || (disconnect && mIsRec)) {
        // Disconnecting lands the drone, so the programs say "land".
        const QString spoken = disconnect ? QStringLiteral("land") : c;
        piece[0] += kLineEnd;
        piece[1] = wait + kPrintS + spoken + u'"' + kLineEnd;
        for (int i : {2, 3})
            piece[i] = wait + kPrefix[i] + QStringLiteral("LD\"") + kLineEnd;
        for (int i : {4, 5})
            piece[i] = wait + kPrefix[i] + QStringLiteral("RUN\"") + kLineEnd;
        // Numbering is done once, when a recording ends. Numbering again
        // after a landing would put a second number in front of every line
        // and lose an unterminated last line.
        renumber = mIsRec;
        mIsRec = false;
    } else if (disconnect) {
        // Idle: the base texts from above are appended as they are.
    } else if (c.endsWith(u'?')) {
        piece[1] = wait + baseText(1, c);
        piece[2] = wait + QStringLiteral("?\"SR ? ") + c + u'"';
        piece[3] = wait + QStringLiteral("?\"QB ? ") + c + u'"';
        piece[4].clear();
        piece[5].clear();
    } else {
        piece[1] = wait + baseText(1, c);
        for (int i : {2, 3})
            piece[i] = wait + kPrefix[i] + c + u'"';
        piece[4].clear();
        piece[5].clear();
    }

    if (!a.isEmpty()) {
        piece[0] += u' ' + a;
        piece[1] += u' ' + a + u'"';
        const QString upper = u' ' + a.toUpper() + u'"';
        for (int i = 2; i < kFormCount; ++i)
            piece[i] += upper;
    }

    for (int i = 0; i < kFormCount; ++i) {
        if (!piece[i].isEmpty())
            mForms.append(i, piece[i]);
    }

    if (renumber) {
        for (int i = 1; i < kFormCount; ++i)
            mForms.setText(i, numberLines(mForms.text(i)));
    }
}

} // namespace record
