/*
 * Generates a standalone Python 3 program that replays the "Original" form to the drone over UDP.
 * program() parses the form into a play queue and turns each line into a fly(), sticks() or
 * pause() call. The answer window comes from answers::Windows and the pause is in seconds. A
 * "command" step is put in front when the form does not start with one. The steps, rebuilt as a
 * form, go to plan::checkPlan to find a drone left in the air. The template's @NAME@ placeholders
 * are then filled in a single pass. literal() and seconds() write Python string and number
 * literals.
 */
#include "record/PythonExport.h"

#include "common/TextUtil.h"
#include "link/AnswerBook.h"
#include "plan/PlanCheck.h"
#include "record/PlayQueue.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace record::python {

namespace {

// The program around the flight. Each @NAME@ is filled in by program();
// @FLIGHT@ becomes the body of flight(), one indented line per step.
const char kTemplate[] =
    R"PY(#!/usr/bin/env python3
# A flight recorded with Flitbench, as a Python program.
#
# It sends the drone the same commands, with the same pauses, as the
# recording it was made from, and prints each answer. It needs Python 3
# and nothing else.
#
# Before you run it: connect this computer to the drone's Wi-Fi and put
# the drone on the floor with room all around it. Then run
#     python3 @FILE@        (on Windows: py @FILE@)
# Press Ctrl+C at any time: the drone lands.

import signal
import socket
import sys
import time

# ---- Settings -------------------------------------------------------------

# The drone's address on its own Wi-Fi, and the port it takes commands on.
DRONE_ADDRESS = @ADDRESS@
DRONE_PORT = @PORT@

# How long the drone may take to answer "land": the landing takes about
# 4 s, and the radio can be slow.
LANDING_TAKES = @LANDING@

# ---- Talking to the drone -------------------------------------------------

# The drone answers to the port a command came from. Port 0 lets the
# computer pick any free port, so this program also runs beside another one
# that uses the drone's port (flitbench-sim, say).
drone = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
drone.bind(("", 0))

# The command still waiting for its answer (None when none is), and until
# when the drone may be busy with it: land() needs both.
waiting_for = None
busy_until = 0.0


class FlightError(Exception):
    """The drone answered with an error, or did not answer in time."""


def send(command):
    """Sends one command to the drone."""
    drone.sendto(command.encode("utf-8"), (DRONE_ADDRESS, DRONE_PORT))


def wait_for_answer(seconds):
    """Waits up to `seconds` for the drone's answer and returns it as text,
    or None when none came in time."""
    deadline = time.monotonic() + seconds
    while True:
        # A tenth of a second at a time, so that Ctrl+C is felt at once.
        drone.settimeout(min(0.1, max(0.0, deadline - time.monotonic())))
        try:
            data, sender = drone.recvfrom(1024)
            if sender[0] == DRONE_ADDRESS:
                return data.decode("utf-8", "replace").strip()
        except (socket.timeout, BlockingIOError):
            pass  # nothing came
        except ConnectionResetError:
            pass  # Windows: an earlier datagram found nobody listening
        if time.monotonic() >= deadline:
            return None


def forget_late_answers():
    """Prints and drops the answers that came after their command's time
    was up, so that none of them is taken for the next command's answer."""
    answer = wait_for_answer(0)
    while answer is not None:
        print("(late answer:", answer + ")")
        answer = wait_for_answer(0)


def is_error(answer):
    """Drones write their errors in several ways: "error", "error Motor
    stop", "Error. Not valid marker", "unknown command: stop"..."""
    text = answer.lower()
    return ((text.startswith("error") and not text[5:6].isalpha())
            or text.startswith("unknown command")
            or text == "out of range")


def wait_until(moment):
    """Waits until time.monotonic() reaches `moment`."""
    while time.monotonic() < moment:
        time.sleep(max(0.0, min(0.1, moment - time.monotonic())))


def fly(command, answer_within, pause):
    """Sends a command, prints the drone's answer, and waits out the rest
    of the pause that followed the command in the recording.

    answer_within: the seconds the drone may take to answer: what the
)PY"
    R"PY(        command takes by the drone's rules, and 5 s more for the radio.
    pause: the seconds from this command to the next one."""
    global waiting_for, busy_until
    started = time.monotonic()
    forget_late_answers()
    send(command)
    waiting_for = command
    busy_until = started + answer_within
    answer = wait_for_answer(answer_within)
    if answer is None:
        raise FlightError(command + ": no answer within " + str(answer_within) + " s")
    waiting_for = None
    print(command, "->", answer)
    if is_error(answer):
        raise FlightError(command + ": the drone answered \"" + answer + "\"")
    wait_until(started + pause)


def sticks(command, pause):
    """Flies by the sticks: "rc" and four values from -100 to 100 (left or
    right, back or forward, down or up, turn). The drone does not answer,
    and flies by the last values it heard until new ones come. The radio
    can lose a datagram, so the command goes out again every 0.1 s during
    its pause, and "rc 0 0 0 0" (the sticks back in the centre) three more
    times."""
    started = time.monotonic()
    send(command)
    print(command)
    if command.split()[1:] == ["0", "0", "0", "0"]:
        copies = 3
    else:
        copies = round(pause * 10) - 1
    for copy in range(1, copies + 1):
        wait_until(started + 0.1 * copy)
        send(command)
    wait_until(started + pause)


def pause(seconds):
    """Waits, sending nothing."""
    wait_until(time.monotonic() + seconds)


def land():
    """Lands the drone, after an error or on Ctrl+C.

    The radio can lose a datagram, and a drone busy with a move refuses
    "land" until the move is done. So "land" goes out again until the
    drone answers "ok": three times 0.2 s apart (Ctrl+C cannot stop those),
    then once a second. While a move still owes its answer, the first "ok"
    is the move's."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    move_owes_ok = waiting_for is not None and not waiting_for.endswith("?")
    next_copy = time.monotonic()
    give_up = next_copy + LANDING_TAKES
    if waiting_for is not None:
        give_up = max(give_up, busy_until + LANDING_TAKES)
    copy = 0
    try:
        while time.monotonic() < give_up:
            copy = copy + 1
            try:
                send("land")
            except OSError as problem:
                print("land: not sent:", problem)
            if copy == 3:
                signal.signal(signal.SIGINT, signal.default_int_handler)
            next_copy = next_copy + (0.2 if copy < 3 else 1.0)
            while time.monotonic() < next_copy:
                # A drone that is busy, or landing already, refuses the
                # copies: only "ok" counts.
                if wait_for_answer(next_copy - time.monotonic()) != "ok":
                    continue
                if move_owes_ok:
                    print(waiting_for, "-> ok")
                    move_owes_ok = False
                else:
                    print("land -> ok")
                    return
        print("land: no \"ok\" from the drone")
    except KeyboardInterrupt:
        print("land: stopped waiting for the drone's \"ok\"")


# ---- The flight -----------------------------------------------------------
#
# One line for each command of the recording:
#   fly(command, answer_within=seconds, pause=seconds)
#   sticks(command, pause=seconds)    for the sticks, which get no answer

def flight():
@FLIGHT@


def main():
)PY"
    R"PY(    # Ctrl+C stops the flight and lands the drone (on Windows, Ctrl+Break
    # does too).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    if hasattr(signal, "SIGBREAK"):
        signal.signal(signal.SIGBREAK, signal.default_int_handler)
    try:
        flight()
    except KeyboardInterrupt:
        print("Ctrl+C: landing.")
        land()
        return 130
    except FlightError as problem:
        print(problem, "- landing.")
        land()
        return 1
    except OSError as problem:
        print("Network problem:", problem, "- landing.")
        land()
        return 1
    print("Done.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
)PY";

constexpr double kMsPerSecond = 1000.0;
const QString kIndent = QStringLiteral("    ");

// The window arrives in ms and is written in seconds. For instance, "takeoff" with a 20000 ms
// window and a 2 s pause becomes fly("takeoff", answer_within=20.0, pause=2.0), indented once as a
// line of flight().
QString commandLine(const QString &command, qint64 windowMs, double pauseS)
{
    return kIndent + QStringLiteral("fly(%1, answer_within=%2, pause=%3)")
                         .arg(literal(command), seconds(windowMs / kMsPerSecond), seconds(pauseS));
}

// Used when the window is negative, so the line carries no answer_within.
QString sticksLine(const QString &command, double pauseS)
{
    return kIndent + QStringLiteral("sticks(%1, pause=%2)").arg(literal(command), seconds(pauseS));
}

// The drone's words are lower case, and so are the recording's, but for
// "Disconnect", which only Flitbench says.
bool isWord(const QString &command, const char *word)
{
    // An exact, case-sensitive comparison against the word text::word gives at position 1, so
    // "Command" does not count as "command".
    return text::word(command, 1) == QLatin1String(word);
}

} // namespace

QString literal(const QString &text)
{
    QString out = QStringLiteral("\"");
    // By code point: a character beyond 16 bits stays one character (a
    // broken surrogate pair reads as U+FFFD).
    for (const char32_t c : text.toUcs4()) {
        // Backslash and quote are escaped first. A control character written as itself would end
        // or change the literal.
        if (c == U'\\' || c == U'"')
            out += QStringLiteral("\\") + QChar(char16_t(c));
        else if (c < 0x20 || c == 0x7f)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (!QChar::isPrint(c) || c == 0x2028 || c == 0x2029)
            // Editors would break the line at a line or paragraph
            // separator; other invisible characters are shown for what
            // they are.
            out += c > 0xffff ? QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'))
                              : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out + u'"';
}

// Writes a Python float rounded to whole milliseconds, without trailing zeros but with at least
// one decimal. For example, 2.5 gives "2.5", 2 gives "2.0", and 0.01666 gives "0.017".
QString seconds(double value)
{
    QString s = QString::number(value, 'f', 3);
    // Stops at ".0" so the text stays a float literal: "2.000" becomes "2.00" and then "2.0".
    while (s.endsWith(u'0') && !s.endsWith(QLatin1String(".0")))
        s.chop(1);
    return s;
}

QString program(const QString &originalText, const ExportOptions &options)
{
    // parsePlayQueue splits only at CR LF, so forms with LF or CR line ends are unified first.
    const QString planText = text::unifyLineEnds(originalText, u"\r\n");
    const QList<PlayLine> plan = parsePlayQueue(planText);
    // One instance serves the whole flight and is asked once per flown command, in flight order.
    // LANDING below asks a separate, fresh instance about "land" alone.
    answers::Windows windows;
    QStringList steps;
    // Holds the inserted "command" and the "land" that replaces "Disconnect", as the program flies
    // them, so the check judges the same flight the Python program makes.
    QStringList flown;   // the plan as the program flies it, for the check
    const auto fly = [&](const QString &command, double pauseS) {
        // Stick commands get no answer (a window of -1).
        const qint64 windowMs = windows.next(command);
        steps << (windowMs < 0 ? sticksLine(command, pauseS) : commandLine(command, windowMs, pauseS));
        // Converts the pause back to ticks in the form's "command:WAITticks" syntax with 12
        // significant digits. For example, 2.0083333333 s gives "120.499999998", close enough that
        // the check sees the recorded wait.
        flown << QStringLiteral("%1:WAIT%2").arg(command).arg(pauseS * double(kTicksPerSecond), 0, 'g', 12);
    };
    for (const PlayLine &line : plan) {
        QString command = line.command.trimmed();
        // For example, 2008333333 ns is 2.008333333 s; seconds() later writes it as "2.008".
        const double pauseS = double(line.waitNs) / double(kNsPerSecond);
        // Checked before the empty-command case, so a form whose first line is only a pause still
        // starts with "command".
        if (steps.isEmpty() && !isWord(command, "command")) {
            steps << kIndent + QStringLiteral("# A drone takes no other command before \"command\".");
            fly(QStringLiteral("command"), 0);
        }
        // A line with no command text, such as ":WAIT60", only waits. It is not added to flown, so
        // the check does not see it.
        if (command.isEmpty()) {
            steps << kIndent + QStringLiteral("pause(%1)").arg(seconds(pauseS));
            continue;
        }
        // Case-sensitive, because only Flitbench writes "Disconnect". The drone is sent "land" in
        // its place.
        if (command == QLatin1String("Disconnect")) {
            steps << kIndent + QStringLiteral("# Flitbench disconnected here: the drone lands.");
            command = QStringLiteral("land");
        }
        fly(command, pauseS);
    }
    // An empty form still gets one step, because a Python def with an empty body does not compile.
    if (steps.isEmpty())
        fly(QStringLiteral("command"), 0);
    // The rebuilt plan is joined with CR LF like a form. Only the EndsInAir problem is used, and
    // the loop breaks so the note is written at most once.
    const plan::CheckResult check = plan::checkPlan(flown.join(QLatin1String("\r\n")));
    for (const plan::Problem &problem : check.problems) {
        if (problem.kind == plan::Problem::Kind::EndsInAir) {
            steps << kIndent + QStringLiteral("# The recording ends with the drone in the air: it lands")
                  << kIndent + QStringLiteral("# by itself 15 s after its last command.");
            break;
        }
    }

    // A name with blanks is one word to a command line only in quotes; a
    // control character would end the comment's line.
    QString fileName = options.fileName;
    // Control characters are dropped because the file name goes into a comment line of the
    // template, which they would break.
    fileName.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    // Quoted so that a name with blanks is one argument on the command line the comment shows.
    if (fileName.contains(u' '))
        fileName = u'"' + fileName + u'"';
    // The keys match the template's placeholder names. FLIGHT is joined with "\n", the line end
    // the template itself uses.
    const QHash<QString, QString> fill = {
        {QStringLiteral("FILE"), fileName},
        {QStringLiteral("ADDRESS"), literal(options.droneAddress)},
        {QStringLiteral("PORT"), QString::number(options.dronePort)},
        {QStringLiteral("LANDING"), seconds(answers::Windows().next(QStringLiteral("land")) / kMsPerSecond)},
        {QStringLiteral("FLIGHT"), steps.join(u'\n')},
    };
    // In one pass, so that nothing filled in is read as a placeholder.
    const QString program = QString::fromUtf8(kTemplate);
    // Static, so the expression is compiled once. It matches only capital letters between the @
    // signs.
    static const QRegularExpression placeholder(QStringLiteral("@([A-Z]+)@"));
    QString out;
    qsizetype done = 0;
    // Each match copies the text before it and then its fill. The output is never scanned again,
    // so filled-in text such as an address holding "@PORT@" stays as written. A name with no entry
    // in fill becomes empty.
    for (const QRegularExpressionMatch &m : placeholder.globalMatch(program)) {
        out += QStringView(program).mid(done, m.capturedStart() - done);
        out += fill.value(m.captured(1));
        done = m.capturedEnd();
    }
    // The text after the last placeholder.
    out += QStringView(program).mid(done);
    return out;
}

} // namespace record::python
