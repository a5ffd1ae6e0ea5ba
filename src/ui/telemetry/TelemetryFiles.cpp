// The Telemetry window's files: opening a saved flight log, and exporting
// the plots as an image or the stretch shown as CSV.

#include "ui/telemetry/TelemetryWin.h"

#include "app/FileTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>

namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

bool TelemetryWin::openLog(const QString &path)
{
    flightlog::Log log;
    QString reason;
    if (!flightlog::readLogFile(path, &log, &reason)) {
        report(QStringLiteral("The flight log \"%1\" could not be opened: %2")
                   .arg(shownPath(path), reason));
        return false;
    }
    mOpened.load(log);
    mShowsLog = true;
    mLiveButton->setEnabled(true);
    mView.showWhole(mOpened.lastTime());
    {
        const QSignalBlocker quiet(mPauseButton);
        mPauseButton->setChecked(true);
    }
    QString text = QStringLiteral("Showing \"%1\": %2 states.")
                       .arg(QFileInfo(path).fileName())
                       .arg(log.rows.size());
    if (log.cutOff)
        text += QStringLiteral(" Its last row was cut off and is left out.");
    report(text);
    refresh();
    return true;
}

bool TelemetryWin::Open_Action()
{
    const QString path = dialogs::getOpenFile(this, FileTypes1::CSVTYPE);
    return !path.isEmpty() && openLog(path);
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
