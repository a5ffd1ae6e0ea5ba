#pragma once
// A program run to its end as from a terminal with no display, for tests of
// what programs print: their version, their help, the package tools'
// verdicts.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace command {

struct Result {
    bool finished = false;   // ended by itself, in time, without crashing
    int code = -1;
    QString out;
    QString err;

    bool succeeded() const { return finished && code == 0; }
    // For a failure message: the exit code and all the program printed.
    QByteArray said() const;
};

// Runs `program` (looked for on the PATH when named without a folder)
// with no display to reach (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// removed) and the variables `extra` set; it is killed after `ms`.
Result run(const QString &program, const QStringList &arguments,
           const QList<QPair<QString, QString>> &extra = {}, int ms = 60000);

} // namespace command
