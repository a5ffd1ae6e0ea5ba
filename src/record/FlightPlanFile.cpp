// Saving and opening flight plan files.

#include "record/FlightPlanFile.h"

#include "app/FileTypes.h"
#include "app/MainMenuBar.h"
#include "record/FlightPlan.h"
#include "ui/RecWin.h"

#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>

namespace fp = record::flightplan;

namespace flightplan {

namespace {
FailureReport gReport;
} // namespace

void reportSaveFailure(QWidget *parent, const QString &file, const QString &reason)
{
    if (gReport) {
        gReport(parent, file, reason);
        return;
    }
    QMessageBox::warning(parent, QStringLiteral("Flitbench"),
                         QStringLiteral("The flight plan could not be saved to\n%1\n\n%2")
                             .arg(QDir::toNativeSeparators(file), reason));
}

void setSaveFailureReport(FailureReport report)
{
    gReport = std::move(report);
}

} // namespace flightplan

void RecWin::AddMenuHandlers()
{
    MainMenuBar &bar = MainMenuBar::instance();
    bar.attachTo(menuBar());
    // The save item lives only in this window's menu bar, so it answers
    // only while this window is the active one. A window deleted since
    // answers nothing.
    QPointer<RecWin> self(this);
    bar.bind(QStringLiteral("FileRecSave"),
             [self](int index) { return self && self->_FileRecSave_Action(index); });
}

bool RecWin::_FileRecSave_Action(int)
{
    const QString path = dialogs::getSaveFile(this, FileTypes1::TEXTTYPE, fp::kProposedName);
    if (path.isEmpty())
        return false;
    std::array<QString, fp::kForms> texts;
    for (int i = 0; i < fp::kForms; ++i)
        texts[i] = MjText(i);
    const QByteArray bytes = fp::build(texts);
    // Written beside the old file and put in its place only when complete:
    // a failed save leaves the old flight plan as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        flightplan::reportSaveFailure(this, path, reason);
        return false;
    }
    return true;
}
