#include "link/Reply.h"

#include <QLatin1String>

namespace reply {

bool isError(const QString &text)
{
    // "error" as a word of its own: drones and their documents write
    // "error Motor stop", "Error. Not valid marker", "ERROR", "error: ...",
    // but "errors" or "erroneous" would be some other answer.
    static constexpr QLatin1String kError("error");
    const bool errorWord = text.startsWith(kError, Qt::CaseInsensitive)
                           && (text.size() == kError.size() || !text.at(kError.size()).isLetter());
    return errorWord || text.startsWith(QLatin1String("unknown command"), Qt::CaseInsensitive)
           || text.compare(QLatin1String("out of range"), Qt::CaseInsensitive) == 0;
}

Route route(const QByteArray &payload, qint64 staId, const QString &lineEnd)
{
    QString text = QString::fromUtf8(payload);
    if (text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0 || isError(text))
        return {true, -1, text};
    if (staId < 0 || staId >= kLabelCount)
        return {};
    if (staId == 5 || staId == 7)
        text.replace(u';', lineEnd);
    return {false, int(staId), text};
}

} // namespace reply
