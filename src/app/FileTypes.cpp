/*
 * Builds the filter text for file dialogs from a file type, and opens the open and save dialogs.
 * gOpen and gSave are shared by the whole program: while one holds a function, that function
 * answers instead of the Qt dialog.
 */
#include "app/FileTypes.h"

#include <QFileDialog>

namespace FileTypes1 {

const FileType anytype{QStringLiteral("anytype"), {}};
const FileType TEXTTYPE{QStringLiteral("TEXTTYPE"), {QStringLiteral("txt")}};

QString nameFilter(const FileType &type)
{
    // Every type with extensions gets the label "Text". For example, TEXTTYPE with {"txt"} gives
    // "Text (*.txt)", and extensions "txt" and "csv" would give "Text (*.txt *.csv)".
    if (type.extensions.isEmpty())
        return QStringLiteral("All files (*)");
    QStringList patterns;
    for (const QString &ext : type.extensions)
        patterns << QStringLiteral("*.") + ext;
    return QStringLiteral("Text (%1)").arg(patterns.join(u' '));
}

} // namespace FileTypes1

namespace dialogs {

namespace {
// These are empty until setOpenDialog or setSaveDialog fills them.
OpenDialog gOpen;
SaveDialog gSave;
} // namespace

QString getOpenFile(QWidget *parent, const FileType &type)
{
    // A replacement gets the type itself, so no filter text is built for it.
    if (gOpen)
        return gOpen(parent, type);
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        FileTypes1::nameFilter(type));
}

QString getSaveFile(QWidget *parent, const FileType &type, const QString &proposedName)
{
    if (gSave)
        return gSave(parent, type, proposedName);
    return QFileDialog::getSaveFileName(parent, QString(), proposedName,
                                        FileTypes1::nameFilter(type));
}

void setOpenDialog(OpenDialog dialog)
{
    // Moving in an empty function clears the replacement, so getOpenFile goes back to the Qt
    // dialog.
    gOpen = std::move(dialog);
}

void setSaveDialog(SaveDialog dialog)
{
    gSave = std::move(dialog);
}

} // namespace dialogs
