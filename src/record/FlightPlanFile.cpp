// Saving and opening flight plan files, and the save handler.

#include "record/FlightPlanFile.h"

#include "app/FileTypes.h"
#include "app/MainMenuBar.h"
#include "record/FlightPlan.h"
#include "ui/RecWin.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>

namespace fp = record::flightplan;

namespace flightplan {

namespace {
FailureReport gSaveReport;
FailureReport gOpenReport;

void warn(QWidget *parent, const QString &text, const QString &file, const QString &reason)
{
    QMessageBox::warning(parent, QStringLiteral("Flitbench"),
                         text.arg(QDir::toNativeSeparators(file), reason));
}
} // namespace

bool saveFile(const QString &path, const std::array<QString, fp::kForms> &texts, QString *reason)
{
    const QByteArray bytes = fp::build(texts);
    // Written beside the old file and put in its place only when complete:
    // a failed save leaves the old flight plan as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool readFile(const QString &path, QByteArray *bytes, QString *reason)
{
    const QString tooLarge =
        QStringLiteral("The file is larger than %1 MiB.").arg(kMaxFileSize / (1024 * 1024));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    // The size refuses a large file before anything is read; reading at
    // most one byte past the limit catches what reports no size (a pipe, a
    // device). Small pieces keep a small file's buffer small.
    if (file.size() > kMaxFileSize) {
        *reason = tooLarge;
        return false;
    }
    QByteArray read;
    while (read.size() <= kMaxFileSize) {
        const QByteArray piece = file.read(qMin<qint64>(64 * 1024, kMaxFileSize + 1 - read.size()));
        if (piece.isEmpty())
            break;
        read += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    if (read.size() > kMaxFileSize) {
        *reason = tooLarge;
        return false;
    }
    *bytes = std::move(read);
    return true;
}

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

void setSaveFailureReport(FailureReport report)
{
    gSaveReport = std::move(report);
}

void setOpenFailureReport(FailureReport report)
{
    gOpenReport = std::move(report);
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
    QString reason;
    if (!flightplan::saveFile(path, texts, &reason)) {
        flightplan::reportSaveFailure(this, path, reason);
        return false;
    }
    return true;
}
