#include "app/App.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// --help and --version are answered before the window system is reached,
// so that they work in a terminal without a display. Qt shows the answer
// on standard output, or, on Windows when the program has no console to
// print to (it is started from Explorer, or from a prompt, which does not
// wait for a windowed program), in a message box. Every other argument is
// left to the application as before: Qt's own options (-platform, -style,
// -reverse...) are read as whole words, never as runs of one-letter
// options.
void answerHelpOrVersion(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Flitbench flies a small drone from this computer over the drone's Wi-Fi, with buttons,\n"
        "stick pads, a gamepad or the keys, shows its telemetry and video, and records and\n"
        "plays back its flights."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(reviewOption());   // listed here, read by the application
    parser.parse(arguments);   // what it does not know is Qt's or the application's
    if (!parser.isSet(help) && !parser.isSet(version) && !parser.isSet(QStringLiteral("help-all")))
        return;
    QCoreApplication app(argc, argv);
    if (parser.isSet(version))
        parser.showVersion();
    parser.showHelp(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Flitbench"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLITBENCH_VERSION));
    answerHelpOrVersion(argc, argv);
    // The desktop entry a window belongs to, for its icon and name in the
    // desktop's task bar (Wayland has no other way to tell).
    QGuiApplication::setDesktopFileName(QStringLiteral(FLITBENCH_APP_ID));
    return runFlitbench(argc, argv);
}
