// Renders both windows, as they open, to PNG files: a quick look at the
// layout without a display. Nothing is sent: the windows are only drawn.
//   snapshot OUTPUT_FOLDER

#include "app/App.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: snapshot OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir folder;   // no player beside the program
    App::setProgramFolder(folder.path());
    App::Event_Open();
    QCoreApplication::processEvents();
    const bool ok = App::CntWin().grab().save(out.filePath("controller.png"))
                    && App::RecWin().grab().save(out.filePath("record-and-play.png"));
    App::DestroyWindows();
    return ok ? 0 : 1;
}
