// flitbench-sim: plays the drone on this computer, so lessons can be
// prepared, pupils can practise and tests can run without a drone.

#include "SimServer.h"

#include "common/Console.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Reports a command-line mistake on standard error under the program's name and returns 2. A
// server that fails to start exits with 1 instead, and a clean stop exits with 0, so callers can
// tell the three outcomes apart.
int fail(const QString &message)
{
    std::fprintf(stderr, "flitbench-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before the parser reads QCoreApplication::arguments() and
    // before the server makes its sockets and timers.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("flitbench-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLITBENCH_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "flitbench-sim plays a small drone on this computer, so that flights can be prepared,\n"
        "practised and tested with no drone at all.\n"
        "\n"
        "It answers the drone's text commands over UDP, sends its state datagrams to port 8890\n"
        "and, after \"streamon\", a test video (made by ffmpeg) to port 11111 of the address\n"
        "that sent \"command\"."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 127.0.0.2)."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Command port (default 8889; 0 picks a free one)."),
                                  QStringLiteral("port"), QString::number(sim::kCommandPort));
    const QCommandLineOption allowNonLoopback(
        QStringLiteral("allow-non-loopback"),
        QStringLiteral("Allow an --address that is not a loopback address."));
    const QCommandLineOption timeScale(
        QStringLiteral("time-scale"),
        QStringLiteral("Multiply every flight duration by this factor (default 1; 0.05 runs "
                       "twenty times faster)."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption sdk(
        QStringLiteral("sdk"),
        QStringLiteral("The drone's SDK version: 1.3, 2.0 (default) or 3.0. It answers \"unknown "
                       "command\" to the commands of later versions; its state datagrams have no "
                       "mission pad fields in 1.3, and in 2.0 only after \"mon\"."),
        QStringLiteral("version"), QStringLiteral("2.0"));
    const QCommandLineOption battery(QStringLiteral("battery"),
                                     QStringLiteral("Battery charge at start, 1 to 100 (default 100)."),
                                     QStringLiteral("percent"), QStringLiteral("100"));
    const QCommandLineOption times(
        QStringLiteral("times"),
        QStringLiteral("End each answer's line with the moment it left, and print a line for each picture "
                       "of the video, on this computer's monotonic clock in ms (\"takeoff -> ok @ "
                       "81234.567\", \"picture 45 @ 81236.012\"): tests line them up with a flight."));
    parser.addOptions({address, port, allowNonLoopback, timeScale, sdk, battery, times});

    // An unknown option or a missing value comes back here rather than ending the program, so it
    // leaves through fail with status 2 and a pointer to --help.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"));
    // --help-all is added by addHelpOption but is checked by name here. showHelp(0) and
    // showVersion end the program themselves, so nothing below runs after them.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    sim::ServerOptions options;
    // Text that is not an IP address yields a null QHostAddress, which the next check refuses.
    options.address = QHostAddress(parser.value(address));
    if (options.address.isNull())
        return fail(QStringLiteral("not an IP address: %1").arg(parser.value(address)));
    if (!options.address.isLoopback() && !parser.isSet(allowNonLoopback)) {
        return fail(QStringLiteral("%1 is not a loopback address; the simulator listens on "
                                   "loopback only unless --allow-non-loopback is given")
                        .arg(parser.value(address)));
    }
    bool ok = false;
    // toUInt refuses signs and non-digits, but a value such as "70000" parses, so the quint16
    // bound is checked by hand. "0" passes and asks for any free port.
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535)
        return fail(QStringLiteral("not a port: %1").arg(parser.value(port)));
    options.port = quint16(portValue);
    options.timeScale = parser.value(timeScale).toDouble(&ok);
    // The range is written as a negated test so that a NaN, which compares false with every
    // number, is refused as well. 0 is also refused, since it is below 0.001.
    if (!ok || !(options.timeScale >= 0.001 && options.timeScale <= 1000))
        return fail(QStringLiteral("the time scale must be a number from 0.001 to 1000"));
    const std::optional<plan::Sdk> version = plan::sdkFromName(parser.value(sdk));
    if (!version)
        return fail(QStringLiteral("--sdk takes 1.3, 2.0 or 3.0"));
    options.model.sdk = *version;
    // toInt fails on "50.5" or "full", and the bounds then refuse 0 and anything above 100.
    options.model.battery = parser.value(battery).toInt(&ok);
    if (!ok || options.model.battery < 1 || options.model.battery > 100)
        return fail(QStringLiteral("the battery charge must be a whole number from 1 to 100"));
    // The live status line is kept only when standard output is a terminal, so output piped to a
    // file or a test holds log lines alone.
    options.statusLine = console::stdoutIsTerminal();
    options.times = parser.isSet(times);

    sim::SimServer server(options);
    QString error;
    // A start failure exits with 1, apart from the option errors above.
    if (!server.start(&error)) {
        std::fprintf(stderr, "flitbench-sim: %s\n", qPrintable(error));
        return 1;
    }
    // The port printed is the socket's own, so with --port 0 this line shows the port that was
    // actually picked.
    server.print(QStringLiteral("flitbench-sim: listening on %1 as a drone of SDK %2 (telemetry and video "
                                "go to the address that sends \"command\")")
                     .arg(sim::endpoint(server.address(), server.port()), plan::sdkName(options.model.sdk)));

    // Ctrl+C, a termination request or a closed terminal ends it cleanly.
    console::onStopRequest(app, [&app] { app.quit(); });
    // Runs until the stop handler calls quit.
    app.exec();

    // Stops the video child and the timers and clears the status line once the event loop has
    // returned, so the last log line stands alone.
    server.shutdown();
    server.print(QStringLiteral("flitbench-sim: stopped"));
    console::finished();
    return 0;
}
