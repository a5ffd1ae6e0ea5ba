// flitbench-play: flies a flight plan file from the command line, on one
// drone or several at once, as PLAY does in the Record & Play window.

#include "PlayRun.h"

#include "common/Console.h"
#include "plan/PlanCheck.h"
#include "record/FlightPlan.h"
#include "record/FlightPlanFile.h"
#include "record/PlayQueue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <algorithm>
#include <cstdio>

namespace {

// Indexed by a form number that has already passed the check against record::flightplan::kForms;
// the name appears in the start-up line and in the message for a form with no commands.
const char *const kFormNames[] = {"Original", "MJ", "SR", "QB", "SR Q", "QB Q"};

// Each run line, PlayRun's included, goes to standard output through console::writeOut as UTF-8
// with its newline added.
void print(const QString &line)
{
    console::writeOut((line + u'\n').toUtf8());
}

// Bad usage and an unreadable file both end here: the message goes to standard error and the exit
// code is 2, as the help text promises.
int usage(const QString &message)
{
    std::fprintf(stderr, "flitbench-play: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("flitbench-play"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FLITBENCH_VERSION));
    // Output piped into a program that has ended must not end this one
    // before its drones have landed.
    console::keepRunningWithoutOutput();

    QCommandLineParser parser;
    // %1 is answers::kBaseWindowMs given in seconds, the extra time each command gets beyond what
    // the drone needs.
    parser.setApplicationDescription(QStringLiteral(
        "flitbench-play flies a flight plan saved by Flitbench on one drone or on several at once.\n"
        "\n"
        "Every command of a form leaves at its recorded time, answered or not. It prints each\n"
        "command, each drone's answer and a summary. Each answer is matched to its own command;\n"
        "a command is given the time the drone needs for it (a move at the plan's speed, a\n"
        "take-off) and %1 s more. Exit code 0 when every answer was \"ok\" or a query's answer,\n"
        "1 when a drone answered with an error or not in time, 2 for bad usage or a file that\n"
        "cannot be read. Ctrl+C, a termination request or a closed terminal lands every drone\n"
        "(\"land\" is repeated until answered); asked again after that, the program ends at once.")
        .arg(answers::kBaseWindowMs / 1000));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    // No default value is given here: when --address is absent, the default drone is supplied
    // where the addresses are read.
    const QCommandLineOption address(
        QStringLiteral("address"),
        QStringLiteral("A drone's address; give it once per drone (default 192.168.10.1)."),
        QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The drones' command port (default 8889)."),
                                  QStringLiteral("port"), QStringLiteral("8889"));
    const QCommandLineOption form(
        QStringLiteral("form"),
        QStringLiteral("The form to fly, 0 (\"Original\", the default) to 5."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption timeScale(
        QStringLiteral("time-scale"),
        QStringLiteral("Multiply the plan's pauses by this factor (default 1; 0.1 for a dry "
                       "run against flitbench-sim --time-scale 0.1). The pauses, and below 1 the "
                       "least time a drone's answer can take (a simulator at the same scale "
                       "answers sooner); each command is still given the drone's whole time "
                       "to answer."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption stopOnError(
        QStringLiteral("stop-on-error"),
        QStringLiteral("At the first error, or a command not answered in time, land every "
                       "drone and stop."));
    const QCommandLineOption checkOnly(
        QStringLiteral("check"),
        QStringLiteral("Fly nothing: print what the drone would refuse or do by itself, with "
                       "the plan's time, length, highest point and farthest distance (the "
                       "ceiling, room and SDK version of the Flight Path window count); exit "
                       "code 1 when there is a problem (notes do not count)."));
    const QCommandLineOption fenceOption(
        QStringLiteral("fence"),
        QStringLiteral("Hold the drones inside the room fence: the ceiling and room of the "
                       "Flight Path window. A command whose way would leave the room or pass "
                       "the ceiling is not sent (it counts as an error), stick values towards "
                       "them are cut, and a drone found past them is stopped."));
    const QCommandLineOption sdk(
        QStringLiteral("sdk"),
        QStringLiteral("The drones' SDK version the plan is read for: 1.3, 2.0 or 3.0 (default: "
                       "the Flight Path window's choice, 2.0 at first)."),
        QStringLiteral("version"));
    parser.addOptions({address, port, form, timeScale, stopOnError, checkOnly, fenceOption, sdk});
    parser.addPositionalArgument(QStringLiteral("PLAN.txt"), QStringLiteral("The flight plan file."));

    // parse() rather than process(), so a bad option returns exit code 2 through usage();
    // showHelp(0) and showVersion() end the program themselves.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText() + QStringLiteral(" (see --help)"));
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage(QStringLiteral("give one flight plan file (see --help)"));

    PlayOptions options;
    // values() keeps every --address in order, one drone each; a repeated address is refused,
    // because QHostAddress compares equal for the same text.
    const QStringList addresses = parser.isSet(address) ? parser.values(address)
                                                        : QStringList{QStringLiteral("192.168.10.1")};
    for (const QString &a : addresses) {
        const QHostAddress drone(a);
        if (drone.isNull())
            return usage(QStringLiteral("not an IP address: %1").arg(a));
        if (options.drones.contains(drone))
            return usage(QStringLiteral("the same drone twice: %1").arg(a));
        options.drones << drone;
    }
    bool ok = false;
    // toUInt() fails on a sign or on text, and the 1 to 65535 range keeps the quint16 cast below
    // from wrapping.
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue < 1 || portValue > 65535)
        return usage(QStringLiteral("not a port: %1").arg(parser.value(port)));
    options.port = quint16(portValue);
    const int formIndex = parser.value(form).toInt(&ok);
    if (!ok || formIndex < 0 || formIndex >= record::flightplan::kForms)
        return usage(QStringLiteral("--form takes 0 to 5"));
    options.timeScale = parser.value(timeScale).toDouble(&ok);
    // The negated range also refuses NaN, since every comparison with it is false.
    if (!ok || !(options.timeScale >= 0.001 && options.timeScale <= 1000))
        return usage(QStringLiteral("the time scale must be a number from 0.001 to 1000"));
    // A dry run against a simulator at the same scale: its answers come
    // that much sooner too.
    options.dronePace = std::min(1.0, options.timeScale);
    options.stopOnError = parser.isSet(stopOnError);
    // The ceiling, the room box and the version are the Flight Path window's.
    const QSettings settings(QSettings::UserScope, QStringLiteral("Flitbench"), QStringLiteral("Flitbench"));
    plan::CheckSettings checkSettings = plan::loadCheckSettings(settings);
    if (parser.isSet(sdk)) {
        const std::optional<plan::Sdk> version = plan::sdkFromName(parser.value(sdk));
        if (!version)
            return usage(QStringLiteral("--sdk takes 1.3, 2.0 or 3.0"));
        // An --sdk version overrides only the saved version; the same checkSettings feed both the
        // check and the fence.
        checkSettings.sdk = *version;
    }

    const QString path = files.first();
    QByteArray bytes;
    QString reason;
    if (!flightplan::readFile(path, &bytes, &reason))
        return usage(QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason));
    // A form number past the parsed forms gives empty text: --check still reports on it, and a
    // flight stops below with "holds no commands" and exit code 2.
    const QStringList forms = record::flightplan::parse(bytes);
    const QString formText = formIndex < forms.size() ? forms[formIndex] : QString();
    const plan::CheckResult checked = plan::checkPlan(formText, checkSettings);
    if (parser.isSet(checkOnly)) {
        const QByteArray report = plan::reportText(checked).toUtf8();
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
        return checked.problemCount() == 0 ? 0 : 1;
    }
    // Only EndsInAir is taken from the check, and only for the summary's note; no problem the
    // check finds stops the flight.
    for (const plan::Problem &problem : checked.problems)
        options.planEndsInAir |= problem.kind == plan::Problem::Kind::EndsInAir;
    // Without --fence, options.fence stays empty and the link holds the drones in no room.
    if (parser.isSet(fenceOption))
        options.fence = checkSettings;

    const QList<record::PlayLine> schedule = record::parsePlayQueue(formText);
    if (schedule.isEmpty()) {
        return usage(QStringLiteral("%1 holds no commands in form %2 (\"%3\")")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(formIndex)
                         .arg(QLatin1String(kFormNames[formIndex])));
    }

    QStringList names;
    for (const QHostAddress &drone : std::as_const(options.drones))
        names << drone.toString();
    print(QStringLiteral("flitbench-play: %1, form %2 (\"%3\"): %4 command(s) to %5, port %6")
              .arg(QDir::toNativeSeparators(path))
              .arg(formIndex)
              .arg(QLatin1String(kFormNames[formIndex]))
              .arg(schedule.size())
              .arg(names.join(QStringLiteral(", ")))
              .arg(options.port));

    // run lives on main's stack for the whole event loop; the stop handler below captures it by
    // reference, so it must not outlive exec().
    PlayRun run(options, print);
    // The run's exit code (0 clean, 1 otherwise) becomes the value exec() returns.
    QObject::connect(&run, &PlayRun::done, &app, [](int code) { QCoreApplication::exit(code); });
    // Ctrl+C, a termination request or a closed terminal lands every drone;
    // more requests until the landing's repeats have left are that one.
    console::onStopRequest(app, [&run] {
        // The request is marked as being handled before interrupt() sends "land"; until
        // landingLeft calls stopAnswered(), further requests count as this one.
        console::answerGoesOn();
        run.interrupt();
    });
    // landingLeft can come from failed() as well as from interrupt(); either way the console
    // learns that the landing and its repeats have gone out.
    QObject::connect(&run, &PlayRun::landingLeft, &app, [] { console::stopAnswered(); });
    QString error;
    // start() fails only when the command socket cannot open; nothing has been sent, and the exit
    // code is 1.
    if (!run.start(schedule, &error)) {
        std::fprintf(stderr, "flitbench-play: cannot open the command socket: %s\n", qPrintable(error));
        return 1;
    }
    // exec() returns once done() has called exit(), at the latest kInterruptedWaitMs after an
    // interrupt.
    const int code = QCoreApplication::exec();
    console::finished();
    return code;
}
