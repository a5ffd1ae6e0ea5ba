// "streamon" answered "ok" while nothing shows the picture (the Video
// window closed, no player chosen): one line in the controller's log
// says where it can be seen. Real datagrams with a loopback peer.

#include "Fixture.h"

#include "app/App.h"
#include "ui/controller/CntWin.h"
#include "ui/video/VideoWin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString kHint = QStringLiteral(
    "The drone sends its picture: see it in Window > Video (in the menus of the Record & Play window), "
    "or choose a player with \"Select\" and press streamon again.");

// Sends a command as the user does: "streamon" with its button, anything
// else typed into the command field.
void send(WindowFixture &f, const QString &command, bool typed = false)
{
    const int before = f.peer.payloads().size();
    if (command == QLatin1String("streamon") && !typed) {
        QTest::mouseClick(f.cnt.StreamOnPM, Qt::LeftButton);
    } else {
        f.cnt.CmdEF->setText(command);
        QTest::mouseClick(f.cnt.PushButton1, Qt::LeftButton);
    }
    QVERIFY(f.peer.waitFor(before + 1));
}

// Answers the last command and lets the controller handle the answer and
// what it posted meanwhile.
void answer(WindowFixture &f, const QByteArray &reply)
{
    const int entries = f.cnt.logText().count(QString::fromUtf8(reply));
    f.answer(reply);
    QTRY_VERIFY(f.cnt.logText().count(QString::fromUtf8(reply)) > entries);
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestStreamHint : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { App::DestroyWindows(); }

    void afterStreamOn_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("videoShown");
        QTest::addColumn<bool>("player");
        QTest::addColumn<int>("hints");
        QTest::newRow("nothing shows the picture: one line") << false << QByteArray("ok") << false << false << 1;
        QTest::newRow("typed into the command field: the same") << true << QByteArray("ok") << false << false << 1;
        QTest::newRow("refused: nothing to see") << false << QByteArray("error") << false << false << 0;
        QTest::newRow("the Video window shows it") << false << QByteArray("ok") << true << false << 0;
        QTest::newRow("a player shows it") << false << QByteArray("ok") << false << true << 0;
    }
    void afterStreamOn()
    {
        QFETCH(bool, typed);
        QFETCH(QByteArray, reply);
        QFETCH(bool, videoShown);
        QFETCH(bool, player);
        QFETCH(int, hints);
        WindowFixture f;
        f.connect();
        if (videoShown)
            QVERIFY(App::_WindowVideo_Action());
        if (player)
            f.cnt.mFFplay = f.folder->filePath(QStringLiteral("player"));
        send(f, QStringLiteral("streamon"), typed);
        answer(f, reply);
        const QString log = f.cnt.logText();
        QCOMPARE(log.count(kHint), hints);
        // After the command's own entry and its answer.
        if (hints > 0)
            QVERIFY2(log.indexOf(QStringLiteral("streamon")) < log.indexOf(kHint), qPrintable(log));
    }

    // Only the "ok" that answers "streamon" brings the line: not one that
    // answers a neighbour, nor one that answers nothing.
    void onlyStreamOnsOwnOk()
    {
        WindowFixture f;
        f.connect();
        send(f, QStringLiteral("command"));
        answer(f, "ok");
        send(f, QStringLiteral("streamon"));
        send(f, QStringLiteral("speed 50"));
        answer(f, "ok");   // the newest command's: "speed 50"
        QCOMPARE(f.cnt.logText().count(kHint), 0);
        answer(f, "ok");   // "streamon"'s
        QCOMPARE(f.cnt.logText().count(kHint), 1);
        answer(f, "ok");   // nobody's
        QCOMPARE(f.cnt.logText().count(kHint), 1);
    }
};

QTEST_MAIN(TestStreamHint)
#include "test_streamhint.moc"
