// The flight plan file: its bytes, reading it back into the six forms,
// saving and opening through the menu with the dialogs replaced, and the
// failures of both.

#include "Files.h"
#include "Fixture.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "record/FlightPlan.h"
#include "record/FlightPlanFile.h"
#include "ui/FileTypes.h"
#include "ui/recplay/FileReports.h"
#include "ui/recplay/RecWin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace fp = record::flightplan;

namespace {

// One separator line is 24 bytes: two slashes, twenty dashes and two slashes. With a line end on
// each side it takes 28 bytes, which is the unit emptySaveIs140Bytes counts.
const QByteArray kSep = "//--------------------//";

// Joins the lines with CRLF and also ends the last one with CRLF, so {"land"} gives "land\r\n". An
// empty list gives just "\r\n".
QString lines(const QStringList &list)
{
    return list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// The six forms of a complete recorded flight.
std::array<QString, 6> recordedFlight()
{
    // These two lists become forms 4 and 5. The longer list below becomes forms 2 and 3. Every one
    // of the six texts ends in CRLF, form 5 included.
    const QStringList movesSR = {R"(10 ?"SR QF 50":WAIT120)", R"(20 ?"SR QTR 90":WAIT90)",
                                 R"(30 ?"SR QRUN")"};
    const QStringList directSR = {R"(10 ?"SR INIT":WAIT30:)", R"(20 ?"SR TO":WAIT180)",
                                  R"(30 ?"SR F 50":WAIT120)", R"(40 ?"SR TR 90":WAIT90)",
                                  R"(50 ?"SR LD")"};
    // The list is taken by value, so each "SR " becomes "QB " only in the copy. The SR lists stay
    // as written for their own forms.
    const auto qb = [](QStringList l) { return l.replaceInStrings(QStringLiteral("SR "), QStringLiteral("QB ")); };
    return {
        lines({"command:WAIT30", "takeoff:WAIT180", "forward 50:WAIT120", "cw 90:WAIT90", "land"}),
        lines({R"(10 S="MJ UDP 192.168.10.1 8889 ")", R"(20 ?STR$(S);"command")",
               R"(30 ?STR$(S);"takeoff":WAIT180)", R"(40 ?STR$(S);"forward 50":WAIT120)",
               R"(50 ?STR$(S);"cw 90":WAIT90)", R"(60 ?STR$(S);"land")"}),
        lines(directSR), lines(qb(directSR)), lines(movesSR), lines(qb(movesSR)),
    };
}

// Reads the six forms in index order, so that a whole window state can be compared as one list
// before and after an action.
QStringList forms(const RecWin &rec)
{
    QStringList list;
    for (int i = 0; i < 6; ++i)
        list << rec.MjText(i);
    return list;
}

// Gives each form its own text: the prefix "keep" yields "keep0" to "keep5". Any form that an open
// overwrites, or leaves alone, is then visible in the expected list.
void fill(RecWin &rec, const QString &prefix)
{
    for (int i = 0; i < 6; ++i)
        rec.setMjText(i, prefix + QString::number(i));
}

// The dialogs and the failure report, replaced for one test.
struct Dialogs {
    // Returned by the open dialog. An empty path is how the tests cancel: with it, open() and
    // save() return false.
    QString openPath;
    QString savePath;
    QStringList seen;      // "open TEXTTYPE txt", "save TEXTTYPE txt FlightPlan.txt"
    QStringList folders;   // where each dialog started
    QStringList reports;   // "file|reason"

    // The lambdas capture this, so the hooks point into this object. The destructor must clear
    // them before the object goes away.
    Dialogs()
    {
        dialogs::setOpenDialog([this](QWidget *, const FileType &type, const QString &folder) {
            seen << QStringLiteral("open %1 %2").arg(type.name, type.extensions.join(u','));
            folders << folder;
            return openPath;
        });
        dialogs::setSaveDialog([this](QWidget *, const FileType &type, const QString &proposed) {
            // Only the proposed file name goes into seen. Its folder goes into folders, because
            // that folder is where the save dialog starts.
            const QFileInfo file(proposed);
            seen << QStringLiteral("save %1 %2 %3")
                        .arg(type.name, type.extensions.join(u','), file.fileName());
            folders << file.path();
            return savePath;
        });
        // One lambda serves both the save and the open failure hooks. Tests split each entry at
        // '|' into the file and the reason.
        const auto report = [this](QWidget *, const QString &file, const QString &reason) {
            reports << file + u'|' + reason;
        };
        flightplan::setSaveFailureReport(report);
        flightplan::setOpenFailureReport(report);
    }
    // Resets all four hooks to empty functions, so later tests get the dialogs and reports as the
    // program has them.
    ~Dialogs()
    {
        dialogs::setOpenDialog({});
        dialogs::setSaveDialog({});
        flightplan::setSaveFailureReport({});
        flightplan::setOpenFailureReport({});
    }
};

// Goes through the menu command by its name, like a user would. The result is false on cancel or
// failure. It is true for a save that was refused and is still retrying.
bool save()
{
    return MainMenuBar::instance().choose(QStringLiteral("FileRecSave"));
}

bool open()
{
    return MainMenuBar::instance().choose(QStringLiteral("RecOpen"));
}

} // namespace

class TestFlightPlan : public QObject {
    Q_OBJECT
private slots:
    // Registers the menu handlers once, before any test calls choose().
    void initTestCase() { App::AddMenuHandlers(); }

