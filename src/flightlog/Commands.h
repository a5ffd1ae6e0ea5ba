#pragma once
// The commands of a flight, kept beside its flight log in a second CSV
// file of the same name ("Flight 2026-12-13 18-45-02 commands.csv"): each
// command the program sent, when it left, the drone's answer and when it
// came, on the flight log's clock (seconds since Connect).
//
//   time_s,command,answer,answer_time_s,drone,note
//   3.120,takeoff,ok,8.904,192.168.10.1,
//   9.002,rc 0 40 0 0,,,192.168.10.1,
//   12.500,forward 50,no answer,,192.168.10.1,
//   12.500,forward 50,ok,18.021,192.168.10.1,late
//
// answer is the drone's text; "no answer" when none came within the
// command's time; empty for stick values, which drones never answer.
// note is "late" for an answer that came after its command was written
// with "no answer" (a row of its own, repeating the command's time and
// text), "unmatched" for an answer that belongs to no command sent (its
// time_s and command empty), and "ended" for a command whose flight ended
// (Disconnect, closing) before its time to answer ran out. The link's own
// datagrams (stick repeats, a landing's copies and the "stop" it sends
// before a landing) are left out. Rows are in the order the commands
// left: a row is written once its answer is known, after the rows before
// it.
//
// Pure logic and files, no widgets; the controller feeds CommandRows from
// the link's signals (DroneLink::commandSent, answerMatched,
// answerOverdue) and CommandLog writes them.

#include "link/AnswerBook.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>

namespace flightlog {

// One row of the file.
struct CommandRow {
    enum class Note { None, Late, Unmatched, Ended };
    qint64 sentMs = -1;        // on the flight's clock; -1 for an unmatched answer
    QString command;
    QString answer;            // kNoAnswer when none came; empty when none is owed
    qint64 answerMs = -1;      // -1 without an answer
    QString drone;
    Note note = Note::None;
};

inline const QString kNoAnswer = QStringLiteral("no answer");

// The header row and one row, CR LF included.
QByteArray commandHeaderRow();
void appendCommandRow(QByteArray &out, const CommandRow &row);

// "Flight 2026-12-13 18-45-02 commands.csv" beside "Flight 2026-12-13
// 18-45-02.csv" (a log's path with or without ".csv").
QString commandsPathFor(const QString &logPath);

// Pairs the link's reports into rows, held in the order the commands left
// until each one's answer is known. Times are on the flight's clock (ms
// since Connect); the link's own times (linkMs) only tell its commands
// apart.
class CommandRows {
public:
    // A command left at atMs (linkMs on the link's clock); owesAnswer:
    // the drone is to answer it.
    void sent(const QString &drone, const QString &command, qint64 linkMs, qint64 atMs, bool owesAnswer);
    // An answer arrived at atMs and was matched as the link matched it.
    void answered(const QString &drone, const QString &text, const answers::Match &match, qint64 atMs);
    // A command's time to answer ran out.
    void overdue(const QString &drone, const answers::Sent &command);
    // The flight ends: every command still waiting is written as having
    // no answer (note "ended").
    void endAll();

    // The rows whose answer is known, in the order sent, up to the first
    // that still waits; they are handed out once.
    QList<CommandRow> takeReady();
    qsizetype waiting() const;

private:
    struct Held {
        CommandRow row;
        qint64 linkMs = -1;
        bool done = false;
        QString tentative;   // an error that may still be followed by "ok"
        qint64 tentativeMs = -1;
    };
    Held *find(const QString &drone, const QString &command, qint64 linkMs);
    void rememberSent(const Held &held);

    QList<Held> mHeld;
    QList<Held> mSentTimes;   // rows handed out lately, for a late answer's time
};

// A commands file read back: the commands in the order sent, each with
// its answer (a late answer joined to its command's row), and the answers
// that belong to no command.
struct CommandRecord {
    double sentS = std::numeric_limits<double>::quiet_NaN();
    QString command;
    QString answer;     // empty when none is owed or none came
    double answerS = std::numeric_limits<double>::quiet_NaN();
    QString drone;
    bool noAnswer = false;   // none came in its time (it may still have come late)
    bool late = false;       // the answer came after its time ran out
    bool unmatched = false;  // an answer to no command (sentS is NaN)
};

// Reads a commands file; false, with the reason, when it cannot be read or
// is no commands file. A last row cut off by a crash is left out.
bool readCommandsFile(const QString &path, QList<CommandRecord> *records, QString *reason);
bool parseCommands(const QByteArray &bytes, QList<CommandRecord> *records, QString *reason);

} // namespace flightlog
