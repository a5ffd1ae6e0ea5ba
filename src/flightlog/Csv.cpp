// Writing and reading the flight log's CSV rows.

#include "flightlog/Csv.h"

#include "flightlog/Columns.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace flightlog {

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// A long read hears of its progress about this often (bytes).
constexpr qsizetype kProgressBytes = 1024 * 1024;
// Of reading a file, the share that fetching its bytes takes; parsing
// them takes the rest.
constexpr double kFetchShare = 0.1;

// The state keys of the columns as QStrings, made once: the key table is
// looked up by QString, and a row looks up every column.
const QList<QString> &columnKeys()
{
    static const QList<QString> keys = [] {
        QList<QString> list;
        for (const Column &column : columns())
            list << QString(column.key);
        return list;
    }();
    return keys;
}

void appendTime(QByteArray &out, qint64 ms)
{
    // Whole ms written with integers: no rounding, exactly three decimals.
    quint64 magnitude = ms < 0 ? 0 - quint64(ms) : quint64(ms);
    if (ms < 0)
        out += '-';
    out += QByteArray::number(magnitude / 1000);
    const int fraction = int(magnitude % 1000);
    const char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10),
                            char('0' + fraction % 10)};
    out.append(digits, 4);
}

// The value's ","-parts as "mpry" splits them: at most three, the last
// keeping any further ",". Missing parts are null views.
void splitParts(QStringView value, QStringView (&parts)[3])
{
    qsizetype start = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype comma = i < 2 ? value.indexOf(u',', start) : -1;
        parts[i] = value.mid(start, comma < 0 ? -1 : comma - start);
        if (comma < 0)
            return;
        start = comma + 1;
    }
}

// One record of the CSV, its cells unquoted.
struct Record {
    QList<QByteArray> cells;
    QByteArrayView text;   // without the line end
    bool complete = false;
};

// Reads the record that starts at `pos` and moves `pos` past its line end.
Record readRecord(const QByteArray &bytes, qsizetype &pos)
{
    Record record;
    const qsizetype n = bytes.size();
    const char *data = bytes.constData();
    const qsizetype start = pos;
    QByteArray cell;
    bool quoted = false;
    qsizetype i = pos;
    while (i < n) {
        const char c = data[i];
        if (quoted) {
            if (c == '"' && i + 1 < n && data[i + 1] == '"') {
                cell += '"';
                i += 2;
            } else if (c == '"') {
                quoted = false;
                ++i;
            } else {
                cell += c;
                ++i;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            ++i;
        } else if (c == ',') {
            record.cells << cell;
            cell.clear();
            ++i;
        } else if (c == '\n' || (c == '\r' && i + 1 < n && data[i + 1] == '\n')) {
            record.text = QByteArrayView(data + start, i - start);
            record.complete = true;
            i += c == '\n' ? 1 : 2;
            break;
        } else {
            // Unquoted runs are the common case: take them whole.
            qsizetype end = i + 1;
            while (end < n && data[end] != ',' && data[end] != '"' && data[end] != '\n'
                   && data[end] != '\r')
                ++end;
            cell.append(data + i, end - i);
            i = end;
        }
    }
    record.cells << cell;
    pos = i;
    return record;
}

} // namespace

QString cellText(QByteArrayView cell)
{
    // QString::fromUtf8 drops a leading U+FEFF as if it were a byte order
    // mark, so a command that began with one would read back changed.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(cell);
}

double cellNumber(QByteArrayView cell)
{
    if (cell.isEmpty())
        return kNoValue;
    bool ok = false;
    const double value = cell.toDouble(&ok);
    return ok && std::isfinite(value) ? value : kNoValue;
}

QByteArray headerRow()
{
    QByteArray row(kTimeColumn.data(), kTimeColumn.size());
    for (const Column &column : columns()) {
        row += ',';
        row.append(column.name.data(), column.name.size());
    }
    return row + kLineEnd;
}

void appendSeconds(QByteArray &out, qint64 ms)
{
    appendTime(out, ms);
}

