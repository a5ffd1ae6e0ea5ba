#pragma once
// Versions of the six forms that differ throughout, for the recovery
// file's crash tests: a file that holds anything but one version whole
// was cut by the crash.

#include "record/FlightPlan.h"

#include <QString>
#include <QStringList>

#include <array>

namespace versions {

inline std::array<QString, record::flightplan::kForms> forms(int version)
{
    std::array<QString, record::flightplan::kForms> texts;
    for (int f = 0; f < int(texts.size()); ++f) {
        QString &t = texts[f];
        for (int line = 0; line < 200; ++line)
            t += QStringLiteral("v%1 form %2 forward %3\r\n").arg(version).arg(f).arg(20 + line);
        t += QStringLiteral("end v%1").arg(version);
    }
    return texts;
}

inline QStringList list(int version)
{
    const auto texts = forms(version);
    return QStringList(texts.begin(), texts.end());
}

} // namespace versions
