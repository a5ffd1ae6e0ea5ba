#include "link/Reply.h"

#include <QLatin1String>

namespace reply {

Route route(const QByteArray &payload, qint64 staId, const QString &lineEnd)
{
    QString text = QString::fromUtf8(payload);
    if (text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("error"), Qt::CaseInsensitive) == 0)
        return {true, -1, text};
    if (staId < 0 || staId >= kLabelCount)
        return {};
    if (staId == 5 || staId == 7)
        text.replace(u';', lineEnd);
    return {false, int(staId), text};
}

} // namespace reply
