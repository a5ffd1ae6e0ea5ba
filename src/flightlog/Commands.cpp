// The commands file of a flight: its rows, the pairing of the link's
// reports into them, and reading it back.

#include "flightlog/Commands.h"

#include "flightlog/Csv.h"

#include <QFileInfo>
#include <QHash>

namespace flightlog {

namespace {

// Rows end in CR LF on every platform.
constexpr char kLineEnd[] = "\r\n";
// This order is both the order in which appendCommandRow() writes cells and the index into
// parseCommands()'s at[].
const char *const kColumns[] = {"time_s", "command", "answer", "answer_time_s", "drone", "note"};

// Written unquoted: all four words are fixed and contain no comma. The trailing return covers
// values outside the enum.
QLatin1String noteText(CommandRow::Note note)
{
    switch (note) {
    case CommandRow::Note::None: return QLatin1String("");
    case CommandRow::Note::Late: return QLatin1String("late");
    case CommandRow::Note::Unmatched: return QLatin1String("unmatched");
    case CommandRow::Note::Ended: return QLatin1String("ended");
    }
    return QLatin1String("");
}

} // namespace

// The result is "time_s,command,answer,answer_time_s,drone,note" followed by CR LF.
QByteArray commandHeaderRow()
{
    QByteArray row;
    for (const char *column : kColumns) {
        if (!row.isEmpty())
            row += ',';
        row += column;
    }
    return row + kLineEnd;
}

// A negative time leaves its cell empty. An unmatched answer has no send time, and an ended
// command without a held answer has answerMs -1.
void appendCommandRow(QByteArray &out, const CommandRow &row)
{
    if (row.sentMs >= 0)
        appendSeconds(out, row.sentMs);
    out += ',';
    appendCell(out, row.command);
    out += ',';
    appendCell(out, row.answer);
    out += ',';
    if (row.answerMs >= 0)
        appendSeconds(out, row.answerMs);
    out += ',';
    appendCell(out, row.drone);
    out += ',';
    out += noteText(row.note).latin1();
    out += kLineEnd;
}

// "flight.csv" or "flight.CSV" gives "flight commands.csv". "flight.log" keeps its suffix and
// gives "flight.log commands.csv".
QString commandsPathFor(const QString &logPath)
{
    QString stem = logPath;
    if (stem.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        stem.chop(4);
    return stem + QStringLiteral(" commands.csv");
}

// ---- pairing ---------------------------------------------------------------

void CommandRows::sent(const QString &drone, const QString &command, qint64 linkMs, qint64 atMs, bool owesAnswer)
{
    // Rows are held in sending order. The link time pairs the row with its answer; atMs is what
    // the file shows.
    Held held;
    held.row.sentMs = atMs;
    held.row.command = command;
    held.row.drone = drone;
    held.linkMs = linkMs;
    // Stick values are owed no answer: their row is complete at once.
    held.done = !owesAnswer;
    mHeld << held;
}

// Rows already done are skipped. Of two identical commands sent at the same link time, the earlier
// one gets the answer.
CommandRows::Held *CommandRows::find(const QString &drone, const QString &command, qint64 linkMs)
{
    for (Held &held : mHeld) {
        if (!held.done && held.linkMs == linkMs && held.row.drone == drone && held.row.command == command)
            return &held;
    }
    return nullptr;
}

void CommandRows::answered(const QString &drone, const QString &text, const answers::Match &match, qint64 atMs)
{
    // The link's own "stop" before a landing, and the answers to the
    // landing's copies, are no commands of the user's.
    if (match.copyAnswer || match.command.silent)
        return;
    // No command matched, so the row holds only the answer and is complete at once.
    if (match.type == answers::Match::Type::None) {
        Held held;
        held.row.answer = text;
        held.row.answerMs = atMs;
        held.row.drone = drone;
        held.row.note = CommandRow::Note::Unmatched;
        held.done = true;
        mHeld << held;
        return;
    }
    if (match.type == answers::Match::Type::Late) {
        Held held;
        held.row.command = match.command.command;
        held.row.answer = text;
        held.row.answerMs = atMs;
        held.row.drone = drone;
        held.row.note = CommandRow::Note::Late;
        held.done = true;
        // Its command's time on the flight's clock, from its row, written
        // or still held: the link's time alone tells it apart.
        for (const QList<Held> *rows : {&mSentTimes, &mHeld}) {
            for (const Held &earlier : *rows) {
                if (earlier.linkMs == match.command.sentMs && earlier.row.drone == drone
                    && earlier.row.command == match.command.command)
                    held.row.sentMs = earlier.row.sentMs;
            }
        }
        mHeld << held;
        return;
    }
    Held *held = find(drone, match.command.command, match.command.sentMs);
    // There is no open row left to pair with (overdue() may already have closed it), so the answer
    // is dropped.
    if (!held)
        return;
    // The row stays open; overdue() or endAll() later uses the tentative answer if no final one
    // arrives.
    if (match.waitsOn) {
        // A landing's error while its copies may still be answered "ok".
        held->tentative = text;
        held->tentativeMs = atMs;
        return;
    }
    held->row.answer = text;
    held->row.answerMs = atMs;
    held->done = true;
}

// The command's deadline has passed. A held tentative answer becomes final along with its time;
// otherwise the row reads kNoAnswer and its answer time is left unchanged.
void CommandRows::overdue(const QString &drone, const answers::Sent &command)
{
    if (command.silent)
        return;
    Held *held = find(drone, command.command, command.sentMs);
    if (!held)
        return;
    if (!held->tentative.isEmpty()) {
        held->row.answer = held->tentative;
        held->row.answerMs = held->tentativeMs;
    } else {
        held->row.answer = kNoAnswer;
    }
    held->done = true;
}

void CommandRows::endAll()
{
    for (Held &held : mHeld) {
        if (held.done)
            continue;
        // Without a tentative answer the row reads kNoAnswer with answerMs -1, which leaves its
        // answer-time cell empty.
        held.row.answer = held.tentative.isEmpty() ? kNoAnswer : held.tentative;
        held.row.answerMs = held.tentative.isEmpty() ? -1 : held.tentativeMs;
        held.row.note = CommandRow::Note::Ended;
        held.done = true;
    }
}

QList<CommandRow> CommandRows::takeReady()
{
    QList<CommandRow> ready;
    qsizetype n = 0;
    // Only the leading run of done rows is taken, which keeps the file in sending order. With held
    // rows [done, open, done], one row is returned and two stay.
    while (n < mHeld.size() && mHeld[n].done) {
        ready << mHeld[n].row;
        // A late answer still finds its command's time on the flight's clock.
        if (mHeld[n].linkMs >= 0)
            rememberSent(mHeld[n]);
        ++n;
    }
    mHeld.remove(0, n);
    return ready;
}

// Counts every held row, done or not, that takeReady() has not yet taken.
qsizetype CommandRows::waiting() const
{
    return mHeld.size();
}

void CommandRows::rememberSent(const Held &held)
{
    // A late answer comes within answers::Book::kLateForMs of its
    // command's deadline: older commands are forgotten.
    mSentTimes << held;
    constexpr qsizetype kKept = 256;
    // Keeps only the newest 256 rows: at 257 the oldest one is dropped.
    if (mSentTimes.size() > kKept)
        mSentTimes.remove(0, mSentTimes.size() - kKept);
}

// ---- reading ---------------------------------------------------------------

bool parseCommands(const QByteArray &bytes, QList<CommandRecord> *records, QString *reason)
{
    // Cleared first, so a failed read leaves the list empty.
    records->clear();
    LogHeader header;
    bool cutOff = false;
    // Column positions are looked up from the header at the first row, so columns may come in any
    // order. A missing column reads as an empty cell.
    int at[6] = {-1, -1, -1, -1, -1, -1};
    bool columnsKnown = false;
    const auto cellOf = [&](const QList<QByteArrayView> &cells, int column) {
        const int index = at[column];
        return index >= 0 && index < cells.size() ? cells[index] : QByteArrayView();
    };
    // Commands by (drone, time, text), for a late answer to join its own.
    QHash<QString, qsizetype> byKey;
    // Times are rounded to three decimals, e.g. drone, "1.250" and "land" joined by newlines. A
    // late row carries its command's send time, so it meets its command's key.
    const auto key = [](const QString &drone, double t, const QString &command) {
        return drone + u'\n' + QString::number(t, 'f', 3) + u'\n' + command;
    };
    const bool read = readLogRows(
        bytes, &header,
        [&](const QList<QByteArrayView> &cells, QByteArrayView) {
            if (!columnsKnown) {
                for (int c = 0; c < 6; ++c)
                    at[c] = int(header.columns.indexOf(QLatin1String(kColumns[c])));
                columnsKnown = true;
            }
            CommandRecord r;
            r.sentS = cellNumber(cellOf(cells, 0));
            r.command = cellText(cellOf(cells, 1));
            r.answer = cellText(cellOf(cells, 2));
            r.answerS = cellNumber(cellOf(cells, 3));
            r.drone = cellText(cellOf(cells, 4));
            const QByteArrayView note = cellOf(cells, 5);
            // A matching record takes over the late answer, its time and the late flag, and the
            // late row adds no record of its own. Without a match, the late row stays as its own
            // record.
            if (note == "late") {
                const auto found = byKey.constFind(key(r.drone, r.sentS, r.command));
                if (found != byKey.constEnd()) {
                    CommandRecord &own = (*records)[*found];
                    own.answer = r.answer;
                    own.answerS = r.answerS;
                    own.late = true;
                    return;
                }
                r.late = true;
            }
            r.unmatched = note == "unmatched";
            // The kNoAnswer text becomes the noAnswer flag with an empty answer.
            if (r.answer == kNoAnswer) {
                r.noAnswer = true;
                r.answer.clear();
            }
            // Unmatched rows have no command, so they are not indexed. A repeated key points to
            // the later record.
            if (!r.unmatched)
                byKey.insert(key(r.drone, r.sentS, r.command), records->size());
            *records << r;
        },
        &cutOff, reason);
    if (!read)
        return false;
    // A file that reads as a table but has no "command" column is refused with no records.
    if (!header.columns.contains(QLatin1String("command"))) {
        *reason = QStringLiteral("it has no column \"command\"");
        records->clear();
        return false;
    }
    return true;
}

bool readCommandsFile(const QString &path, QList<CommandRecord> *records, QString *reason)
{
    QByteArray bytes;
    // The bytes are parsed only when they could be read; either step sets the reason on failure.
    return readLogBytes(path, &bytes, reason) && parseCommands(bytes, records, reason);
}

} // namespace flightlog
