// The unsaved recording through a crash: kept in the recovery file while
// the forms hold anything not saved, gone after a save or a clean exit,
// and offered back at the next start, restored byte for byte, or put
// aside as a file of its own; a program running beside keeps its own,
// which is never offered; a kill in the middle of a write leaves the
// last file whole.

#include "Fixture.h"
#include "LoopbackPeer.h"
#include "RecoveryVersions.h"

#include "app/App.h"
#include "link/DroneLink.h"
#include "record/FlightPlan.h"
#include "record/Recovery.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray bytesOf(const RecWin &rec)
{
    return record::flightplan::build(rec.formTexts());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRecovery : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        App::setRecoveryQuestion({});
    }

    // Written after a change, not again while nothing changes, removed by
    // a save, and by a clean exit.
    void keptWhileUnsaved()
    {
        WindowFixture f;
        record::RecoveryKeeper &keeper = f.rec.recovery();
        QVERIFY(keeper.path().isEmpty());   // nothing claimed before a write
        f.cnt.DoCmd(QStringLiteral("takeoff"));
        f.cnt.DoCmd(QStringLiteral("forward 50"));
        QVERIFY(keeper.hasUnsaved());
        keeper.writeNow();
        QTRY_COMPARE(contents(keeper.path()), bytesOf(f.rec));
        QTRY_VERIFY(!keeper.busy());
        QFile::remove(keeper.path());
        keeper.writeNow();   // unchanged since: not written again
        QVERIFY(!keeper.busy());
        QVERIFY(!QFileInfo::exists(keeper.path()));

        // The recorder's next line is kept at the next period, by the
        // timer, and not at once.
        f.cnt.DoCmd(QStringLiteral("land"));
        QTest::qWait(100);
        QVERIFY(!QFileInfo::exists(keeper.path()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(keeper.path()), 2 * record::kRecoveryIntervalMs);
        QTRY_COMPARE(contents(keeper.path()), bytesOf(f.rec));

        // Saving the plan: nothing left to keep.
        dialogs::setSaveDialog([&](QWidget *, const FileType &, const QString &) {
            return f.folder->filePath(QStringLiteral("saved.txt"));
        });
        QVERIFY(f.rec._FileRecSave_Action(0));
        dialogs::setSaveDialog({});
        QTRY_VERIFY(!QFileInfo::exists(keeper.path()));
        QVERIFY(!keeper.hasUnsaved());

        // Edited by hand, then the program ends cleanly.
        f.rec.setMjText(0, QStringLiteral("takeoff:WAIT60\r\nland\r\n"));
        keeper.writeNow();
        QTRY_VERIFY(QFileInfo::exists(keeper.path()));
        const QString path = keeper.path();
        f.cnt.link().setDrones({f.peer.address()});
        f.cnt.close();
        QTRY_VERIFY(!QFileInfo::exists(path));
    }

    // Forms emptied by hand hold nothing to lose.
    void emptyFormsKeepNothing()
    {
        WindowFixture f;
        record::RecoveryKeeper &keeper = f.rec.recovery();
        f.rec.setMjText(3, QStringLiteral("x"));
        keeper.writeNow();
        QTRY_VERIFY(QFileInfo::exists(keeper.path()));
        f.rec.setMjText(3, QString());
        keeper.writeNow();
        QTRY_VERIFY(!QFileInfo::exists(keeper.path()));
    }

    // A folder that cannot be made is told once, and the forms stay.
    void failureToldOnce()
    {
        WindowFixture f;
        QFile blocker(f.folder->filePath(QStringLiteral("Recovery")));   // a file where the folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        record::RecoveryKeeper &keeper = f.rec.recovery();
        QSignalSpy failed(&keeper, &record::RecoveryKeeper::failed);
        f.rec.setMjText(0, QStringLiteral("takeoff"));
        keeper.writeNow();
        QTRY_VERIFY(!keeper.busy());
        f.rec.setMjText(0, QStringLiteral("takeoff\r\nland"));
        keeper.writeNow();
        QTRY_VERIFY(!keeper.busy());
        QCOMPARE(failed.count(), 1);
        QVERIFY(f.cnt.logText().contains(QStringLiteral("could not be kept")));
        QCOMPARE(f.rec.MjText(0), QStringLiteral("takeoff\r\nland"));
    }

    // A file that cannot be put in place is told too.
    void unwritableFileIsTold()
    {
        WindowFixture f;
        record::RecoveryKeeper &keeper = f.rec.recovery();
        QSignalSpy failed(&keeper, &record::RecoveryKeeper::failed);
        f.rec.setMjText(0, QStringLiteral("takeoff"));
        keeper.writeNow();
        QTRY_VERIFY(!keeper.busy());
        QVERIFY(QFile::remove(keeper.path()));
        QVERIFY(QDir().mkpath(keeper.path()));   // a folder where the file goes
        f.rec.setMjText(0, QStringLiteral("takeoff\r\nland"));
        keeper.writeNow();
        QTRY_VERIFY(!keeper.busy());
        QCOMPARE(failed.count(), 1);
    }

    // Each running program keeps a file of its own, and a file is left
    // behind only once the program that held it is gone.
    void filesOfTheirOwn()
    {
        QTemporaryDir folder;
        auto first = record::RecoveryFile::claim(folder.path());
        auto second = record::RecoveryFile::claim(folder.path());
        QVERIFY(first && second);
        QVERIFY(first->path() != second->path());
        QVERIFY(QFile(first->path()).open(QIODevice::WriteOnly));
        QVERIFY(record::RecoveryFile::leftBehind(folder.path()).empty());
        const QString path = first->path();
        first.reset();   // its program is gone
        const auto left = record::RecoveryFile::leftBehind(folder.path());
        QCOMPARE(left.size(), size_t(1));
        QCOMPARE(left.front()->path(), path);
        // Held while it is offered: not offered twice, not claimed.
        QVERIFY(record::RecoveryFile::leftBehind(folder.path()).empty());
        auto third = record::RecoveryFile::claim(folder.path());
        QVERIFY(third && third->path() != path);
    }

    // A real recording, the program killed with SIGKILL: the next start
    // offers it back, and restores the six forms byte for byte; declined,
    // the file is kept aside under the time it was written.
    void survivesAKill_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored") << true;
        QTest::newRow("declined") << false;
    }
    void survivesAKill()
    {
        QFETCH(bool, restore);
        QTemporaryDir folder;
        LoopbackPeer drone;
        const QString recoveryFolder = folder.filePath(QStringLiteral("data"));
        const QString formsFile = folder.filePath(QStringLiteral("forms.txt"));
        QProcess child;
        child.setProgram(QStringLiteral(RECOVERYCHILD_BINARY));
        child.setArguments({recoveryFolder, QString::number(drone.port()), formsFile});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        QByteArray said;
        const auto kept = [&] {
            said += child.readAllStandardOutput();
            return said.contains("kept") || child.state() == QProcess::NotRunning;
        };
        QTRY_VERIFY_WITH_TIMEOUT(kept(), 4 * record::kRecoveryIntervalMs);
        QCOMPARE(child.state(), QProcess::Running);
        const QStringList files = QDir(recoveryFolder).entryList({QStringLiteral("Unsaved recording*.txt")});
        QCOMPARE(files.size(), 1);
        const QString path = QDir(recoveryFolder).filePath(files.first());
        const QByteArray expected = contents(formsFile);
        QVERIFY(expected.contains("forward 50"));
        QCOMPARE(contents(path), expected);

        // A second program started beside the running one: its file is
        // not offered, and the second's own file, written and removed by
        // a clean exit, is another.
        App::DestroyWindows();
        QTemporaryDir programFolder;
        App::setProgramFolder(programFolder.path());
        App::setRecoveryFolder(recoveryFolder);
        QString asked;
        App::setRecoveryQuestion([&](const QString &text) {
            asked = text;
            return restore;
        });
        {
            RecWin &second = App::RecWin();
            QVERIFY(!App::OfferRecovery());
            QVERIFY2(asked.isEmpty(), qPrintable(asked));
            second.setMjText(0, QStringLiteral("takeoff"));
            second.recovery().writeNow();
            QTRY_VERIFY(QFileInfo::exists(second.recovery().path()));
            QVERIFY(second.recovery().path() != path);
            second.recovery().discard();
            App::DestroyWindows();
        }
        QCOMPARE(contents(path), expected);

        child.kill();   // SIGKILL: nothing of the program's runs any more
        QVERIFY(child.waitForFinished());
        QVERIFY(drone.waitFor(1));
        QCOMPARE(drone.payloads().first(), QStringLiteral("command"));

        // The next start offers it.
        RecWin &rec = App::RecWin();
        const QDateTime written = QFileInfo(path).lastModified();
        QCOMPARE(App::OfferRecovery(), restore);
        QVERIFY2(asked.contains(QStringLiteral("Original: 6 lines")), qPrintable(asked));
        QVERIFY(asked.contains(written.toString(QStringLiteral("HH:mm:ss"))));
        if (restore) {
            QCOMPARE(bytesOf(rec), expected);
            // Still unsaved: the file is this program's own now.
            QVERIFY(QFileInfo::exists(path));
            QCOMPARE(rec.recovery().path(), path);
        } else {
            QCOMPARE(bytesOf(rec), record::flightplan::build({}));
            QVERIFY(!QFileInfo::exists(path));
            const QString aside = QDir(recoveryFolder).filePath(
                QStringLiteral("Unsaved recording %1.txt").arg(written.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"))));
            QCOMPARE(contents(aside), expected);
        }
        // Asked once: nothing more to offer, the restored file being this
        // program's and the declined one set aside.
        asked.clear();
        QVERIFY(!App::OfferRecovery());
        QVERIFY2(asked.isEmpty(), qPrintable(asked));
        App::DestroyWindows();
        App::setRecoveryFolder(QString());
        App::setProgramFolder(QString());
    }

    // A program killed in the middle of writing its recovery file (the
    // new one written and not yet in place): the last one stays whole.
    void killMidWriteLeavesTheLastFileWhole()
    {
        QTemporaryDir folder;
        QProcess child;
        child.setProgram(QStringLiteral(RECOVERYCHILD_BINARY));
        child.setArguments({QStringLiteral("--cut"), folder.path()});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("writing")
                                     || child.state() == QProcess::NotRunning,
                                 10000);
        QCOMPARE(child.state(), QProcess::Running);
        QVERIFY(said.contains("kept"));
        child.kill();
        QVERIFY(child.waitForFinished());
        const std::optional<record::Recovered> left =
            record::readRecovery(QDir(folder.path()).filePath(QStringLiteral("Unsaved recording 1.txt")));
        QVERIFY(left);
        QCOMPARE(left->texts, versions::list(1));
    }
};

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
