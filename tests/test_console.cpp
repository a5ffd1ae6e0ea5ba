// What console programs get from common/Console on POSIX systems: stop
// requests that come twice before the first is handled are one, output
// written while a request waits comes after the program's answer to it,
// and a closed output is told once and ends nothing. Standard output and
// error are pipes of the test's own for the while; signals are raised in
// this process.

#include "common/Console.h"

#include <QCoreApplication>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One of the standard streams led into a pipe until restored.
class Captured {
public:
    explicit Captured(int fd) : mFd(fd)
    {
        std::fflush(nullptr);
        if (pipe(mPipe) != 0)
            qFatal("no pipe");
        fcntl(mPipe[0], F_SETFL, O_NONBLOCK);
        mSaved = dup(fd);
        dup2(mPipe[1], fd);
    }
    ~Captured()
    {
        restore();
        close(mPipe[0]);
    }
    void restore()
    {
        if (mSaved < 0)
            return;
        std::fflush(nullptr);
        dup2(mSaved, mFd);
        close(mSaved);
        close(mPipe[1]);
        mSaved = -1;
    }
    // The pipe's reader goes away: writes into it fail from now on.
    void closeReader()
    {
        close(mPipe[0]);
        mPipe[0] = open("/dev/null", O_RDONLY);
    }
    QByteArray take()
    {
        QByteArray bytes;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(mPipe[0], buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        return bytes;
    }

private:
    int mFd;
    int mPipe[2] = {-1, -1};
    int mSaved = -1;
};

} // namespace

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    // Run last: the output counts as closed from then on. The write into
    // the closed pipe would end the test if its signal were not ignored.
    void aClosedOutputIsToldOnceAndEndsNothing()
    {
        console::keepRunningWithoutOutput();
        Captured errors(STDERR_FILENO);
        bool written[3] = {};
        {
            Captured out(STDOUT_FILENO);
            written[0] = console::writeOut("read\n");
            out.closeReader();
            written[1] = console::writeOut("lost\n");
            written[2] = console::writeOut("lost too\n");
            out.restore();
        }
        const QByteArray told = errors.take();
        errors.restore();
        QVERIFY(written[0]);
        QVERIFY(!written[1]);
        QVERIFY(!written[2]);
        QCOMPARE(told.count("standard output is closed"), 1);
    }
};

// Stop requests: once one is handled, a further one ends the program, so
// this runs once.
class TestStopRequest : public QObject {
    Q_OBJECT
private slots:
    // Two requests before the event loop has taken the first, and one
    // while the answer goes on after the handler: one call of the handler,
    // and the program lives on. Nothing written since the first request
    // reaches the output before the answer is complete; then all of it, in
    // order.
    void requestsFoldAndOutputWaitsForTheAnswer()
    {
        // The program's own answer to nothing (flitbench-play's landing at
        // its first error) leaves the first request a first one: the
        // program lives on through it.
        console::stopAnswered();
        int calls = 0;
        QByteArray seenWhenCalled = "(not called)";
        Captured out(STDOUT_FILENO);
        console::onStopRequest(*QCoreApplication::instance(), [&] {
            ++calls;
            seenWhenCalled = out.take();
            console::answerGoesOn();
            console::writeOut("answer\n");
        });
        std::raise(SIGHUP);
        console::writeOut("meanwhile\n");
        std::raise(SIGHUP);
        for (int waited = 0; calls == 0 && waited < 5000; waited += 20)
            QTest::qWait(20);
        std::raise(SIGTERM);
        console::writeOut("later\n");
        QTest::qWait(200);   // a second call would come within this
        const QByteArray beforeAnswered = out.take();
        console::stopAnswered();
        const QByteArray after = out.take();
        out.restore();
        QCOMPARE(calls, 1);
        QCOMPARE(seenWhenCalled, QByteArray());
        QCOMPARE(beforeAnswered, QByteArray());
        QCOMPARE(after, QByteArray("meanwhile\nanswer\nlater\n"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestStopRequest stop;
    TestConsole console;
    return QTest::qExec(&stop, argc, argv) | QTest::qExec(&console, argc, argv);
}

#include "test_console.moc"
