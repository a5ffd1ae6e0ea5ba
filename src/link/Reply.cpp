#include "link/Reply.h"

#include <QLatin1String>

namespace reply {

bool isError(const QString &text)
{
    qsizetype end = 0;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    return QStringView(text).left(end).compare(QLatin1String("error"), Qt::CaseInsensitive) == 0
           || text.startsWith(QLatin1String("unknown command"), Qt::CaseInsensitive)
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
