#pragma once
// Where a reply on the command socket goes: "ok" and the drone's error
// replies are logged, anything else is a query answer for the status label
// that the last query chose. Pure text work, no widgets.

#include <QByteArray>
#include <QString>

namespace reply {

// Status labels 0 to 11 take query answers.
inline constexpr int kLabelCount = 12;

struct Route {
    bool toLog = false;   // text is a log line
    int label = -1;       // otherwise the status label to set, -1 for none
    QString text;         // the reply as read, empty when it goes nowhere
};

// Whether a reply tells that a command failed: it begins with the word
// "error" (followed by the end or by a character that is not a letter:
// "error Motor stop", "Error. Not valid marker", "ERROR", "error: ..."),
// or with "unknown command", or it is "out of range"; letter case aside.
bool isError(const QString &text);

// The payload is read as UTF-8. "ok" and error replies (isError), in any
// letter case, go to the log. Any other reply goes to label staId when
// that is 0 to 11, with
// every ";" turned into lineEnd for labels 5 and 7 (their answers list
// several values); for any other staId it goes nowhere.
Route route(const QByteArray &payload, qint64 staId, const QString &lineEnd);

} // namespace reply
