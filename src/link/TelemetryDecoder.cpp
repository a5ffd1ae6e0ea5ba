#include "link/TelemetryDecoder.h"

#include <QStringView>

namespace telemetry {

namespace {

// One piece of a label's text: an optional line break, a fixed lead-in,
// then the value of a key.
struct Piece {
    bool newLine;
    QLatin1String lead;
    QLatin1String key;
};

struct Row {
    int count;
    Piece pieces[3];
};

using L = QLatin1String;

// Labels 1 to 8, in the order in which they are set.
const Row kRows[kLabelCount] = {
    {1, {{false, L(""), L("bat")}}},
    {1, {{false, L(""), L("time")}}},
    {1, {{false, L(""), L("h")}}},
    {2, {{false, L(""), L("templ")}, {false, L(" - "), L("temph")}}},
    {3, {{false, L("pitch: "), L("pitch")},
         {true, L("roll: "), L("roll")},
         {true, L("yaw: "), L("yaw")}}},
    {1, {{false, L(""), L("baro")}}},
    {3, {{false, L("agx: "), L("agx")},
         {true, L("agy: "), L("agy")},
         {true, L("agz: "), L("agz")}}},
    {1, {{false, L(""), L("tof")}}},
};

} // namespace

KeyTable keyTable(const QString &text)
{
    KeyTable table;
    const QStringView all(text);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = all.indexOf(u';', start);
        const QStringView field = all.mid(start, end < 0 ? -1 : end - start);
        const qsizetype colon = field.indexOf(u':');
        if (colon < 0) {
            table.insert(field.toString(), QString());
        } else {
            const qsizetype next = field.indexOf(u':', colon + 1);
            const QStringView value =
                field.mid(colon + 1, next < 0 ? -1 : next - colon - 1);
            table.insert(field.left(colon).toString(), value.toString());
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    return table;
}

QStringList labelTexts(const QByteArray &payload, const QString &lineEnd)
{
    return labelTexts(keyTable(QString::fromUtf8(payload)), lineEnd);
}

QStringList labelTexts(const KeyTable &table, const QString &lineEnd)
{
    QStringList texts;
    texts.reserve(kLabelCount);
    for (const Row &row : kRows) {
        // A row is composed completely before it counts: one missing key
        // leaves its label, and every later one, as it was.
        QString text;
        for (int i = 0; i < row.count; ++i) {
            const Piece &piece = row.pieces[i];
            const auto found = table.constFind(piece.key);
            if (found == table.constEnd())
                return texts;
            if (piece.newLine)
                text += lineEnd;
            text += piece.lead;
            text += *found;
        }
        texts.append(text);
    }
    return texts;
}

} // namespace telemetry
