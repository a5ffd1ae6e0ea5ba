// A child for the crash test of the unsaved recording: the program's own
// windows record a flight sent to a loopback drone, and once the recovery
// file holds the forms as they are, their bytes go to a file and "kept" to
// the standard output. Then it waits to be killed.
//
//   recoverychild <recovery folder> <drone port> <forms file>
//
// With --cut it only keeps forms in a recovery file of its own: a first
// version, "kept" once it is whole; then a second, held once written and
// before it takes the first one's place, "writing" said then, until the
// test kills it there.
//
//   recoverychild --cut <recovery folder>

#include "RecoveryVersions.h"

#include "app/App.h"
#include "record/FlightPlan.h"
#include "record/Recovery.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

void say(const char *word)
{
    std::puts(word);
    std::fflush(stdout);
}

int cutMidWrite(const QString &folder)
{
    int version = 1;
    record::RecoveryKeeper keeper(folder, [&] { return versions::forms(version); });
    keeper.formsChanged();
    keeper.writeNow();
    if (!QTest::qWaitFor([&] { return !keeper.busy(); }, 10000) || !QFileInfo::exists(keeper.path()))
        return 1;
    say("kept");
    keeper.setCommitStep([](QSaveFile &) {
        say("writing");
        QThread::sleep(60);
        return false;
    });
    version = 2;
    keeper.formsChanged();
    keeper.writeNow();
    return App::exec();
}

} // namespace

int main(int argc, char **argv)
{
    App app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == u"--cut")
        return cutMidWrite(args[2]);
    if (args.size() != 4)
        return 2;
    QTemporaryDir programFolder;
    App::setProgramFolder(programFolder.path());
    App::setRecoveryFolder(args[1]);
    CntWin &cnt = App::CntWin();
    RecWin &rec = App::RecWin();
    // The drone is the test's loopback peer.
    cnt.AddressEF->setText(QStringLiteral("127.0.0.2"));
    cnt.PortEF->setText(args[2]);
    for (const char *command : {"command", "takeoff", "forward 50", "cw 90", "battery?", "rc 0 40 0 0"}) {
        cnt.DoCmd(QString::fromLatin1(command));
        QTest::qWait(150);
    }
    // A flight in the air, recording: wait for the keeper's write.
    const QDeadlineTimer deadline(3 * record::kRecoveryIntervalMs);
    for (;;) {
        const std::optional<record::Recovered> kept = record::readRecovery(rec.recovery().path());
        const auto texts = rec.formTexts();
        if (kept && kept->texts == QStringList(texts.begin(), texts.end()))
            break;
        if (deadline.hasExpired())
            return 1;
        QTest::qWait(50);
    }
    QFile out(args[3]);
    if (!out.open(QIODevice::WriteOnly) || out.write(record::flightplan::build(rec.formTexts())) < 0)
        return 1;
    out.close();
    std::puts("kept");
    std::fflush(stdout);
    return App::exec();
}
