/*
 * Runs a program to its end with the display variables removed and the extra ones set, then
 * gathers its exit code and both outputs into a Result whose said() text serves failure messages.
 */
#include "Command.h"

#include <QProcess>

namespace command {

QByteArray Result::said() const
{
    return QStringLiteral("exit %1\n%2%3").arg(code).arg(out, err).toUtf8();
}

Result run(const QString &program, const QStringList &arguments, const QList<QPair<QString, QString>> &extra,
           int ms)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : extra)
        environment.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    // A time-out and a crash both leave finished false; the process is then killed and waited for,
    // so its exit code and output can still be read.
    result.finished = process.waitForFinished(ms) && process.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace command
