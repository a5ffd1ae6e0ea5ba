#include "record/FlightPlan.h"

#include "app/Platform.h"

#include <QStringDecoder>

namespace record::flightplan {

namespace {

QString separatorBlock()
{
    return platform::kCrLf + kSeparator + platform::kCrLf;
}

// CR LF, a lone CR and a lone LF all become CR LF.
QString normalizeLineEnds(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar ch = text[k];
        if (ch == u'\r') {
            if (k + 1 < text.size() && text[k + 1] == u'\n')
                ++k;
            out += platform::kCrLf;
        } else if (ch == u'\n') {
            out += platform::kCrLf;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

QByteArray build(const std::array<QString, kForms> &texts)
{
    QString text;
    for (int i = 0; i < kForms; ++i) {
        if (i > 0)
            text += separatorBlock();
        text += texts[i];
    }
    return text.toUtf8();
}

QStringList parse(const QByteArray &bytes)
{
    // A byte-order mark that an editor may have put in front is not text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = normalizeLineEnds(utf8.decode(bytes));
    if (text.isEmpty())
        return {};
    const qsizetype count = text.count(kSeparator) + 1;
    const QStringList sections = text.split(kSeparator + platform::kCrLf);
    QStringList texts;
    for (qsizetype i = 0; i < count && i < kForms; ++i)
        texts << (i < sections.size() ? sections[i] : QString());
    return texts;
}

} // namespace record::flightplan
