#pragma once
// The file types the file dialogs filter by, and the dialogs themselves:
// where they start, and the folder they remember between runs for each
// kind of file. Tests replace the dialogs so that nothing waits for a
// user.

#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSettings;
class QWidget;

struct FileType {
    QString name;
    QStringList extensions;   // empty: every file
    // The settings key that keeps the folder of the file last chosen for
    // this type; empty: none is kept, and the dialogs start where the
    // platform's dialog does.
    QString folderKey;
    QString label = QStringLiteral("Text");   // what the dialog's filter calls them
    // Where the dialogs start before a folder is kept.
    QStandardPaths::StandardLocation firstFolder = QStandardPaths::DocumentsLocation;
};

namespace FileTypes1 {
extern const FileType anytype;    // the video player chooser lists every file
extern const FileType TEXTTYPE;   // flight plan files: ".txt", folder kept
// Exports, each kind with a folder of its own, first the pictures folder:
extern const FileType PNGTYPE;    // pictures of the plots or the flight path
extern const FileType SVGTYPE;    // drawings of the flight path
extern const FileType CSVTYPE;    // rows of a flight log; also opening a log
extern const FileType FLIGHTTYPE; // a flight to review: its log or a recording
// The filter text of a dialog showing only files of this type.
QString nameFilter(const FileType &type);
} // namespace FileTypes1

namespace dialogs {

// Each returns the chosen file's path, or an empty text when cancelled.
// The open dialog starts in `folder` (empty: where the platform's dialog
// starts); the save dialog proposes `proposedPath`, a name in the folder
// it starts in (or the bare name).
using OpenDialog =
    std::function<QString(QWidget *parent, const FileType &type, const QString &folder)>;
using SaveDialog =
    std::function<QString(QWidget *parent, const FileType &type, const QString &proposedPath)>;

// The dialogs start in startFolder(type); the save dialog proposes
// `proposedName` there. A chosen file's folder becomes the type's
// remembered folder; a cancelled dialog changes nothing.
QString getOpenFile(QWidget *parent, const FileType &type);
QString getSaveFile(QWidget *parent, const FileType &type, const QString &proposedName);
// An open dialog that starts in `folder`, a place of the program's own
// (the flight logs), whatever the type remembers; it remembers nothing.
QString getOpenFile(QWidget *parent, const FileType &type, const QString &folder);

// Where the dialogs for the type start: the folder of the file last chosen
// for it, in this run or an earlier one, while that folder exists; the
// type's firstFolder before that (the documents or the pictures folder).
// Empty for a type that keeps none. (Started from the Start menu, the
// current folder is the program's own, where the user may not write.)
QString startFolder(const FileType &type);

// Replace the real dialogs; an empty function brings them back.
void setOpenDialog(OpenDialog dialog);
void setSaveDialog(SaveDialog dialog);

// The remembered folders live in the user's settings for Flitbench; with
// a path, in that INI file instead (tests keep the user's settings
// untouched). An empty path brings the user's settings back.
void setSettingsFile(const QString &path);
// Those settings, for what else the windows keep between runs.
std::unique_ptr<QSettings> settings();

} // namespace dialogs
