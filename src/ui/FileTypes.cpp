// The file types of the file dialogs, and the dialogs with their remembered folder.

#include "ui/FileTypes.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace FileTypes1 {

// No extensions, so nameFilter gives "All files (*)", and no folder key, so no folder is
// remembered.
const FileType anytype{QStringLiteral("anytype"), {}, {}};
const FileType TEXTTYPE{QStringLiteral("TEXTTYPE"), {QStringLiteral("txt")},
                        QStringLiteral("FlightPlanFolder")};
const FileType PNGTYPE{QStringLiteral("PNGTYPE"), {QStringLiteral("png")},
                       QStringLiteral("PngExportFolder"), QStringLiteral("PNG image"),
                       QStandardPaths::PicturesLocation};
const FileType SVGTYPE{QStringLiteral("SVGTYPE"), {QStringLiteral("svg")},
                       QStringLiteral("SvgExportFolder"), QStringLiteral("SVG drawing"),
                       QStandardPaths::PicturesLocation};
const FileType CSVTYPE{QStringLiteral("CSVTYPE"), {QStringLiteral("csv")},
                       QStringLiteral("CsvExportFolder"), QStringLiteral("Comma-separated values"),
                       QStandardPaths::PicturesLocation};

// No folder key: startFolder gives no folder and remember keeps none; both patterns go in one
// filter, "Flight logs and recordings (*.csv *.mkv)".
const FileType FLIGHTTYPE{QStringLiteral("FLIGHTTYPE"), {QStringLiteral("csv"), QStringLiteral("mkv")}, {},
                          QStringLiteral("Flight logs and recordings")};

// PNGTYPE gives "PNG image (*.png)".
QString nameFilter(const FileType &type)
{
    if (type.extensions.isEmpty())
        return QStringLiteral("All files (*)");
    QStringList patterns;
    for (const QString &ext : type.extensions)
        patterns << QStringLiteral("*.") + ext;
    return QStringLiteral("%1 (%2)").arg(type.label, patterns.join(u' '));
}

} // namespace FileTypes1

namespace dialogs {

namespace {
// When set, these are called instead of QFileDialog, with the same parent, type and folder; an
// empty function means the standard dialogs.
OpenDialog gOpen;
SaveDialog gSave;
QString gSettingsFile;
} // namespace

// A new QSettings each call: an INI file at gSettingsFile when one is set, else the user-scope
// settings.
std::unique_ptr<QSettings> settings()
{
    if (!gSettingsFile.isEmpty())
        return std::make_unique<QSettings>(gSettingsFile, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Flitbench"),
                                       QStringLiteral("Flitbench"));
}

namespace {

// Keeps the chosen file's folder for the type; returns the choice.
QString remember(const FileType &type, const QString &chosen)
{
    // A cancelled dialog gives an empty choice and leaves the kept folder as it was.
    if (!chosen.isEmpty() && !type.folderKey.isEmpty())
        settings()->setValue(type.folderKey, QFileInfo(chosen).absolutePath());
    return chosen;
}
} // namespace

QString startFolder(const FileType &type)
{
    if (type.folderKey.isEmpty())
        return {};
    const QString kept = settings()->value(type.folderKey).toString();
    // The kept folder is used only while it is still a folder; otherwise the type's standard
    // location.
    if (!kept.isEmpty() && QFileInfo(kept).isDir())
        return kept;
    return QStandardPaths::writableLocation(type.firstFolder);
}

QString getOpenFile(QWidget *parent, const FileType &type)
{
    const QString folder = startFolder(type);
    if (gOpen)
        return remember(type, gOpen(parent, type, folder));
    return remember(type, QFileDialog::getOpenFileName(parent, QString(), folder,
                                                       FileTypes1::nameFilter(type)));
}

// Starts in the caller's folder and remembers nothing.
QString getOpenFile(QWidget *parent, const FileType &type, const QString &folder)
{
    if (gOpen)
        return gOpen(parent, type, folder);
    return QFileDialog::getOpenFileName(parent, QString(), folder, FileTypes1::nameFilter(type));
}

QString getSaveFile(QWidget *parent, const FileType &type, const QString &proposedName)
{
    const QString folder = startFolder(type);
    // The proposed name is put in the start folder unless there is none.
    const QString proposed = folder.isEmpty() ? proposedName : QDir(folder).filePath(proposedName);
    if (gSave)
        return remember(type, gSave(parent, type, proposed));
    return remember(type, QFileDialog::getSaveFileName(parent, QString(), proposed,
                                                       FileTypes1::nameFilter(type)));
}

void setOpenDialog(OpenDialog dialog)
{
    gOpen = std::move(dialog);
}

void setSaveDialog(SaveDialog dialog)
{
    gSave = std::move(dialog);
}

void setSettingsFile(const QString &path)
{
    gSettingsFile = path;
}

} // namespace dialogs
