#pragma once
// Small text helpers shared by the windows, the recorder and playback.

#include <QString>
#include <QStringList>

namespace text {

// The decimal number at the start of a text, in pieces: blanks in front are
// skipped, then an optional sign, whole digits and, after a ".", fractional
// digits. The whole part saturates at `cap` instead of overflowing.
struct LeadingDecimal {
    bool negative = false;
    bool wholeDigits = false;   // at least one digit before any "."
    qint64 whole = 0;
    QStringView fraction;       // the digits after the ".", if any
};
LeadingDecimal leadingDecimal(QStringView s, qint64 cap);

// The number at the start of a text: an optional sign, decimal digits and
// optional fractional digits, truncated toward zero; 0 when the text does
// not begin with a number. Used for typed ports, typed distances and angles.
// Blanks in front of the number are skipped.
qint64 leadingNumber(const QString &s);

// Word n (counted from 1) of a command split at every single blank;
// consecutive blanks give empty words, a word past the last is empty.
QString word(const QString &command, int n);

// The command without word 1 and the one character that follows it.
QString rest(const QString &command);

// The text with every line end (CR LF, a lone CR, a lone LF and, when
// `separators` is set, Unicode's paragraph and line separators) made
// `lineEnd`.
QString unifyLineEnds(const QString &text, QStringView lineEnd, bool separators = false);

} // namespace text
