#include "record/FlightPlan.h"

#include "common/Platform.h"
#include "common/TextUtil.h"

#include <QStringDecoder>

namespace record::flightplan {

namespace {

QString separatorBlock()
{
    return platform::kCrLf + kSeparator + platform::kCrLf;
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
    // Stateless: a sequence cut short at the end of the file becomes a
    // replacement character instead of being held back for more bytes
    // that never come.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = text::unifyLineEnds(utf8.decode(bytes), platform::kCrLf);
    if (text.isEmpty())
        return {};
    // Counted as the split makes fields: QString::count() would also count
    // two separators that share their "//" as two.
    const qsizetype count = text.split(kSeparator).size();
    const QStringList sections = text.split(kSeparator + platform::kCrLf);
    QStringList texts;
    for (qsizetype i = 0; i < count && i < kForms; ++i)
        texts << (i < sections.size() ? sections[i] : QString());
    return texts;
}

} // namespace record::flightplan
