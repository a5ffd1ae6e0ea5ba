// The Telemetry window's files: opening a saved flight log, and exporting
// the plots as an image or the stretch shown as CSV.

#include "ui/telemetry/TelemetryWin.h"

#include "ui/FileTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

void TelemetryWin::openLog(const QString &path)
{
    mLoader->load(path);
    mProgress->setValue(0);
    mProgress->show();
    // Live abandons the read.
    mLiveButton->setEnabled(true);
    report(QStringLiteral("Opening \"%1\"...").arg(QFileInfo(path).fileName()));
}

bool TelemetryWin::isOpening() const
{
    return mLoader->isLoading();
}

void TelemetryWin::showLoadedLog(const std::shared_ptr<flightlog::LoadedLog> &log)
{
    mProgress->hide();
    auto shownBefore = std::make_unique<flightlog::Flight>(std::move(mOpened));
    mOpened = std::move(log->flight);
    mLoader->dispose(std::move(shownBefore));
    mShowsLog = true;
    mLiveButton->setEnabled(true);
    // A log does not grow: the whole of it, with Pause off.
    mView.showWhole();
    {
        const QSignalBlocker quiet(mPauseButton);
        mPauseButton->setChecked(false);
    }
    QString text = QStringLiteral("Showing \"%1\": %2 states.")
                       .arg(QFileInfo(log->path).fileName())
                       .arg(log->rows);
    if (log->cutOff)
        text += QStringLiteral(" Its last row was cut off and is left out.");
    report(text);
    refresh();
    emit openFinished(true);
}

void TelemetryWin::refuseLog(const QString &path, const QString &reason)
{
    mProgress->hide();
    mLiveButton->setEnabled(mShowsLog);
    report(QStringLiteral("The flight log \"%1\" could not be opened: %2")
               .arg(shownPath(path), reason));
    emit openFinished(false);
}

bool TelemetryWin::Open_Action()
{
    // The flight logs' own folder, once the first flight has made it.
    const QString folder = QFileInfo(mFlightLogFolder).isDir()
                               ? mFlightLogFolder
                               : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = dialogs::getOpenFile(this, FileTypes1::CSVTYPE, folder);
    if (path.isEmpty())
        return false;
    openLog(path);
    return true;
}

bool TelemetryWin::ExportPng_Action()
{
    const QString path = dialogs::getSaveFile(this, FileTypes1::PNGTYPE,
                                              QStringLiteral("Telemetry.png"));
    if (path.isEmpty())
        return false;
    refresh();
    // The charts lay themselves out when the event loop next runs; the
    // image is taken now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Written whole or not at all, like every file the program saves.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !mPlotArea->grab().save(&file, "PNG")
        || !file.commit()) {
        report(QStringLiteral("The image \"%1\" could not be saved: %2")
                   .arg(shownPath(path), file.errorString()));
        return false;
    }
    report(QStringLiteral("Saved the plots as \"%1\".").arg(shownPath(path)));
    return true;
}

bool TelemetryWin::ExportCsv_Action()
{
    const flightlog::TimeRange shown = shownRange();
    const QString path = dialogs::getSaveFile(this, FileTypes1::CSVTYPE,
                                              QStringLiteral("Telemetry.csv"));
    if (path.isEmpty())
        return false;
    const QByteArray bytes = shownFlight().csvBetween(shown.from, shown.to);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        report(QStringLiteral("The rows could not be saved to \"%1\": %2")
                   .arg(shownPath(path), file.errorString()));
        return false;
    }
    report(QStringLiteral("Saved the rows from %1 s to %2 s as \"%3\".")
               .arg(QString::number(shown.from, 'f', 1), QString::number(shown.to, 'f', 1),
                    shownPath(path)));
    return true;
}
