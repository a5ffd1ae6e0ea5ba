// The unsaved recording through a crash: kept in the recovery file while
// the forms hold anything not saved, gone after a save or a clean exit,
// and offered back at the next start, restored byte for byte, or put
// aside as a file of its own.

#include "Fixture.h"
#include "LoopbackPeer.h"

#include "app/App.h"
#include "app/FileTypes.h"
#include "link/DroneLink.h"
#include "record/FlightPlan.h"
#include "record/Recovery.h"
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
        QVERIFY(!QFileInfo::exists(keeper.path()));
        f.cnt.DoCmd(QStringLiteral("takeoff"));
        f.cnt.DoCmd(QStringLiteral("forward 50"));
        QVERIFY(keeper.hasUnsaved());
        keeper.writeNow();
        QCOMPARE(contents(keeper.path()), bytesOf(f.rec));
        const QDateTime written = QFileInfo(keeper.path()).lastModified();
        QFile::remove(keeper.path());
        keeper.writeNow();   // unchanged since: not written again
        QVERIFY(!QFileInfo::exists(keeper.path()));

        // The recorder's next line is kept at the next period, by the timer.
        f.cnt.DoCmd(QStringLiteral("land"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(keeper.path()), 2 * record::kRecoveryIntervalMs);
        QCOMPARE(contents(keeper.path()), bytesOf(f.rec));
        QVERIFY(written.isValid());

        // Saving the plan: nothing left to keep.
        dialogs::setSaveDialog([&](QWidget *, const FileType &, const QString &) {
            return f.folder->filePath(QStringLiteral("saved.txt"));
        });
        QVERIFY(f.rec._FileRecSave_Action(0));
        dialogs::setSaveDialog({});
        QVERIFY(!QFileInfo::exists(keeper.path()));
        QVERIFY(!keeper.hasUnsaved());

        // Edited by hand, then the program ends cleanly.
        f.rec.setMjText(0, QStringLiteral("takeoff:WAIT60\r\nland\r\n"));
        keeper.writeNow();
        QVERIFY(QFileInfo::exists(keeper.path()));
        f.cnt.link().setDrones({f.peer.address()});
        f.cnt.close();
        QVERIFY(!QFileInfo::exists(keeper.path()));
    }

    // Forms emptied by hand hold nothing to lose.
    void emptyFormsKeepNothing()
    {
        WindowFixture f;
        record::RecoveryKeeper &keeper = f.rec.recovery();
        f.rec.setMjText(3, QStringLiteral("x"));
        keeper.writeNow();
        QVERIFY(QFileInfo::exists(keeper.path()));
        f.rec.setMjText(3, QString());
        keeper.writeNow();
        QVERIFY(!QFileInfo::exists(keeper.path()));
    }

    // A folder that cannot be made is told once, and the forms stay.
    void failureToldOnce()
    {
        WindowFixture f;
        QFile blocker(f.folder->filePath(QStringLiteral("Recovery")));   // a file where the folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy failed(&f.rec.recovery(), &record::RecoveryKeeper::failed);
        f.rec.setMjText(0, QStringLiteral("takeoff"));
        f.rec.recovery().writeNow();
        f.rec.setMjText(0, QStringLiteral("takeoff\r\nland"));
        f.rec.recovery().writeNow();
        QCOMPARE(failed.count(), 1);
        QVERIFY(f.cnt.logText().contains(QStringLiteral("could not be kept")));
        QCOMPARE(f.rec.MjText(0), QStringLiteral("takeoff\r\nland"));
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
        child.kill();   // SIGKILL: nothing of the program's runs any more
        QVERIFY(child.waitForFinished());
        QVERIFY(drone.waitFor(1));
        QCOMPARE(drone.payloads().first(), QStringLiteral("command"));
        const QByteArray expected = contents(formsFile);
        QVERIFY(expected.contains("forward 50"));

        App::DestroyWindows();
        QTemporaryDir programFolder;
        App::setProgramFolder(programFolder.path());
        App::setRecoveryFolder(recoveryFolder);
        QString asked;
        App::setRecoveryQuestion([&](const QString &text) {
            asked = text;
            return restore;
        });
        RecWin &rec = App::RecWin();
        const QString path = rec.recovery().path();
        const QDateTime written = QFileInfo(path).lastModified();
        QCOMPARE(App::OfferRecovery(), restore);
        QVERIFY2(asked.contains(QStringLiteral("Original: 6 lines")), qPrintable(asked));
        QVERIFY(asked.contains(written.toString(QStringLiteral("HH:mm:ss"))));
        if (restore) {
            QCOMPARE(bytesOf(rec), expected);
            QVERIFY(QFileInfo::exists(path));   // still unsaved
        } else {
            QCOMPARE(bytesOf(rec), record::flightplan::build({}));
            QVERIFY(!QFileInfo::exists(path));
            const QString aside = QDir(recoveryFolder).filePath(
                QStringLiteral("Unsaved recording %1.txt").arg(written.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"))));
            QCOMPARE(contents(aside), expected);
        }
        // Asked once: the next start finds nothing more to offer (restored)
        // or nothing at all (declined).
        asked.clear();
        if (!restore)
            QVERIFY(!App::OfferRecovery());
        QVERIFY(asked.isEmpty() || restore);
        App::DestroyWindows();
        App::setRecoveryFolder(QString());
        App::setProgramFolder(QString());
    }
};

QTEST_MAIN(TestRecovery)
#include "test_recovery.moc"
