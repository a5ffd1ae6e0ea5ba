// The application's menu handlers.

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "link/SafetySettings.h"
#include "record/FlightArchive.h"
#include "record/FlightPlan.h"
#include "record/FlightPlanFile.h"
#include "record/Recovery.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/FileReports.h"
#include "ui/recplay/RecWin.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

void bindRecentFlights(MainMenuBar &bar)
{
    // File > Recent Flights: the Flights folder's newest, opened as File >
    // Open opens a file.
    bar.setRecentFlights([] {
        return record::FlightArchive::recent(record::flightsFolderBeside(::CntWin::flightLogFolder()),
                                             App::kRecentFlights);
    });
    bar.bind(QStringLiteral("FileRecentFlight"), [](int index) {
        const QStringList flights = record::FlightArchive::recent(
            record::flightsFolderBeside(::CntWin::flightLogFolder()), App::kRecentFlights);
        return index >= 0 && index < flights.size() && App::OpenFlightPlan(QApplication::activeWindow(), flights[index], true);
    });
}

} // namespace

void App::AddMenuHandlers()
{
    // Binding by name replaces an earlier binding: calling this again binds
    // nothing twice.
    MainMenuBar &bar = MainMenuBar::instance();
    bar.bind(QStringLiteral("WindowControll"), [](int) { return _WindowControll_Action(); });
    bar.bind(QStringLiteral("WindowShowRecordAndPlayWindow"),
             [](int) { return _WindowShowRecordAndPlayWindow_Action(); });
    bar.bind(QStringLiteral("WindowFlightPath"), [](int) { return _WindowFlightPath_Action(); });
    bar.bind(QStringLiteral("WindowTelemetry"), [](int) { return _WindowTelemetry_Action(); });
    bar.bind(QStringLiteral("WindowVideo"), [](int) { return _WindowVideo_Action(); });
    bar.bind(QStringLiteral("WindowSticks"), [](int) { return _WindowSticks_Action(); });
    bar.bind(QStringLiteral("WindowReview"), [](int) { return _WindowReview_Action(); });
    bar.bind(QStringLiteral("WindowFence"), [](int) { return _WindowFence_Action(); });
    bar.bind(QStringLiteral("WindowEnforceChecks"), [](int) { return _WindowEnforceChecks_Action(); });
    const auto kept = dialogs::settings();
    bar.item(QStringLiteral("WindowFence"))->setChecked(safety::loadFenceOn(*kept));
    bar.item(QStringLiteral("WindowEnforceChecks"))->setChecked(safety::loadTakeoffCheck(*kept).enforce);
    bar.bind(QStringLiteral("RecOpen"), [](int index) { return _RecOpen_Action(index); });
    bindRecentFlights(bar);
    // Quitting is closing the controller window: its close handler lands
    // the drone, releases the sockets and ends the program.
    bar.bind(QStringLiteral("FileQuit"), [](int) {
        if (hasCntWin())
            CntWin().close();
        else
            QCoreApplication::quit();
        return true;
    });
}

bool App::_WindowFence_Action()
{
    safety::saveFenceOn(*dialogs::settings(), MainMenuBar::instance().item(QStringLiteral("WindowFence"))->isChecked());
    ApplySafetySettings();
    return true;
}

bool App::_WindowEnforceChecks_Action()
{
    const auto kept = dialogs::settings();
    TakeoffCheck check = safety::loadTakeoffCheck(*kept);
    check.enforce = MainMenuBar::instance().item(QStringLiteral("WindowEnforceChecks"))->isChecked();
    safety::saveTakeoffCheck(*kept, check);
    ApplySafetySettings();
    return true;
}

bool App::_RecOpen_Action(int)
{
    QWidget *parent = QApplication::activeWindow();
    const QString path = dialogs::getOpenFile(parent, FileTypes1::TEXTTYPE);
    if (path.isEmpty())
        return false;
    return OpenFlightPlan(parent, path);
}

bool App::OpenFlightPlan(QWidget *parent, const QString &path, bool kept)
{
    // A very large file is opened only when the user agrees to wait.
    const qint64 size = QFileInfo(path).size();
    if (size > flightplan::kSlowFileSize && !flightplan::confirmLargeOpen(parent, path, size))
        return false;
    // A file that cannot be read (gone since the dialog, a folder) leaves
    // the forms as they are, and the user is told why.
    QByteArray bytes;
    QString reason;
    if (!flightplan::readFile(path, &bytes, &reason)) {
        flightplan::reportOpenFailure(parent, path, reason);
        return false;
    }
    // A flight the program kept comes back as the forms held it (the line
    // end before each separator is the separator's, as in the recovery
    // file); a file of the user's reads as any flight plan does.
    QStringList texts = record::flightplan::parse(bytes);
    if (kept)
        texts = record::readRecovery(path).value_or(record::Recovered{}).texts;
    ::RecWin &window = RecWin();
    // The flight the forms held stays in the Flights folder; they hold a
    // file from now on.
    window.keepFlight();
    window.archive().forget();
    for (int i = 0; i < int(texts.size()); ++i)
        window.setMjText(i, texts[i]);
    window.formsOpened();
    return true;
}
