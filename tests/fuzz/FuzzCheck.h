#pragma once
// What every fuzz target shares: reading the fuzzer's bytes, and stopping
// with a message when a documented promise does not hold.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The input as bytes, without a copy: it lives as long as the call.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// abort() rather than a return value: libFuzzer keeps the input that got
// here and the test fails.
inline void check(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// True when every CR is followed by LF and every LF follows a CR.
inline bool onlyCrLf(const QString &text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k] == u'\r' && (k + 1 == text.size() || text[k + 1] != u'\n'))
            return false;
        if (text[k] == u'\n' && (k == 0 || text[k - 1] != u'\r'))
            return false;
    }
    return true;
}

} // namespace fuzz
