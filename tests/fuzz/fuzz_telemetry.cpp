// Telemetry datagrams of any shape: the key table and the label texts.

#include "FuzzCheck.h"

#include "link/TelemetryDecoder.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    const QString text = QString::fromUtf8(payload);
    const telemetry::KeyTable table = telemetry::keyTable(text);

    // Every field gives at most one key, and the last field always wins
    // for its key.
    fuzz::check(table.size() <= text.count(u';') + 1, "one key per field at most");
    const QString last = text.mid(text.lastIndexOf(u';') + 1);
    const qsizetype colon = last.indexOf(u':');
    const QString key = colon < 0 ? last : last.left(colon);
    const QString value = colon < 0 ? QString() : last.mid(colon + 1).section(u':', 0, 0);
    fuzz::check(table.contains(key) && table.value(key) == value, "the last field wins");

    qsizetype count = -1;
    for (const QString &lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        const QStringList texts = telemetry::labelTexts(payload, lineEnd);
        fuzz::check(texts.size() <= telemetry::kLabelCount, "eight labels at most");
        // The first label shows the battery value as it came.
        fuzz::check(texts.isEmpty() != table.contains(QStringLiteral("bat")),
                    "the list starts when the battery key is there");
        if (!texts.isEmpty())
            fuzz::check(texts[0] == table.value(QStringLiteral("bat")), "values verbatim");
        // The line end only joins lines: it decides nothing.
        fuzz::check(count < 0 || texts.size() == count, "same labels for either line end");
        count = texts.size();
    }
    return 0;
}
