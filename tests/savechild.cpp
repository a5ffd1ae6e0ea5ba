// A child for the interrupted-save test: saves a large flight plan over and
// over through the program's own save function, alternating between two
// contents, and says so on its standard output:
//
//   savechild <file>         "saving N" before and "saved N" after save N
//                            (odd N: content A, even N: content B)
//   savechild --emit A|B     the bytes of content A or B, nothing else
//
// The test kills it with SIGKILL at varied moments and checks the file.

#include "record/FlightPlan.h"
#include "record/FlightPlanFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>
#include <cstdio>

namespace fp = record::flightplan;

namespace {

// A few megabytes, so that one save takes a while: long enough to be
// killed in the middle of it.
constexpr int kLinesPerForm = 24000;
// Ends the loop by itself should nobody kill it.
constexpr int kMaxSaves = 2000;

std::array<QString, fp::kForms> content(QChar which)
{
    std::array<QString, fp::kForms> texts;
    for (int form = 0; form < fp::kForms; ++form) {
        QString &text = texts[form];
        text.reserve(kLinesPerForm * 32);
        for (int line = 0; line < kLinesPerForm; ++line)
            text += QStringLiteral("%1%2 forward %3:WAIT120\r\n").arg(which).arg(form).arg(line);
    }
    return texts;
}

void say(const char *what, int n)
{
    std::printf("%s %d\n", what, n);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--emit")
        && (args[2] == QLatin1String("A") || args[2] == QLatin1String("B"))) {
        const QByteArray bytes = fp::build(content(args[2].front()));
        return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
                   ? 0
                   : 1;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: savechild <file> | savechild --emit A|B\n");
        return 2;
    }
    const std::array<std::array<QString, fp::kForms>, 2> contents = {content(u'A'), content(u'B')};
    for (int n = 1; n <= kMaxSaves; ++n) {
        say("saving", n);
        QString reason;
        if (!flightplan::saveFile(args[1], contents[(n - 1) % 2], &reason)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(reason));
            return 1;
        }
        say("saved", n);
    }
    return 0;
}
