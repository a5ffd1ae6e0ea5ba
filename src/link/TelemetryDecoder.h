#pragma once
// Decoding of the drone's telemetry datagrams: "key:value" fields joined
// by ";", of which eight quantities are shown in status labels 1 to 8.
//
// Pure text work, no widgets: the receiver in Telemetry.cpp puts the
// result into the labels.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace telemetry {

// Status labels 1 to 8 show telemetry; label 0 and 9 to 11 never do.
inline constexpr int kFirstLabel = 1;
inline constexpr int kLabelCount = 8;

using KeyTable = QHash<QString, QString>;

// The fields of one datagram's text. A field's key runs up to its first
// ":", its value from there to the next ":" or the field's end (empty
// when the field has no ":"). A later field with the same key wins. The
// text after the last ";" is one more field, like any other.
KeyTable keyTable(const QString &text);

// The texts of labels 1 to 8, in label order, as far as the datagram
// holds the keys they need: the list ends before the first label whose
// text would need a missing key. Values are inserted verbatim; lineEnd
// separates the lines of the attitude and acceleration labels. The
// payload is read as UTF-8; malformed sequences become U+FFFD.
QStringList labelTexts(const QByteArray &payload, const QString &lineEnd);
// The same from a datagram's fields.
QStringList labelTexts(const KeyTable &table, const QString &lineEnd);

} // namespace telemetry
