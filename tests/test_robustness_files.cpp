// Flight plan files at the edges: binary bytes, too many sections, a file
// gone between the dialog and the read, files far too large; and saves cut
// short by a killed process.

#include "Fixture.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "record/FlightPlanFile.h"
#include "ui/FileTypes.h"
#include "ui/recplay/FileReports.h"
#include "ui/recplay/RecWin.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QByteArray kSep = "//--------------------//";

QStringList forms(const RecWin &rec)
{
    QStringList list;
    for (int i = 0; i < 6; ++i)
        list << rec.MjText(i);
    return list;
}

QStringList keptForms()
{
    return {"keep0", "keep1", "keep2", "keep3", "keep4", "keep5"};
}

void fillKept(RecWin &rec)
{
    const QStringList kept = keptForms();
    for (int i = 0; i < 6; ++i)
        rec.setMjText(i, kept[i]);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Random bytes of every value, NUL and malformed UTF-8 among them, without
// line ends, "/" (no separator can form) or the lead bytes of the few
// characters a text area keeps as something else (line and paragraph
// separators, a byte-order mark, its own object characters): whatever is
// left is shown as Qt's UTF-8 decoder reads it.
QByteArray binaryBytes(int size)
{
    QRandomGenerator random(20240607);
    QByteArray bytes(size, '\0');
    for (char &c : bytes) {
        c = char(random.bounded(256));
        if (c == '\r' || c == '\n' || c == '/' || c == '\xE2' || c == '\xEF')
            c = '\xFF';
    }
    return bytes;
}

// The dialogs and both failure reports, replaced for one test.
struct Dialogs {
    std::function<QString()> open;
    QStringList reports;   // "file|reason"

    Dialogs()
    {
        dialogs::setOpenDialog(
            [this](QWidget *, const FileType &, const QString &) { return open(); });
        const auto report = [this](QWidget *, const QString &file, const QString &reason) {
            reports << file + u'|' + reason;
        };
        flightplan::setOpenFailureReport(report);
        flightplan::setSaveFailureReport(report);
    }
    ~Dialogs()
    {
        dialogs::setOpenDialog({});
        flightplan::setOpenFailureReport({});
        flightplan::setSaveFailureReport({});
    }
};

bool openMenu()
{
    return MainMenuBar::instance().choose(QStringLiteral("RecOpen"));
}

// What the save child prints for --emit: the bytes of one of its contents.
QByteArray childContent(const QString &which)
{
    QProcess child;
    child.start(QStringLiteral(SAVECHILD_BINARY), {QStringLiteral("--emit"), which});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return {};
    return child.readAllStandardOutput();
}

// Waits for the child's next output line that starts with `word`; every
// line read goes to `lines`.
bool waitForLine(QProcess &child, const QByteArray &word, QByteArray &lines)
{
    for (;;) {
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(30000))
                return false;
        }
        const QByteArray line = child.readLine();
        lines += line;
        if (line.startsWith(word))
            return true;
    }
}

// The number of the last save the child reported done ("saved N"); 0 when
// none was.
int lastSaved(const QByteArray &lines)
{
    int last = 0;
    for (const QByteArray &line : lines.split('\n'))
        if (line.startsWith("saved "))
            last = line.mid(6).toInt();
    return last;
}

// Why a file that is not there cannot be opened, in the system's words.
QString missingFileReason()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("not-there.txt")));
    file.open(QIODevice::ReadOnly);
    return file.errorString();
}

} // namespace

class TestRobustnessFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { App::AddMenuHandlers(); }

    // Odd files still open as text; the program goes on as usual.
    void oddFilesOpen_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        const QByteArray binary = binaryBytes(64 * 1024);
        QStringList random = keptForms();
        random[0] = QString::fromUtf8(binary);
        QVERIFY(binary.contains('\0'));
        QVERIFY(random[0].contains(QChar::ReplacementCharacter));
        QTest::newRow("random bytes") << binary << random;
        QStringList small = keptForms();
        small[0] = QStringLiteral("up 20") + QChar(0) + QStringLiteral("\uFFFD\uFFFD\r\nland\uFFFD");
        QTest::newRow("NUL and malformed UTF-8") << QByteArray("up 20\0\xFF\xFE\nland\xC3", 14) << small;
        QByteArray seven = "0";
        for (char c = '1'; c <= '6'; ++c)
            seven += "\r\n" + kSep + "\r\n" + c;
        QTest::newRow("seven sections: the first six")
            << seven << QStringList{"0\r\n", "1\r\n", "2\r\n", "3\r\n", "4\r\n", "5\r\n"};
    }
    void oddFilesOpen()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        WindowFixture f;
        Dialogs d;
        fillKept(f.rec);
        const QString path = f.folder->filePath(QStringLiteral("odd.txt"));
        QVERIFY(writeBytes(path, file));
        d.open = [&] { return path; };
        QVERIFY(openMenu());
        QCOMPARE(forms(f.rec), expected);
        QVERIFY(d.reports.isEmpty());

        // An ordinary file opens after it as always.
        QVERIFY(writeBytes(path, "a\r\n" + kSep + "\r\nb"));
        QVERIFY(openMenu());
        QCOMPARE(forms(f.rec), (QStringList{"a\r\n", "b"} + expected.mid(2)));
    }

    // A file that cannot be taken leaves every form as it was, and the user
    // is told which file and why.
    void refusedFiles_data()
    {
        QTest::addColumn<qint64>("size");           // bytes written; -1: removed after the dialog
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("removed after the dialog") << qint64(-1) << missingFileReason();
    }
    void refusedFiles()
    {
        QFETCH(qint64, size);
        QFETCH(QString, reasonPart);
        WindowFixture f;
        Dialogs d;
        fillKept(f.rec);
        const QString path = f.folder->filePath(QStringLiteral("plan.txt"));
        // Ordinary lines, so that only the size is against it.
        const QByteArray line = "forward 50:WAIT120\r\n";
        QVERIFY(writeBytes(path, size < 0 ? line : line.repeated(size / line.size() + 1).left(size)));
        d.open = [&] {
            if (size < 0)
                QFile::remove(path);
            return path;
        };
        QVERIFY(!openMenu());
        QCOMPARE(forms(f.rec), keptForms());
        QCOMPARE(d.reports.size(), 1);
        const QString file = d.reports.first().section(u'|', 0, 0);
        const QString reason = d.reports.first().section(u'|', 1);
        QCOMPARE(file, path);
        QVERIFY(!reasonPart.isEmpty());
        QVERIFY2(reason.contains(reasonPart), qPrintable(reason));
        QCOMPARE(QFileInfo::exists(path), size >= 0);
    }

    // A file that opens slowly is opened when the user agrees, and only
    // then: any flight plan the program saved can be opened again.
    void largeFilesAreOpenedWhenTheUserAgrees_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("agree");
        QTest::newRow("16 MiB: opened without asking") << flightplan::kSlowFileSize << false << false;
        QTest::newRow("one byte more: asked, agreed") << flightplan::kSlowFileSize + 1 << true << true;
        QTest::newRow("one byte more: asked, declined") << flightplan::kSlowFileSize + 1 << true << false;
    }
    void largeFilesAreOpenedWhenTheUserAgrees()
    {
        QFETCH(qint64, size);
        QFETCH(bool, asked);
        QFETCH(bool, agree);
        WindowFixture f;
        Dialogs d;
        fillKept(f.rec);
        QStringList questions;
        flightplan::setLargeOpenQuestion([&](QWidget *, const QString &file, qint64 bytes) {
            questions << file + u'|' + QString::number(bytes);
            return agree;
        });
        const auto restore = qScopeGuard([] { flightplan::setLargeOpenQuestion({}); });
        const QString path = f.folder->filePath(QStringLiteral("plan.txt"));
        const QByteArray line = "forward 50:WAIT120\r\n";
        const QByteArray content = line.repeated(size / line.size() + 1).left(size);
        QVERIFY(writeBytes(path, content));
        d.open = [&] { return path; };

        const bool opened = openMenu();
        QCOMPARE(questions, asked ? QStringList{path + u'|' + QString::number(size)} : QStringList());
        QCOMPARE(opened, !asked || agree);
        QStringList expected = keptForms();
        if (opened)
            expected[0] = QString::fromLatin1(content);
        QCOMPARE(forms(f.rec), expected);
        QVERIFY(d.reports.isEmpty());
    }

    // A save killed at any moment leaves the old file or a new one, whole,
    // and never puts a partial file in its place; a save reported done is
    // in the file, unless the next one replaced it too.
    void killedSaveLeavesAWholeFile()
    {
        const QByteArray a = childContent(QStringLiteral("A"));
        const QByteArray b = childContent(QStringLiteral("B"));
        QVERIFY(a.size() > 2'000'000);
        QCOMPARE(b.size(), a.size());
        QVERIFY(a != b);
        const QByteArray old = "takeoff:WAIT180\r\nland\r\n" + ("\r\n" + kSep + "\r\n").repeated(5);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("FlightPlan.txt"));
        QVERIFY(writeBytes(target, old));
        // QSaveFile's own temporary names: the target's name and six characters.
        const QRegularExpression temporary(QStringLiteral("^FlightPlan\\.txt\\.[A-Za-z0-9]{6}$"));

        QMap<QString, int> seen;   // which content the file held after each kill
        QString before = QStringLiteral("old");   // what it held when the child started
        QStringList strays;
        constexpr int kKills = 20;
        for (int i = 0; i < kKills; ++i) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(SAVECHILD_BINARY), {target});
            QVERIFY(child.waitForStarted());
            QByteArray lines;
            // Up to two completed saves first, so that either content can
            // be the one being replaced.
            for (int done = 0; done < i % 3; ++done)
                QVERIFY(waitForLine(child, "saved", lines));
            // Then right after a save ended, right after one began, or at
            // a point spread through the next save.
            if (i % 4 == 0) {
                // killed at once
            } else {
                QVERIFY(waitForLine(child, "saving", lines));
                if (i % 4 != 1)
                    QTest::qSleep(i * 3);
            }
            QCOMPARE(child.state(), QProcess::Running);
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            lines += child.readAllStandardOutput();

            const QByteArray now = readBytes(target);
            const QString held = now == old ? "old" : now == a ? "A" : now == b ? "B" : QString();
            QVERIFY2(!held.isEmpty(),
                     qPrintable(QStringLiteral("kill %1: the file holds %2 bytes of no complete content")
                                    .arg(i)
                                    .arg(now.size())));
            // Save N writes A when N is odd, B when even; the next save may
            // have been put in place just before its "saved" line.
            const int done = lastSaved(lines);
            const auto contentOf = [&before](int n) { return n == 0 ? before : n % 2 ? "A" : "B"; };
            QVERIFY2(held == contentOf(done) || held == contentOf(done + 1),
                     qPrintable(QStringLiteral("kill %1: save %2 was reported done, the file holds %3")
                                    .arg(i)
                                    .arg(done)
                                    .arg(held)));
            ++seen[held];
            before = held;
            const QStringList entries =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &entry : entries) {
                if (entry == QLatin1String("FlightPlan.txt"))
                    continue;
                // A leftover must not look like a flight plan to the open
                // dialog, nor stand in the target's place.
                QVERIFY2(temporary.match(entry).hasMatch(), qPrintable(entry));
                strays << entry;
                QFile::remove(dir.filePath(entry));
            }
        }
        QStringList summary;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            summary << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        qInfo("after %d kills the file held %s; leftover temporary files: %lld %s", kKills,
              qPrintable(summary.join(QStringLiteral(", "))), qlonglong(strays.size()),
              qPrintable(strays.join(u' ')));
    }
};

QTEST_MAIN(TestRobustnessFiles)
#include "test_robustness_files.moc"
