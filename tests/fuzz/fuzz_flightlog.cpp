// Flight log files of any content, and states of any content written as
// log rows and read back; the same bytes as a commands file, and as a
// command and its answer written as its row and read back.

#include "FuzzCheck.h"

#include "flightlog/Commands.h"
#include "flightlog/Csv.h"
#include "link/TelemetryDecoder.h"

#include <cmath>

namespace {

void readAnyFile(const QByteArray &bytes)
{
    flightlog::Log log;
    QString reason;
    if (!flightlog::parseLog(bytes, &log, &reason)) {
        fuzz::check(!reason.isEmpty(), "a refused file has a reason");
        return;
    }
    fuzz::check(log.columns.value(0) == QLatin1String("time_s"), "the first column is the time");
    for (const flightlog::LogRow &row : log.rows) {
        fuzz::check(row.cells.size() == log.columns.size(), "a number per column");
        for (const double cell : row.cells)
            fuzz::check(std::isnan(cell) || std::isfinite(cell), "a cell is a number or none");
    }
}

// The same bytes as one state datagram: its row reads back as one whole
// row, exactly as written, however its values are quoted.
void writeAsState(const QByteArray &bytes)
{
    const telemetry::KeyTable state = telemetry::keyTable(QString::fromUtf8(bytes));
    QByteArray row;
    flightlog::appendRow(row, qint64(bytes.size()) * 37 - 500, state);
    flightlog::Log log;
    QString reason;
    fuzz::check(flightlog::parseLog(flightlog::headerRow() + row, &log, &reason),
                "a written log reads back");
    fuzz::check(log.rows.size() == 1 && !log.cutOff, "one row, whole");
    fuzz::check(log.rows[0].text + "\r\n" == row, "the row reads back as written");
    fuzz::check(log.rows[0].cells.size() == log.columns.size(), "a number per column");
    fuzz::check(!std::isnan(log.rows[0].cells[0]), "the time reads back");
}

// A commands file of any content is read or refused with a reason; a
// command and an answer of any text come back as written.
void commands(const QByteArray &bytes)
{
    QList<flightlog::CommandRecord> records;
    QString reason;
    if (!flightlog::parseCommands(bytes, &records, &reason))
        fuzz::check(!reason.isEmpty(), "a refused commands file has a reason");
    flightlog::CommandRow row;
    row.sentMs = qint64(bytes.size()) * 41;
    row.command = QString::fromUtf8(bytes);
    row.answer = QString::fromUtf8(bytes.right(bytes.size() / 2));
    row.answerMs = row.sentMs + 7;
    QByteArray file = flightlog::commandHeaderRow();
    flightlog::appendCommandRow(file, row);
    fuzz::check(flightlog::parseCommands(file, &records, &reason), "a written commands file reads back");
    fuzz::check(records.size() == 1 && records[0].command == row.command, "the command reads back");
    fuzz::check(records[0].answer == row.answer || (row.answer == flightlog::kNoAnswer && records[0].noAnswer),
                "the answer reads back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    readAnyFile(bytes);
    writeAsState(bytes);
    commands(bytes);
    return 0;
}
