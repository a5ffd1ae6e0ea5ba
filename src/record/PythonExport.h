#pragma once
// A flight plan's "Original" form as a Python 3 program that flies it:
// only the standard library, the drone's address as a setting at the top,
// a few short functions (send a command and print its answer, hold the
// sticks, land) and the flight as plain lines, one per command, with the
// recorded pauses. Pure text work; the Record & Play window writes the file.
//
// The program sends from a UDP port of its own (any free one: a drone
// answers to the port a command came from, and the simulator may hold 8889
// on the same computer). Each command is given as long to answer as
// flitbench-play gives it (answers::Windows: the base window plus what the
// command takes by the drone's rules); an error, a missing answer or
// Ctrl+C lands the drone, "land" going out again until it is answered.

#include <QString>

namespace record::python {

struct ExportOptions {
    // The drone the program flies; it stands at the top of the program,
    // where a user changes it (a simulator on 127.0.0.2, say).
    QString droneAddress = QStringLiteral("192.168.10.1");
    quint16 dronePort = 8889;
    // The file's name, for the line that says how to run it.
    QString fileName = QStringLiteral("flight.py");
};

// The program for the text of the "Original" form (lines such as
// "forward 50:WAIT120", read as PLAY reads them). Commands are sent
// without the blanks around them; a line that holds only a pause stays a
// pause. "command" is sent first when the plan does not begin with it (a
// drone takes nothing else before it); a "Disconnect" line of the
// recording lands the drone, as the recording's other forms say. A plan
// that ends in the air says so in a comment. Lines end with "\n".
QString program(const QString &originalText, const ExportOptions &options = {});

// Text as a Python string literal in double quotes: backslashes, quotes
// and characters that cannot stand in a source line are escaped.
QString literal(const QString &text);

// Seconds as the program writes them: at most three decimals, at least
// one ("0.5", "6.667", "11.0").
QString seconds(double value);

} // namespace record::python