    // Each row maps raw file bytes to the sections that parse returns. Every line end comes back
    // as CRLF.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("sections");
        // An empty file yields no section at all, not one empty section. That is why open leaves
        // every form untouched for it.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("no separator") << QByteArray("a\r\nb\r\n") << QStringList{"a\r\nb\r\n"};
        // Each line end becomes CRLF, and the line end in front of a separator stays with the
        // section before it: "a\nb\n" becomes "a\r\nb\r\n".
        QTest::newRow("LF only") << "a\nb\n" + kSep + "\nc\n" << QStringList{"a\r\nb\r\n", "c\r\n"};
        // A lone CR counts as a line end. Text without a final line end, like "c", gets none
        // added.
        QTest::newRow("CR only") << "a\r" + kSep + "\rc" << QStringList{"a\r\n", "c"};
        QTest::newRow("three sections")
            << "a\r\n" + kSep + "\r\nb\r\n" + kSep + "\r\nc" << QStringList{"a\r\n", "b\r\n", "c"};
        // A separator without a line end after it stays in the text of its section. Even so, an
        // empty second section follows.
        QTest::newRow("separator at the very end")
            << "a\r\n" + kSep << QStringList{"a\r\n" + QString::fromLatin1(kSep), ""};
        QTest::newRow("separator inside a line")
            << "x" + kSep + "y" << QStringList{"x" + QString::fromLatin1(kSep) + "y", ""};
        // Two separators in a row give an empty section between them, and that empty section sets
        // its form.
        QTest::newRow("two separators in a row")
            << "a\r\n" + kSep + "\r\n" + kSep + "\r\nb" << QStringList{"a\r\n", "", "b"};
        // Hand-edited: two separators share their "//". They split once,
        // and they count once: no form is emptied for a section that is not there.
        QTest::newRow("two separators sharing their slashes")
            << QByteArray("a\r\n//--------------------//--------------------//\r\nb")
            << QStringList{"a\r\n//--------------------", "b"};
        // Eight sections come in, and only the first six are returned, one per form. Sections "6"
        // and "7" are dropped.
        QTest::newRow("eight sections, six kept")
            << QByteArray("0\r\n" + kSep + "\r\n1\r\n" + kSep + "\r\n2\r\n" + kSep + "\r\n3\r\n" + kSep
                          + "\r\n4\r\n" + kSep + "\r\n5\r\n" + kSep + "\r\n6\r\n" + kSep + "\r\n7")
            << QStringList{"0\r\n", "1\r\n", "2\r\n", "3\r\n", "4\r\n", "5\r\n"};
        // The UTF-8 byte-order mark is dropped rather than kept as text.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "a") << QStringList{"a"};
        QTest::newRow("UTF-8") << QStringLiteral("前進 50").toUtf8() << QStringList{QStringLiteral("前進 50")};
    }
    void parse()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, sections);
        QCOMPARE(fp::parse(file), sections);
    }

    // The forms are left as the fixture gives them. Six empty sections joined by five separators,
    // each framed by CRLF, make 5 × (2 + 24 + 2) = 140 bytes. The dialog is offered the name
    // FlightPlan.txt.
    void emptySaveIs140Bytes()
    {
        WindowFixture f;
        Dialogs d;
        d.savePath = f.folder->filePath(QStringLiteral("empty.txt"));
        QVERIFY(save());
        const QByteArray bytes = files::bytes(d.savePath);
        QCOMPARE(bytes.size(), 140);
        QCOMPARE(bytes, ("\r\n" + kSep + "\r\n").repeated(5));
        QCOMPARE(d.seen, QStringList{"save TEXTTYPE txt FlightPlan.txt"});
    }

    // Forms 0 to 4 come back with one more line end: each section keeps the
    // line end in front of its separator.
    void roundTrip()
    {
        WindowFixture f;
        Dialogs d;
        const std::array<QString, 6> flight = recordedFlight();
        for (int i = 0; i < 6; ++i)
            f.rec.setMjText(i, flight[i]);
        // The same path is used for both dialogs, so the open reads exactly what the save wrote.
        d.savePath = d.openPath = f.folder->filePath(QStringLiteral("FlightPlan.txt"));
        QVERIFY(save());
        // This copy of the first save is the yardstick for the second save over the same file,
        // compared byte for byte.
        QVERIFY(files::write(d.savePath + QStringLiteral(".copy"), files::bytes(d.savePath)));
        // Saving over an existing file replaces it.
        QVERIFY(save());
        QCOMPARE(files::bytes(d.savePath), files::bytes(d.savePath + QStringLiteral(".copy")));

        // The forms are changed before the open, so a form the open failed to set would still show
        // "other" in it.
        fill(f.rec, QStringLiteral("other "));
        QVERIFY(open());
        QStringList expected;
        for (int i = 0; i < 6; ++i)
            expected << flight[i] + (i < 5 ? QStringLiteral("\r\n") : QString());
        QCOMPARE(forms(f.rec), expected);
        // The open dialog gets only the file type. Unlike the save dialog, it is given no proposed
        // name.
        QCOMPARE(d.seen.last(), QStringLiteral("open TEXTTYPE txt"));
        QVERIFY(d.reports.isEmpty());
    }

    // Forms without a section keep their texts; PLAY follows the last
    // section set.
    void openIntoForms_data()
    {
        // Each row gives the bytes of a file, the six forms expected after opening it onto the
        // "keep" texts, and whether PLAY is enabled then.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("playEnabled");
        QTest::newRow("no separator, LF only")
            << QByteArray("up 20\nland\n")
            << QStringList{"up 20\r\nland\r\n", "keep1", "keep2", "keep3", "keep4", "keep5"} << true;
        QTest::newRow("three sections")
            << "a\r\n" + kSep + "\r\nb\r\n" + kSep + "\r\nc"
            << QStringList{"a\r\n", "b\r\n", "c", "keep3", "keep4", "keep5"} << true;
        // Form 0 gets the text and the separator, and form 1 gets the empty section. Since form 1
        // is the last form set and it is empty, PLAY is off even though form 0 has text.
        QTest::newRow("separator at the very end")
            << "a\r\n" + kSep << QStringList{"a\r\n" + QString::fromLatin1(kSep), "", "keep2", "keep3", "keep4", "keep5"}
            << false;
        // No section is read, so the forms keep their "keep" texts and PLAY stays enabled.
        QTest::newRow("empty file")
            << QByteArray() << QStringList{"keep0", "keep1", "keep2", "keep3", "keep4", "keep5"} << true;
    }
    void openIntoForms()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        QFETCH(bool, playEnabled);
        WindowFixture f;
        Dialogs d;
        fill(f.rec, QStringLiteral("keep"));
        d.openPath = f.folder->filePath(QStringLiteral("plan.txt"));
        QVERIFY(files::write(d.openPath, file));
        QVERIFY(open());
        QCOMPARE(forms(f.rec), expected);
        QCOMPARE(f.rec.PlayBB->isEnabled(), playEnabled);
        // An open must leave the window neither playing nor recording.
        QVERIFY(!f.rec.mIsPlay);
        QVERIFY(!f.rec.isRecording());
    }

    // Nothing is half written: the old file (or folder) stays as it was, and
    // the user is told which file failed.
    void saveFailure_data()
    {
        // The blocker is a file holding "old" that keeps the save from its target. Afterwards it
        // must be unchanged.
        QTest::addColumn<QString>("blocker");   // what stands in the way
        QTest::addColumn<QString>("target");
        QTest::newRow("folder under a regular file") << "plain" << "plain/FlightPlan.txt";
        // The blocker sits inside a folder named FlightPlan.txt. That folder is not empty, and it
        // is the save target.
        QTest::newRow("target is a folder") << "FlightPlan.txt/keep" << "FlightPlan.txt";
    }
    void saveFailure()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, target);
        WindowFixture f;
        Dialogs d;
        fill(f.rec, QStringLiteral("form "));
        const QDir dir(f.folder->path());
        // The blocker's parent folder is created first. For "plain" this is the test folder
        // itself. For "FlightPlan.txt/keep" it is the folder that blocks the save.
        QVERIFY(dir.mkpath(QFileInfo(dir.filePath(blocker)).path()));
        QVERIFY(files::write(dir.filePath(blocker), "old"));
        // Hidden entries are listed too, so a temporary file left by the failed save would change
        // the list.
        const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        d.savePath = dir.filePath(target);
        QVERIFY(!save());
        // The failure is reported exactly once. The report names the chosen path and gives a
        // reason that is not empty.
        QCOMPARE(d.reports.size(), 1);
        const QStringList report = d.reports.first().split(u'|');
        QCOMPARE(report.first(), d.savePath);
        QVERIFY(!report.last().isEmpty());
        QCOMPARE(files::bytes(dir.filePath(blocker)), QByteArray("old"));
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }

    // Both dialogs start in the folder of the flight plan last opened or
    // saved, kept between runs; the user's documents folder before that.
    // Steps: "save F" and "open F" choose a file in folder F, "cancel"
    // cancels a save, "player F" chooses a video player in F, "remove F"
    // deletes folder F.
    void dialogsStartInTheLastFolder_data()
    {
        QTest::addColumn<QStringList>("steps");
        // An empty value stands for the documents folder, which is what the dialogs use when no
        // folder is known or it no longer exists.
        QTest::addColumn<QString>("folder");   // empty: the documents folder
        QTest::newRow("first run") << QStringList{} << "";
        QTest::newRow("saved in a") << QStringList{"save a"} << "a";
        QTest::newRow("opened in b after saving in a") << QStringList{"save a", "open b"} << "b";
        QTest::newRow("saved in a after opening in b") << QStringList{"open b", "save a"} << "a";
        QTest::newRow("a cancelled save") << QStringList{"save a", "cancel"} << "a";
        QTest::newRow("a player chosen elsewhere") << QStringList{"save a", "player c"} << "a";
        // The stored folder still names a, but a is gone, so both dialogs fall back to the
        // documents folder.
        QTest::newRow("the last folder removed since") << QStringList{"save a", "remove a"} << "";
    }
    void dialogsStartInTheLastFolder()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, folder);
        WindowFixture f;
        Dialogs d;
        // The folders a, b and c live in their own temporary folder. Each is given a plan.txt, so
        // opening it succeeds.
        QTemporaryDir place;
        const QDir root(place.path());
        for (const char *name : {"a", "b", "c"}) {
            QVERIFY(root.mkdir(QLatin1String(name)));
            QVERIFY(files::write(root.filePath(QLatin1String(name) + QStringLiteral("/plan.txt")), "x"));
        }
        QString lastUsed;
        for (const QString &step : steps) {
            // The first word is the verb, and the rest names a folder under root, so "save a"
            // chooses root/a/plan.txt.
            const QString verb = step.section(u' ', 0, 0);
            const QString chosen = root.filePath(step.section(u' ', 1) + QStringLiteral("/plan.txt"));
            if (verb == QLatin1String("save")) {
                d.savePath = chosen;
                QVERIFY(save());
                // Only a save or an open that went through changes lastUsed. Cancel, player and
                // remove leave it alone.
                lastUsed = QFileInfo(chosen).path();
            } else if (verb == QLatin1String("open")) {
                d.openPath = chosen;
                QVERIFY(open());
                lastUsed = QFileInfo(chosen).path();
            } else if (verb == QLatin1String("cancel")) {
                d.savePath.clear();
                QVERIFY(!save());
            } else if (verb == QLatin1String("player")) {
                d.openPath = chosen;
                // The video player goes through the same open dialog, but its folder must not
                // become the flight plan folder.
                QCOMPARE(dialogs::getOpenFile(nullptr, FileTypes1::anytype), chosen);
            } else {
                QVERIFY(QDir(root.filePath(step.section(u' ', 1))).removeRecursively());
            }
        }
        const QString expected = folder.isEmpty()
                                     ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                     : root.filePath(folder);
        // Both paths are emptied so the two final dialogs cancel. The folders list is cleared so
        // that only their two starting folders are compared.
        d.savePath.clear();
        d.openPath.clear();
        d.folders.clear();
        QVERIFY(!save());
        QVERIFY(!open());
        QCOMPARE(d.seen.last(2), (QStringList{"save TEXTTYPE txt FlightPlan.txt", "open TEXTTYPE txt"}));
        QCOMPARE(d.folders, QStringList(2, expected));
        // Kept for the next run.
        const QSettings kept(f.settingsFile(), QSettings::IniFormat);
        // The setting holds the last folder used, even after that folder was removed. For "remove
        // a" it still names root/a, while the dialogs start in documents.
        QCOMPARE(kept.value(QStringLiteral("FlightPlanFolder")).toString(), lastUsed);
    }

    // A file held by another program for a moment: the save tries again,
    // and the old file stays whole until the new one takes its place.
    void heldFileIsRetried_data()
    {
        // Refusals is the number of commits refused before the step lets one through. The row
        // titles and the "tried 5 times" check both take five attempts in all.
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("saved");
        QTest::newRow("refused once: saved at the second attempt") << 1 << true;
        QTest::newRow("refused four times: saved at the last attempt")
            << flightplan::kCommitAttempts - 1 << true;
        QTest::newRow("refused throughout: not saved, told why") << 1000 << false;
    }
    void heldFileIsRetried()
    {
        QFETCH(int, refusals);
        QFETCH(bool, saved);
        WindowFixture f;
        Dialogs d;
        fill(f.rec, QStringLiteral("new "));
        d.savePath = f.folder->filePath(QStringLiteral("FlightPlan.txt"));
        QVERIFY(files::write(d.savePath, "old"));
        int attempts = 0;
        QList<QByteArray> heldMeanwhile;
        // Before each attempt the hook records the file on disk. Because of &&, a refused attempt
        // never calls commit().
        flightplan::setCommitStep([&](QSaveFile &file) {
            heldMeanwhile << files::bytes(d.savePath);
            return ++attempts > refusals && file.commit();
        });
        // The guard resets the commit hook even when a failed QVERIFY leaves the test early.
        const auto restore = qScopeGuard([] { flightplan::setCommitStep({}); });

        // Refused at first, the save goes on while the window does.
        QVERIFY(save());
        // Only the first attempt runs inside save(). The other attempts come later, from the event
        // loop.
        QCOMPARE(attempts, 1);
        // A SaveJob lives as a child of the recorder window for as long as the save goes on. Its
        // absence means the save has ended, one way or the other.
        QTRY_VERIFY_WITH_TIMEOUT(!f.rec.findChild<flightplan::SaveJob *>(), 10000);
        QCOMPARE(attempts, saved ? refusals + 1 : flightplan::kCommitAttempts);
        // The file still holds "old" before every attempt, the last one included, because the hook
        // reads it before committing.
        QCOMPARE(heldMeanwhile, QList<QByteArray>(attempts, "old"));
        const QByteArray now = files::bytes(d.savePath);
        QCOMPARE(now == "old", !saved);
        // "old" parses to the single section {"old"}, so value(5) is an empty string. After a good
        // save it is the text of form 5.
        QCOMPARE(fp::parse(now).value(5), saved ? QStringLiteral("new 5") : QString());
        QCOMPARE(d.reports.size(), saved ? 0 : 1);
        if (!saved)
            QVERIFY(d.reports.first().contains(QLatin1String("tried 5 times")));
        // No written copy is left behind.
        QCOMPARE(QDir(f.folder->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"FlightPlan.txt"});
    }

    // While a save waits to try again, the user types on; the save keeps
    // the forms of the moment Save was chosen.
    void inputGoesOnWhileASaveWaits()
    {
        WindowFixture f;
        Dialogs d;
        fill(f.rec, QStringLiteral("saved "));
        d.savePath = f.folder->filePath(QStringLiteral("FlightPlan.txt"));
        int attempts = 0;
        flightplan::setCommitStep([&](QSaveFile &file) { return ++attempts > 2 && file.commit(); });
        const auto restore = qScopeGuard([] { flightplan::setCommitStep({}); });
        // The window is shown and exposed so that the key clicks reach a focused editor.
        f.rec.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.rec));

        // Save returns at once; the window takes keys meanwhile.
        QVERIFY(save());
        QCOMPARE(attempts, 1);
        f.rec.activateWindow();
        f.rec.MjEF[0]->setFocus();
        // The cursor is moved to the end so the typed text is appended: "saved 0" becomes "saved 0
        // typed".
        f.rec.MjEF[0]->moveCursor(QTextCursor::End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" typed"));
        QCOMPARE(f.rec.MjText(0), QStringLiteral("saved 0 typed"));
        QCOMPARE(attempts, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.rec.findChild<flightplan::SaveJob *>(), 10000);
        QCOMPARE(attempts, 3);
        // Trimmed, because form 0 ends with the line end before its separator. The file has the
        // text from before the typing.
        QCOMPARE(fp::parse(files::bytes(d.savePath)).value(0).trimmed(), QStringLiteral("saved 0"));
        QVERIFY(d.reports.isEmpty());
    }

    // A second save of the same file while the first waits: the newer
    // forms are saved, and the first save tries no more.
    void newerSaveOfTheSameFileWins()
    {
        WindowFixture f;
        Dialogs d;
        d.savePath = f.folder->filePath(QStringLiteral("FlightPlan.txt"));
        int attempts = 0;
        flightplan::setCommitStep([&](QSaveFile &file) { return ++attempts > 2 && file.commit(); });
        const auto restore = qScopeGuard([] { flightplan::setCommitStep({}); });
        fill(f.rec, QStringLiteral("first "));
        QVERIFY(save());
        fill(f.rec, QStringLiteral("second "));
        QVERIFY(save());
        // The second save replaces the first one's waiting job instead of adding a second job.
        QCOMPARE(f.rec.findChildren<flightplan::SaveJob *>().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!f.rec.findChild<flightplan::SaveJob *>(), 10000);
        // The counter is shared by both saves: one refusal for the first save, one for the second,
        // and then the commit that succeeds.
        QCOMPARE(attempts, 3);
        // Long after the first save would have tried again.
        QTest::qWait(3 * flightplan::kCommitRetryPauseMs);
        QCOMPARE(attempts, 3);
        QCOMPARE(fp::parse(files::bytes(d.savePath)).value(0).trimmed(), QStringLiteral("second 0"));
        QVERIFY(d.reports.isEmpty());
    }

    // A save still waiting when the program ends makes its last attempts
    // then, rather than lose the forms.
    void waitingSaveEndsWithTheProgram()
    {
        QTemporaryDir temp;
        const QString path = temp.filePath(QStringLiteral("FlightPlan.txt"));
        int attempts = 0;
        flightplan::setCommitStep([&](QSaveFile &file) { return ++attempts > 2 && file.commit(); });
        const auto restore = qScopeGuard([] { flightplan::setCommitStep({}); });
        // Only form 0 has text. The other forms are saved empty.
        std::array<QString, fp::kForms> texts;
        texts[0] = QStringLiteral("takeoff");
        auto job = std::make_unique<flightplan::SaveJob>(path, texts);
        QSignalSpy finished(job.get(), &flightplan::SaveJob::finished);
        QVERIFY(job->start());
        QVERIFY(job->isWaiting());
        // Destroying the waiting job runs its remaining attempts at once: the second attempt is
        // refused and the third commits, all before reset returns.
        job.reset();
        QCOMPARE(attempts, 3);
        QCOMPARE(fp::parse(files::bytes(path)).value(0).trimmed(), texts[0]);
        // A job ended by its destruction never emits finished.
        QVERIFY(finished.isEmpty());
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("save dialog") << true;
        QTest::newRow("open dialog") << false;
    }
    void cancelChangesNothing()
    {
        QFETCH(bool, saving);
        WindowFixture f;
        Dialogs d;
        fill(f.rec, QStringLiteral("form "));
        const QStringList before = forms(f.rec);
        QVERIFY(!(saving ? save() : open()));
        // Only the one dialog is shown. A cancelled save is not followed by anything else.
        QCOMPARE(d.seen.size(), 1);
        QCOMPARE(forms(f.rec), before);
        // The test folder is still empty, so a cancelled save writes no file.
        QVERIFY(QDir(f.folder->path()).isEmpty());
        QVERIFY(d.reports.isEmpty());
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.txt";
        QTest::newRow("a folder") << "folder.txt";
    }
    void unreadableFile()
    {
        QFETCH(QString, name);
        WindowFixture f;
        Dialogs d;
        // The folder exists for both rows. Only the "a folder" row chooses it.
        QVERIFY(QDir(f.folder->path()).mkdir(QStringLiteral("folder.txt")));
        fill(f.rec, QStringLiteral("form "));
        const QStringList before = forms(f.rec);
        d.openPath = f.folder->filePath(name);
        QVERIFY(!open());
        QCOMPARE(forms(f.rec), before);
        QCOMPARE(d.reports.size(), 1);
        QVERIFY(d.reports.first().startsWith(d.openPath + u'|'));
        // The report starts with the chosen path and '|' and carries a reason that is not empty.
        QVERIFY(!d.reports.first().endsWith(u'|'));
    }
};

// Creates the application object that the window tests need and runs each private slot.
QTEST_MAIN(TestFlightPlan)
#include "test_flightplan.moc"
