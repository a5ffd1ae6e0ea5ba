// The Record & Play window's save and export handlers, and the warnings
// shown when a flight plan cannot be saved, opened or exported.

#include "ui/recplay/FileReports.h"

#include "record/FlightPlan.h"
#include "record/FlightPlanFile.h"
#include "record/PythonExport.h"
#include "ui/FileTypes.h"
#include "ui/Menus.h"
#include "ui/recplay/RecWin.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>

namespace fp = record::flightplan;

namespace flightplan {

namespace {
FailureReport gSaveReport;
FailureReport gOpenReport;
FailureReport gExportReport;
LargeFileQuestion gLargeOpenQuestion;

void warn(QWidget *parent, const QString &text, const QString &file, const QString &reason)
{
    QMessageBox::warning(parent, QStringLiteral("Flitbench"),
                         text.arg(QDir::toNativeSeparators(file), reason));
}
} // namespace

void reportSaveFailure(QWidget *parent, const QString &file, const QString &reason)
{
    if (gSaveReport)
        gSaveReport(parent, file, reason);
    else
        warn(parent, QStringLiteral("The flight plan could not be saved to\n%1\n\n%2"), file, reason);
}

void reportOpenFailure(QWidget *parent, const QString &file, const QString &reason)
{
    if (gOpenReport)
        gOpenReport(parent, file, reason);
    else
        warn(parent, QStringLiteral("The flight plan could not be opened from\n%1\n\n%2"), file, reason);
}

void reportExportFailure(QWidget *parent, const QString &file, const QString &reason)
{
    if (gExportReport)
        gExportReport(parent, file, reason);
    else
        warn(parent, QStringLiteral("The Python program could not be saved to\n%1\n\n%2"), file, reason);
}

bool confirmLargeOpen(QWidget *parent, const QString &file, qint64 size)
{
    if (gLargeOpenQuestion)
        return gLargeOpenQuestion(parent, file, size);
    const QString text =
        QStringLiteral("The flight plan\n%1\nholds %2 MB. Opening it may take a while.\n\nOpen it?")
            .arg(QDir::toNativeSeparators(file))
            .arg(double(size) / 1e6, 0, 'f', 1);
    return QMessageBox::question(parent, QStringLiteral("Flitbench"), text) == QMessageBox::Yes;
}

void setLargeOpenQuestion(LargeFileQuestion question)
{
    gLargeOpenQuestion = std::move(question);
}

void setSaveFailureReport(FailureReport report)
{
    gSaveReport = std::move(report);
}

void setOpenFailureReport(FailureReport report)
{
    gOpenReport = std::move(report);
}

void setExportFailureReport(FailureReport report)
{
    gExportReport = std::move(report);
}

} // namespace flightplan

void RecWin::AddMenuHandlers(ui::Menus &bar)
{
    bar.attachTo(menuBar());
    // The save item lives only in this window's menu bar, so it answers
    // only while this window is the active one. A window deleted since
    // answers nothing.
    QPointer<RecWin> self(this);
    bar.bind(QStringLiteral("FileRecSave"),
             [self](int index) { return self && self->_FileRecSave_Action(index); });
    bar.bind(QStringLiteral("FileExportPython"),
             [self](int) { return self && self->_FileExportPython_Action(); });
}

bool RecWin::_FileRecSave_Action(int)
{
    const QString path = dialogs::getSaveFile(this, FileTypes1::TEXTTYPE, fp::kProposedName);
    if (path.isEmpty())
        return false;
    const std::array<QString, fp::kForms> texts = formTexts();
    // A save of the same file still waiting to try again gives way: this
    // one holds the newer forms.
    for (auto *waiting : findChildren<flightplan::SaveJob *>(Qt::FindDirectChildrenOnly)) {
        if (waiting->path() == path) {
            waiting->abandon();
            delete waiting;
        }
    }
    // A file held by another program is tried again while the window goes
    // on; the job reports a failure itself when it gives up.
    auto *job = new flightplan::SaveJob(path, texts, this);
    connect(job, &flightplan::SaveJob::finished, this, [this, job, path, texts](bool saved, const QString &reason) {
        if (!saved)
            flightplan::reportSaveFailure(this, path, reason);
        // Saved: the recording is safe and the recovery file goes, unless
        // the forms changed while the save waited for its file.
        else if (formTexts() == texts)
            mRecovery->formsSaved();
        job->deleteLater();
    });
    return job->start();
}

namespace {
// Python programs, in a folder of their own.
const FileType kPythonType{QStringLiteral("PYTYPE"), {QStringLiteral("py")},
                           QStringLiteral("PythonExportFolder"), QStringLiteral("Python program")};
} // namespace

bool RecWin::_FileExportPython_Action()
{
    const QString path = dialogs::getSaveFile(this, kPythonType, QStringLiteral("flight.py"));
    if (path.isEmpty())
        return false;
    record::python::ExportOptions options;
    options.fileName = QFileInfo(path).fileName();
    QSaveFile file(path);
    const QByteArray bytes = record::python::program(MjText(0), options).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        flightplan::reportExportFailure(this, path, file.errorString());
        return false;
    }
    return true;
}

bool RecWin::saveWaiting() const
{
    const auto jobs = findChildren<flightplan::SaveJob *>(Qt::FindDirectChildrenOnly);
    return std::any_of(jobs.begin(), jobs.end(), [](const flightplan::SaveJob *job) { return job->isWaiting(); });
}

void RecWin::formsOpened()
{
    mRecovery->formsSaved();
}
