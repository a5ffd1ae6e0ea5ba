// Platform differences: line ends, the player's name and which files may be
// the player, UDP error reporting, and children that must not outlive us.

#include "common/Platform.h"

#include <QAbstractSocket>
#include <QFileInfo>
#include <QProcess>

#if defined(Q_OS_WIN)
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <winsock2.h>   // before windows.h, which would bring the old winsock
#  include <windows.h>
// Declared in mstcpip.h, which needs more headers before it; its value is
// part of Winsock's documented interface.
#  ifndef SIO_UDP_CONNRESET
#    define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#  endif
#elif defined(Q_OS_LINUX)
#  include <csignal>
#  include <sys/prctl.h>
#  include <unistd.h>
#endif

namespace platform {

QString lineEnd()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

QString playerFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ffplay.exe");
#else
    return QStringLiteral("ffplay");
#endif
}

bool stopPortUnreachableErrors(QAbstractSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor == -1)
        return false;
#ifdef Q_OS_WIN
    BOOL report = FALSE;
    DWORD returned = 0;
    return WSAIoctl(SOCKET(descriptor), SIO_UDP_CONNRESET, &report, DWORD(sizeof report), nullptr,
                    0, &returned, nullptr, nullptr)
           == 0;
#else
    return true;
#endif
}

PlayerRule playerRule()
{
#ifdef Q_OS_WIN
    return PlayerRule::ExeOnly;
#else
    return PlayerRule::AnyFile;
#endif
}

QString playerRefusal(const QString &path, PlayerRule rule)
{
    if (rule == PlayerRule::AnyFile || path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return {};
    return QStringLiteral("%1 was not taken as the video player: only a program ending in .exe can be.")
        .arg(QFileInfo(path).fileName());
}

#ifdef Q_OS_WIN
namespace {

// The one job of the program's children. Its handle is never closed: the
// system closes it when the program ends, and that ends the children.
HANDLE childrenJob()
{
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                         DWORD(sizeof limits))) {
                CloseHandle(made);
                made = nullptr;
            }
        }
        return made;
    }();
    return job;
}

void putIntoChildrenJob(qint64 pid)
{
    const HANDLE job = childrenJob();
    if (!job || pid <= 0)
        return;
    // The child is not yet waited for, so its id still names it.
    const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
    if (!child)
        return;
    AssignProcessToJobObject(job, child);
    CloseHandle(child);
}

} // namespace
#endif

void bindToProgramLife(QProcess &process)
{
#if defined(Q_OS_LINUX)
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: only calls that are safe
    // there. The death signal follows the thread that forked.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Gone before the request was made: the signal will never come.
        if (::getppid() != parent)
            ::_exit(127);
    });
#elif defined(Q_OS_WIN)
    // A marker child keeps a second call from connecting twice.
    const QString marker = QStringLiteral("platform.boundToProgramLife");
    if (process.findChild<QObject *>(marker, Qt::FindDirectChildrenOnly))
        return;
    auto *tie = new QObject(&process);
    tie->setObjectName(marker);
    QObject::connect(&process, &QProcess::started, tie,
                     [&process] { putIntoChildrenJob(process.processId()); });
#else
    Q_UNUSED(process);
#endif
}

} // namespace platform
