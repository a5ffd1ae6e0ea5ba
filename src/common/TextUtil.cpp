#include "common/TextUtil.h"

#include <limits>

namespace text {

LeadingDecimal leadingDecimal(QStringView s, qint64 cap)
{
    LeadingDecimal d;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Blanks in front are forgiven: " 8889" typed into a port field is 8889.
    while (i < n && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        d.negative = s[i] == u'-';
        ++i;
    }
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        const int digit = s[i].unicode() - u'0';
        d.whole = d.whole > (cap - digit) / 10 ? cap : d.whole * 10 + digit;
        d.wholeDigits = true;
    }
    if (i < n && s[i] == u'.') {
        const qsizetype first = ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        d.fraction = s.sliced(first, i - first);
    }
    return d;
}

qint64 leadingNumber(const QString &s)
{
    // Saturate instead of overflowing: a port or distance that long is
    // out of every range anyway and is clamped or rejected by the caller.
    const LeadingDecimal d = leadingDecimal(s, std::numeric_limits<qint64>::max());
    // Fractional digits only ever truncate away; ".5" is 0 like "0.5".
    if (!d.wholeDigits)
        return 0;
    return d.negative ? -d.whole : d.whole;
}

QString word(const QString &command, int n)
{
    const QStringList words = command.split(u' ');
    return n >= 1 && n <= words.size() ? words.at(n - 1) : QString();
}

QString rest(const QString &command)
{
    const qsizetype blank = command.indexOf(u' ');
    return blank < 0 ? QString() : command.mid(blank + 1);
}

QString unifyLineEnds(const QString &text, QStringView lineEnd, bool separators)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar ch = text[k];
        if (ch == u'\r') {
            if (k + 1 < text.size() && text[k + 1] == u'\n')
                ++k;
            out += lineEnd;
        } else if (ch == u'\n'
                   || (separators
                       && (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator))) {
            out += lineEnd;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace text
