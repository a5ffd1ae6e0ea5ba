#pragma once
// Tells when the drone answers "streamon" with "ok", so that the
// controller can say where the picture can be seen. Every command that
// leaves is followed, and each answer goes to its own command by the
// answer book (answers::Book): an "ok" that belongs to a neighbour of
// "streamon" (a "takeoff" done meanwhile) is not taken for its. Plain
// logic, no widgets.

#include "link/AnswerBook.h"

#include <QString>

class StreamOnWatch {
public:
    // A command left at nowMs (on the monotonic clock).
    void sent(const QString &command, qint64 nowMs);
    // An answer of the drone came at nowMs: true when it is the "ok" to
    // a "streamon", in time or late.
    bool answersStreamOn(const QString &answer, qint64 nowMs);

private:
    answers::Windows mWindows;
    answers::Book mBook;
};
