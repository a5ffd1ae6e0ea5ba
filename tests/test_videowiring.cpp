// The controller and the Video window together: while the window is open,
// streamon sends the command, starts no player and leaves one log line,
// and the window receives; streamoff, Disconnect and closing the
// controller end its reception and free the port. Closed, streamon starts
// the player as before.
//
// The player's process is looked at through QProcess only, and it runs
// with SDL's dummy drivers.

#include "Fixture.h"

#include "app/App.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/video/VideoWin.h"

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

namespace {

const QString kFFplay = QStringLiteral("/usr/bin/ffplay");
constexpr quint16 kVideoPort = 11111;

void choosePlayer(CntWin &cnt, const QString &file)
{
    dialogs::setOpenDialog([file](QWidget *, const FileType &, const QString &) { return file; });
    QTest::mouseClick(cnt.PushButton2, Qt::LeftButton);
    dialogs::setOpenDialog({});
}

// Whether another program could take the video port now.
bool portFree()
{
    return QUdpSocket().bind(QHostAddress::AnyIPv4, kVideoPort);
}

} // namespace

class TestVideoWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        if (!QFileInfo(kFFplay).isExecutable())
            QFAIL("ffplay must be installed (scripts/install-deps.sh)");
    }

    void cleanup()
    {
        App::DestroyWindows();
    }

    void streamOnGoesToTheOpenVideoWindow_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("streamoff") << QStringLiteral("streamoff");
        QTest::newRow("Disconnect") << QStringLiteral("Disconnect");
        QTest::newRow("closing the controller") << QStringLiteral("close");
    }
    void streamOnGoesToTheOpenVideoWindow()
    {
        QFETCH(QString, ending);
        WindowFixture f;
        choosePlayer(f.cnt, kFFplay);
        f.connect();
        QVERIFY(App::_WindowVideo_Action());
        VideoWin &video = App::VideoWin();
        QVERIFY(video.takesStream());

        QTest::mouseClick(f.cnt.StreamOnPM, Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads(), QStringList{QStringLiteral("streamon")});
        QCOMPARE(f.cnt.vss->state(), QProcess::NotRunning);
        QCOMPARE(f.cnt.logText().count(QStringLiteral("The stream is shown in the Video window")), 1);
        QVERIFY(video.isReceiving());
        QVERIFY(!portFree());

        if (ending == QLatin1String("streamoff"))
            QTest::mouseClick(f.cnt.StreamOffPB, Qt::LeftButton);
        else if (ending == QLatin1String("Disconnect"))
            QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        else
            f.cnt.close();
        QVERIFY(!video.isReceiving());
        QVERIFY(portFree());
        QCOMPARE(f.cnt.vss->state(), QProcess::NotRunning);
    }

    // The window's own log lines reach the controller's message log.
    void theWindowsLinesGoToTheLog()
    {
        WindowFixture f;
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, kVideoPort));
        QVERIFY(App::_WindowVideo_Action());
        QVERIFY(f.waitForLog(QStringLiteral("Port 11111 is in use by another program")));
    }

    void closedItLeavesTheStreamToThePlayer()
    {
        WindowFixture f;
        choosePlayer(f.cnt, kFFplay);
        QVERIFY(App::_WindowVideo_Action());
        App::VideoWin().close();
        QVERIFY(!App::VideoWin().takesStream());
        QTest::mouseClick(f.cnt.StreamOnPM, Qt::LeftButton);
        QVERIFY(f.cnt.vss->state() != QProcess::NotRunning);
        QVERIFY(!f.cnt.logText().contains(QStringLiteral("Video window")));
        QTest::mouseClick(f.cnt.StreamOffPB, Qt::LeftButton);
        QTRY_COMPARE(f.cnt.vss->state(), QProcess::NotRunning);
    }
};

QTEST_MAIN(TestVideoWiring)
#include "test_videowiring.moc"
