#include "app/TextUtil.h"

#include <limits>

namespace text {

qint64 leadingNumber(const QString &s)
{
    int i = 0;
    const int n = int(s.size());
    // Blanks in front are forgiven: " 8889" typed into a port field is 8889.
    while (i < n && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    // Saturate instead of overflowing: a port or distance that long is
    // out of every range anyway and is clamped or rejected by the caller.
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    bool any = false;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') {
        const int digit = s[i].unicode() - u'0';
        value = value > (top - digit) / 10 ? top : value * 10 + digit;
        any = true;
        ++i;
    }
    // Fractional digits only ever truncate away; ".5" is 0 like "0.5".
    if (!any)
        return 0;
    return negative ? -value : value;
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