void appendCell(QByteArray &out, QStringView text)
{
    bool quote = false;
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            ascii = false;
        else if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            quote = true;
    }
    if (!quote && ascii) {
        // The drone's values: plain ASCII numbers, copied without a
        // conversion buffer.
        const qsizetype at = out.size();
        out.resize(at + text.size());
        char *p = out.data() + at;
        for (const QChar c : text)
            *p++ = char(c.unicode());
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    if (!quote) {
        out += utf8;
        return;
    }
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendRow(QByteArray &out, qint64 sinceStartMs, const telemetry::KeyTable &state)
{
    const QList<Column> &all = columns();
    const QList<QString> &keys = columnKeys();
    appendTime(out, sinceStartMs);
    QStringView parts[3];
    const QString *splitKey = nullptr;
    for (qsizetype i = 0; i < all.size(); ++i) {
        out += ',';
        const auto found = state.constFind(keys[i]);
        if (found == state.constEnd())
            continue;
        if (all[i].part < 0) {
            appendCell(out, *found);
            continue;
        }
        // The parts of one key are split once per row.
        if (splitKey != &*found) {
            splitKey = &*found;
            for (QStringView &part : parts)
                part = QStringView();
            splitParts(*found, parts);
        }
        if (!parts[all[i].part].isNull())
            appendCell(out, parts[all[i].part]);
    }
    out += kLineEnd;
}

QString fileName(const QDateTime &startedAt, int n)
{
    const QString stamp = startedAt.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    if (n <= 1)
        return QStringLiteral("Flight %1.csv").arg(stamp);
    return QStringLiteral("Flight %1 (%2).csv").arg(stamp).arg(n);
}

namespace {

// Hands the cells of the row in [start, end) (no line end, no double
// quote in it) to `row`: split at every ",", no unquoting needed. The
// common row, read without copying its cells.
void splitPlainRow(const char *data, qsizetype start, qsizetype end, QList<QByteArrayView> &cells,
                   const RowSink &row)
{
    qsizetype cellStart = start;
    for (QByteArrayView &cell : cells) {
        if (cellStart > end) {
            cell = QByteArrayView();
            continue;
        }
        const void *comma = std::memchr(data + cellStart, ',', size_t(end - cellStart));
        const qsizetype cellEnd = comma ? static_cast<const char *>(comma) - data : end;
        cell = QByteArrayView(data + cellStart, cellEnd - cellStart);
        cellStart = cellEnd + 1;
    }
    row(cells, QByteArrayView(data + start, end - start));
}

} // namespace

bool readLogRows(const QByteArray &bytes, LogHeader *header, const RowSink &row, bool *cutOff,
                 QString *reason, const Progress &progress)
{
    const char *data = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    bool haveHeader = false;
    *cutOff = false;
    QList<QByteArrayView> cells;
    qsizetype told = pos;
    while (pos < n) {
        if (progress && pos - told >= kProgressBytes) {
            told = pos;
            if (!progress(double(pos) / n)) {
                reason->clear();
                return false;
            }
        }
        if (haveHeader) {
            // A row without a double quote ends at its LF and splits at
            // every ","; one with a quote may hold "," and line ends in a
            // cell, and is read cell by cell.
            const void *lf = std::memchr(data + pos, '\n', size_t(n - pos));
            const qsizetype lineEnd = lf ? static_cast<const char *>(lf) - data : n;
            if (lf && !std::memchr(data + pos, '"', size_t(lineEnd - pos))) {
                const qsizetype end = lineEnd > pos && data[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
                if (end > pos)
                    splitPlainRow(data, pos, end, cells, row);
                pos = lineEnd + 1;
                continue;
            }
        }
        const Record record = readRecord(bytes, pos);
        if (!record.complete) {
            // Written whole rows at a time, a log only ends inside a row
            // when writing stopped halfway.
            *cutOff = true;
            break;
        }
        if (record.text.isEmpty())
            continue;
        if (!haveHeader) {
            if (record.cells.first() != QByteArrayView(kTimeColumn.data(), kTimeColumn.size()))
                break;
            header->columns.clear();
            for (const QByteArray &cell : record.cells)
                header->columns << QString::fromUtf8(cell);
            header->text = record.text.toByteArray();
            cells.resize(header->columns.size());
            haveHeader = true;
            continue;
        }
        for (qsizetype i = 0; i < cells.size(); ++i)
            cells[i] = i < record.cells.size() ? QByteArrayView(record.cells[i]) : QByteArrayView();
        row(cells, record.text);
    }
    if (!haveHeader) {
        *reason = QStringLiteral("The file is no flight log: its first row does not begin with "
                                 "the column \"%1\".")
                      .arg(kTimeColumn);
        return false;
    }
    return true;
}

bool parseLog(const QByteArray &bytes, Log *log, QString *reason, const Progress &progress)
{
    Log out;
    LogHeader header;
    const auto keep = [&out](const QList<QByteArrayView> &cells, QByteArrayView text) {
        LogRow row;
        row.cells.reserve(cells.size());
        for (const QByteArrayView cell : cells)
            row.cells << cellNumber(cell);
        row.text = text.toByteArray();
        out.rows << std::move(row);
    };
    if (!readLogRows(bytes, &header, keep, &out.cutOff, reason, progress))
        return false;
    out.columns = std::move(header.columns);
    out.headerText = std::move(header.text);
    *log = std::move(out);
    return true;
}

bool readLogBytes(const QString &path, QByteArray *bytes, QString *reason, const Progress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    // A regular file's size is known before anything is read; a pipe or
    // a device could go on for ever.
    if (file.isSequential()) {
        *reason = QStringLiteral("The file is no regular file.");
        return false;
    }
    const qint64 size = file.size();
    if (size > kMaxLogFileSize) {
        *reason =
            QStringLiteral("The file is larger than %1 MiB.").arg(kMaxLogFileSize / (1024 * 1024));
        return false;
    }
    // In pieces, to tell the progress; a file that grows meanwhile (the
    // log of the flight going on) is read as far as it was.
    QByteArray read(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 piece = file.read(read.data() + got, std::min<qint64>(size - got, kProgressBytes));
        if (piece <= 0)
            break;
        got += piece;
        if (progress && !progress(double(got) / size)) {
            reason->clear();
            return false;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    read.truncate(got);
    *bytes = std::move(read);
    return true;
}

bool readLogFile(const QString &path, Log *log, QString *reason, const Progress &progress)
{
    QByteArray bytes;
    const auto share = [&progress](double from, double to) -> Progress {
        if (!progress)
            return {};
        return [&progress, from, to](double done) { return progress(from + (to - from) * done); };
    };
    return readLogBytes(path, &bytes, reason, share(0, kFetchShare))
           && parseLog(bytes, log, reason, share(kFetchShare, 1));
}

} // namespace flightlog
