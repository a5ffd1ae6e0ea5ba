// Replies on the command socket: where each one goes. The first byte
// chooses the status label the last query picked (-2 to 13, so labels
// that do not exist are tried too), the rest is the reply.

#include "FuzzCheck.h"

#include "link/Reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qint64 staId = qint64(data[0] % 16) - 2;
    const QByteArray payload = fuzz::bytes(data + 1, size - 1);
    const QString text = QString::fromUtf8(payload);
    // An error reply is the word "error" (not followed by a letter),
    // "unknown command..." or "out of range", whatever the letter case.
    bool errorWord = text.size() >= 5;
    for (int i = 0; errorWord && i < 5; ++i)
        errorWord = text.at(i).toLower() == QLatin1Char("error"[i]);
    errorWord = errorWord && (text.size() == 5 || !text.at(5).isLetter());
    const bool error = errorWord
                    || text.startsWith(QLatin1String("unknown command"), Qt::CaseInsensitive)
                    || text.compare(QLatin1String("out of range"), Qt::CaseInsensitive) == 0;
    const bool logged = text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0 || error;

    for (const QString &lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        const reply::Route route = reply::route(payload, staId, lineEnd);
        fuzz::check(route.toLog == logged, "ok and error replies are logged, nothing else");
        if (logged) {
            fuzz::check(route.label == -1 && route.text == text, "a log line as it came");
        } else if (staId < 0 || staId >= reply::kLabelCount) {
            fuzz::check(route.label == -1 && route.text.isEmpty(), "no label, no text");
        } else {
            fuzz::check(route.label == staId, "the chosen label");
            // Labels 5 and 7 show one value a line.
            QString expected = text;
            if (staId == 5 || staId == 7)
                expected.replace(u';', lineEnd);
            fuzz::check(route.text == expected, "the answer as it came");
        }
    }
    return 0;
}
