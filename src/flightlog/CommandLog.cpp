// Writing a flight's commands file.

#include "flightlog/CommandLog.h"

#include <QDir>

namespace flightlog {

// The interval and the connection are set once. The timer only runs between a successful start()
// and stop() or fail().
CommandLog::CommandLog(QObject *parent) : QObject(parent)
{
    mTimer.setInterval(kFlushIntervalMs);
    connect(&mTimer, &QTimer::timeout, this, &CommandLog::flush);
}

CommandLog::~CommandLog()
{
    // Commands still waiting are written as ended, but only if a file is open; otherwise they are
    // dropped.
    stop();
}

void CommandLog::begin()
{
    // The earlier flight is ended and flushed into its own file before its rows are reset.
    // Clearing mFailed lets the new flight report its own failure.
    stop();
    mRows = CommandRows();
    mFailed = false;
}

bool CommandLog::start(const QString &path)
{
    // Switching files closes the old one without ending its waiting rows; they go to the new file.
    if (mFile.isOpen())
        mFile.close();
    mFile.setFileName(path);
    // Unbuffered: each flush is one write, and a failed one shows at once.
    if (!mFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(QStringLiteral("The flight's commands could not be kept in \"%1\" (%2).")
                 .arg(QDir::toNativeSeparators(path), mFile.errorString()));
        return false;
    }
    const QByteArray header = commandHeaderRow();
    if (mFile.write(header) != header.size()) {
        fail(QStringLiteral("The flight's commands could not be written to \"%1\" (%2).")
                 .arg(QDir::toNativeSeparators(path), mFile.errorString()));
        return false;
    }
    // Writes at once the rows that became ready between begin() and now, instead of waiting for
    // the first tick.
    flush();
    mTimer.start();
    return true;
}

void CommandLog::flush()
{
    if (!mFile.isOpen())
        return;
    const QList<CommandRow> ready = mRows.takeReady();
    if (ready.isEmpty())
        return;
    QByteArray bytes;
    for (const CommandRow &row : ready)
        appendCommandRow(bytes, row);
    if (mFile.write(bytes) != bytes.size())
        fail(QStringLiteral("The flight's commands could not be written to \"%1\" (%2).")
                 .arg(QDir::toNativeSeparators(mFile.fileName()), mFile.errorString()));
}

void CommandLog::stop()
{
    mRows.endAll();
    flush();
    mTimer.stop();
    if (mFile.isOpen())
        mFile.close();
}

void CommandLog::fail(const QString &sentence)
{
    mTimer.stop();
    mFile.close();
    // Only the first failure since begin() is signalled. Because the file is now closed, later
    // flushes return early, and rows keep collecting in memory.
    if (!std::exchange(mFailed, true))
        emit failed(sentence);
}

} // namespace flightlog
