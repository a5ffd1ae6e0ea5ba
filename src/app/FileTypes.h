#pragma once
// The file types the file dialogs filter by, and the dialogs themselves.
// Tests replace the dialogs so that nothing waits for a user.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct FileType {
    QString name;
    QStringList extensions;   // empty: every file
};

namespace FileTypes1 {
extern const FileType anytype;    // the video player chooser lists every file
extern const FileType TEXTTYPE;   // flight plan files: ".txt"
// The filter text of a dialog showing only files of this type.
QString nameFilter(const FileType &type);
} // namespace FileTypes1

namespace dialogs {

// Each returns the chosen file's path, or an empty text when cancelled.
using OpenDialog = std::function<QString(QWidget *parent, const FileType &type)>;
using SaveDialog =
    std::function<QString(QWidget *parent, const FileType &type, const QString &proposedName)>;

QString getOpenFile(QWidget *parent, const FileType &type);
QString getSaveFile(QWidget *parent, const FileType &type, const QString &proposedName);

// Replace the real dialogs; an empty function brings them back.
void setOpenDialog(OpenDialog dialog);
void setSaveDialog(SaveDialog dialog);

} // namespace dialogs
