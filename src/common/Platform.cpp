#include "common/Platform.h"

namespace platform {

QString lineEnd()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

QString playerFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ffplay.exe");
#else
    return QStringLiteral("ffplay");
#endif
}

} // namespace platform
