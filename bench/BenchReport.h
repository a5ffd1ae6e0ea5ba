#pragma once
// One machine-readable line for each measured figure, beside the
// benchmarks' own readable output, so that scripts/bench.sh can gather
// every figure with the bound it must meet into one table:
//
//     RESULT<TAB>figure<TAB>value<TAB>unit<TAB>bound<TAB>PASS|FAIL|INFO
//     SKIP<TAB>figure<TAB>why
//
// A benchmark ends with bench::exitCode(): 1 when any figure missed its
// bound or was skipped, so it can be run on its own and still tell.

#include <cstdio>
#include <string>

namespace bench {

inline int gFailures = 0;

// Tabs and line ends would break the line apart: figures and bounds are
// written by us, but keep the format safe anyway.
inline std::string field(std::string text)
{
    for (char &c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

inline std::string number(double value, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Prints one figure, already written as text; ok says whether it meets
// its bound.
inline bool reportText(const std::string &figure, const std::string &value, const std::string &unit,
                       const std::string &bound, bool ok)
{
    if (!ok)
        ++gFailures;
    std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\n", field(figure).c_str(), field(value).c_str(),
                field(unit).c_str(), field(bound).c_str(), ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    return ok;
}

inline bool report(const std::string &figure, double value, int decimals, const std::string &unit,
                   const std::string &bound, bool ok)
{
    return reportText(figure, number(value, decimals), unit, bound, ok);
}

// The text of a bound: "<= 1.50", "< 5.00 ms", ">= 20000 datagrams/s".
inline std::string boundText(const char *relation, double limit, int decimals, const std::string &unit)
{
    return std::string(relation) + ' ' + number(limit, decimals) + (unit.empty() ? "" : ' ' + unit);
}

inline bool atMost(const std::string &figure, double value, int decimals, const std::string &unit,
                   double limit)
{
    return report(figure, value, decimals, unit, boundText("<=", limit, decimals, unit), value <= limit);
}

inline bool below(const std::string &figure, double value, int decimals, const std::string &unit,
                  double limit)
{
    return report(figure, value, decimals, unit, boundText("<", limit, decimals, unit), value < limit);
}

inline bool atLeast(const std::string &figure, double value, int decimals, const std::string &unit,
                    double limit)
{
    return report(figure, value, decimals, unit, boundText(">=", limit, decimals, unit), value >= limit);
}

// A figure shown for comparison only, with no bound of its own.
inline void info(const std::string &figure, double value, int decimals, const std::string &unit)
{
    std::printf("RESULT\t%s\t%s\t%s\t-\tINFO\n", field(figure).c_str(), number(value, decimals).c_str(),
                field(unit).c_str());
    std::fflush(stdout);
}

// A figure that could not be measured here (no X server, say): shown as
// skipped, and a miss like a figure out of bound: scripts/bench.sh sets up
// everything the figures need, so a skip there means a broken set-up.
inline void skip(const std::string &figure, const std::string &why)
{
    ++gFailures;
    std::printf("SKIP\t%s\t%s\n", field(figure).c_str(), field(why).c_str());
    std::fflush(stdout);
}

inline int exitCode()
{
    return gFailures ? 1 : 0;
}

} // namespace bench
