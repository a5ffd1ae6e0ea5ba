// The command channel against a loopback stand-in for the drone: what each
// sender logs, sends, echoes and hands to the recorder; reply routing;
// Connect and Disconnect; failures that must only become log lines.

#include "Fixture.h"
#include "app/App.h"
#include "common/Platform.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/recplay/RecWin.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUdpSocket>

namespace {

// Turns each recorded handedOver emission into "first|second" so a whole sequence compares as one
// string list; for example, arguments "forward" and "50" give "forward|50", and two empty
// arguments give "|".
QStringList handOffs(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &args : spy)
        list << args.at(0).toString() + u'|' + args.at(1).toString();
    return list;
}

// Expected log texts use platform::lineEnd, so they match the log's line ends on whatever platform
// the test runs.
QString nl()
{
    return platform::lineEnd();
}

} // namespace

// Each slot builds its own WindowFixture, so no sockets, log text or labels carry over from one
// test to the next; each _data slot feeds rows to the slot of the same name.
class TestChannel : public QObject {
    Q_OBJECT
private slots:
    void senders_data()
    {
        // sender picks how the command is issued, input is what that sender is given (a command
        // text, or a ComPB index as text), payload is the one datagram the peer must get, echo is
        // what CmdEF must show after, and handOff is the expected recorder hand-off or empty for
        // none.
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("echo");
        QTest::addColumn<QString>("handOff");

        QTest::newRow("DoCmd") << "DoCmd" << "forward 50" << "forward 50" << "forward 50: "
                               << "forward 50" << "forward|50";
        // The expected hand-off splits "go 1 2 3 4" differently per sender: DoCmd hands over "go"
        // and "1", while the free command row below hands over "go" and "1 2 3 4".
        QTest::newRow("DoCmd five words") << "DoCmd" << "go 1 2 3 4" << "go 1 2 3 4"
                                          << "go 1 2 3 4: " << "go 1 2 3 4" << "go|1";
        QTest::newRow("command button") << "ComPB" << "8" << "forward 50" << "forward 50: "
                                        << "forward 50" << "forward|50";
        QTest::newRow("query button") << "ComPB" << "17" << "battery?" << "battery?: "
                                      << "battery?" << "battery?|";
        QTest::newRow("free command") << "Send" << "go 1 2 3 4" << "go 1 2 3 4"
                                      << "go 1 2 3 4: " << "go 1 2 3 4" << "go|1 2 3 4";
        // An empty free command is still expected to go out as one empty payload, log ": " and
        // hand over two empty strings.
        QTest::newRow("free command empty") << "Send" << "" << "" << ": " << "" << "|";
        // The speed and mission pad rows expect no echo in the command field and no hand-off; one
        // Left key on the slider must send "speed 99" and log "Change Speed: ".
        QTest::newRow("speed") << "Speed" << "" << "speed 99" << "Change Speed: " << "" << "";
        QTest::newRow("mission pad") << "Mission" << "" << "mon" << "mon: " << "" << "";
    }
    void senders()
    {
        QFETCH(QString, sender);
        QFETCH(QString, input);
        QFETCH(QString, payload);
        QFETCH(QString, log);
        QFETCH(QString, echo);
        QFETCH(QString, handOff);

        WindowFixture f;
        // The spy exists before the sender acts, so a hand-off emitted during the click or call is
        // caught.
        QSignalSpy spy(&f.rec, &RecWin::handedOver);
        if (sender == "DoCmd") {
            f.cnt.DoCmd(input);
        } else if (sender == "ComPB") {
            QTest::mouseClick(f.cnt.ComPB[input.toInt()], Qt::LeftButton);
        } else if (sender == "Send") {
            f.cnt.CmdEF->setText(input);
            QTest::mouseClick(f.cnt.PushButton1, Qt::LeftButton);
        } else if (sender == "Speed") {
            // Key events go to the focused widget, so the slider takes focus before the Left key
            // is sent.
            f.cnt.SpeedSld->setFocus();
            QTest::keyClick(f.cnt.SpeedSld, Qt::Key_Left);
        } else if (sender == "Mission") {
            QTest::mouseClick(f.cnt.MissionPadCB, Qt::LeftButton);
        }
        // waitFor(1) waits for the first datagram; settle(50) then gives any further one 50 ms to
        // arrive, so the exact comparison below would catch an extra send.
        QVERIFY(f.peer.waitFor(1));
        f.peer.settle(50);
        QCOMPARE(f.peer.payloads(), QStringList{payload});
        // Each expected log ends in ": " with no line end: the command's line stays open for an
        // answer that never comes here.
        QCOMPARE(f.cnt.logText(), log);
        QCOMPARE(f.cnt.CmdEF->text(), echo);
        QCOMPARE(handOffs(spy), handOff.isEmpty() ? QStringList() : QStringList{handOff});
    }

    void replies_data()
    {
        QTest::addColumn<int>("queryButton");   // -1: none pressed
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("log");
        // label indexes StaLv, whose twelve entries the slot checks at its end.
        QTest::addColumn<int>("label");         // -1: no label changes
        QTest::addColumn<QString>("labelText");

        // Plain "ok", "OK" and "error" close the command's log line and touch no label; "ok " and
        // "ok\r\n" are expected in label 0 verbatim, with the log line left open.
        QTest::newRow("ok") << 8 << QByteArray("ok") << "forward 50: ok" + nl() << -1 << "";
        QTest::newRow("OK") << 8 << QByteArray("OK") << "forward 50: OK" + nl() << -1 << "";
        QTest::newRow("error") << 8 << QByteArray("error") << "forward 50: error" + nl() << -1 << "";
        QTest::newRow("ok with a blank") << 8 << QByteArray("ok ") << "forward 50: " << 0 << "ok ";
        QTest::newRow("ok with a line end") << 8 << QByteArray("ok\r\n") << "forward 50: " << 0 << "ok\r\n";
        // With button 21, "a;b;c;" is expected in label 5 with each ';' turned into a line end;
        // with button 17 it lands in label 1 unchanged; with button 23, "x;y" becomes "x", a line
        // end, "y".
        QTest::newRow("answer while 5") << 21 << QByteArray("a;b;c;") << "attitude?: " << 5
                                        << "a" + nl() + "b" + nl() + "c" + nl();
        QTest::newRow("answer while 1") << 17 << QByteArray("a;b;c;") << "battery?: " << 1 << "a;b;c;";
        QTest::newRow("answer while 7") << 23 << QByteArray("x;y") << "acceleration?: " << 7
                                        << "x" + nl() + "y";
        // The label must show "<b>90</b>" as written, and its format is checked as PlainText.
        QTest::newRow("markup stays text") << 25 << QByteArray("<b>90</b>") << "wifi?: " << 9 << "<b>90</b>";
    }
    void replies()
    {
        QFETCH(int, queryButton);
        QFETCH(QByteArray, reply);
        QFETCH(QString, log);
        QFETCH(int, label);
        QFETCH(QString, labelText);

        WindowFixture f;
        f.connect();
        // PushButton3_Action empties the log, as clearEmptiesTheLog shows for its button, so only
        // this test's lines are compared.
        f.cnt.PushButton3_Action();   // forget the "Connect to" line
        QTest::mouseClick(f.cnt.ComPB[queryButton], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        f.answer(reply);
        // A label change is polled with QTRY_COMPARE; otherwise the test waits for the log line
        // itself.
        if (label >= 0) {
            QTRY_COMPARE(f.cnt.StaLv[label]->text(), labelText);
            QCOMPARE(f.cnt.StaLv[label]->textFormat(), Qt::PlainText);
        } else {
            QVERIFY(f.waitForLog(log));
        }
        // The 50 ms pause lets a late, unwanted change land before the exact comparisons.
        QTest::qWait(50);
        QCOMPARE(f.cnt.logText(), log);
        // Every label but the expected one must stay empty; with label -1, all twelve are checked.
        for (int i = 0; i < 12; ++i) {
            if (i != label)
                QCOMPARE(f.cnt.StaLv[i]->text(), QString());
        }
    }

    void repliesFromOthersAreDropped()
    {
        WindowFixture f;
        f.connect();
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        LoopbackPeer stranger(0, QHostAddress(QStringLiteral("127.0.0.3")));
        stranger.sendTo(QHostAddress::LocalHost, f.cnt.udps->localPort(), "error");
        stranger.sendTo(QHostAddress::LocalHost, f.cnt.udps->localPort(), "42");
        QTest::qWait(100);
        f.answer("ok");
        QVERIFY(f.waitForLog("ok"));
        // The stranger is named once, on a line of its own in front of the
        // command's, which gets its answer as usual.
        QCOMPARE(f.cnt.logText(),
                 foreignNotice(stranger.address(), stranger.port()) + nl() + "command: ok" + nl());
        QCOMPARE(f.cnt.StaLv[0]->text(), QString());
    }

    // Stick commands get no answer, so their line grows long and stays
    // open: a notice goes in front of it whole, and the line goes on.
    void noticeGoesInFrontOfALongOpenLine()
    {
        WindowFixture f;
        f.connect();
        f.cnt.PushButton3_Action();
        QString line;
        for (int i = 0; i < 60; ++i) {
            // Each entry, such as "rc 40 0 0 0: ", is 13 characters, so sixty make 780, past the
            // 600 checked below.
            const QString rc = QStringLiteral("rc %1 0 0 0").arg(i % 2 ? 20 : 40);
            f.cnt.addmsg(rc + QStringLiteral(": "), false);
            line += rc + QStringLiteral(": ");
        }
        QVERIFY(line.size() > 600);
        LoopbackPeer stranger(0, QHostAddress(QStringLiteral("127.0.0.3")));
        stranger.sendTo(QHostAddress::LocalHost, f.cnt.udps->localPort(), "ok");
        const QString notice = foreignNotice(stranger.address(), stranger.port());
        // QTRY_COMPARE waits because the stranger's datagram is read through the event loop.
        QTRY_COMPARE(f.cnt.logText(), notice + nl() + line);
        // Text added after the notice continues the same open line; it does not start a new one.
        f.cnt.addmsg(QStringLiteral("rc 0 0 0 0: "), false);
        QCOMPARE(f.cnt.logText(), notice + nl() + line + "rc 0 0 0 0: ");
    }

    void everyPendingReplyIsHandledInOrder()
    {
        WindowFixture f;
        f.connect();
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        // All three are queued before the event loop sees the first one.
        f.answer("ok");
        f.answer("error");
        f.answer("OK");
        // Waiting for "OK", the last answer, means all three were read; the first closes "command:
        // ", and each later answer gets a line of its own.
        QVERIFY(f.waitForLog("OK"));
        QCOMPARE(f.cnt.logText(), "command: ok" + nl() + "error" + nl() + "OK" + nl());
    }

    void connectBindsBothSockets()
    {
        WindowFixture f;
        f.connect();
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::BoundState);
        // Connect must bind the command socket to the fixture peer's port and the reply socket
        // udpr to 8890.
        QCOMPARE(f.cnt.udps->localPort(), f.peer.port());
        QCOMPARE(f.cnt.udpr->state(), QAbstractSocket::BoundState);
        QCOMPARE(f.cnt.udpr->localPort(), quint16(8890));
        QCOMPARE(f.cnt.logText(), "Connect to 127.0.0.2" + nl());
        QVERIFY(f.peer.received().isEmpty());   // connecting sends nothing

        // Connect again: still bound, one more line.
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::BoundState);
        QCOMPARE(f.cnt.logText(), "Connect to 127.0.0.2" + nl() + "Connect to 127.0.0.2" + nl());
    }

    void disconnect_data()
    {
        QTest::addColumn<bool>("connectFirst");
        QTest::newRow("after Connect") << true;
        QTest::newRow("without Connect") << false;
    }
    void disconnect()
    {
        QFETCH(bool, connectFirst);
        WindowFixture f;
        if (connectFirst)
            f.connect();
        // The log is cleared so only Disconnect's line is compared; with or without Connect, the
        // same line and hand-off are expected and both sockets end unbound.
        f.cnt.PushButton3_Action();
        QSignalSpy spy(&f.rec, &RecWin::handedOver);
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        QCOMPARE(f.cnt.logText(), "Dissconnected..." + nl());
        // Disconnect hands the recorder "Disconnect" with an empty second argument.
        QCOMPARE(handOffs(spy), QStringList{"Disconnect|"});
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(f.cnt.udpr->state(), QAbstractSocket::UnconnectedState);
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());
    }

    void portInUseIsLoggedAndReportedAtDisconnect()
    {
        WindowFixture f;
        QUdpSocket holder;
        // Port 0 lets the system pick a free port, and DontShareAddress keeps it exclusive, so the
        // Connect below must fail to bind it.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
        f.cnt.LocalPortEF->setText(QString::number(holder.localPort()));
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        // A failed bind logs "error..." and leaves udps unbound.
        QCOMPARE(f.cnt.logText(), "error..." + nl());
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        // At Disconnect the bind failure appears as an "Error: " line in place of
        // "Dissconnected...".
        QVERIFY(f.cnt.logText().startsWith("error..." + nl() + "Error: "));
        QVERIFY(!f.cnt.logText().contains("Dissconnected"));

        // Once the port is free, Connect works and Disconnect is clean again.
        holder.close();
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::BoundState);
        // The log is cleared again so Disconnect's line is compared alone.
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        QCOMPARE(f.cnt.logText(), "Dissconnected..." + nl());
    }

    void portFieldsDecideBothPorts()
    {
        WindowFixture f;
        // The field edited last decides the destination and the local port.
        LoopbackPeer other;
        // The trailing "xyz" must not stop mPort from taking the port number in front of it.
        f.cnt.LocalPortEF->setText(QString::number(other.port()) + "xyz");
        QCOMPARE(f.cnt.mPort, qint64(other.port()));
        f.connect();
        QCOMPARE(f.cnt.udps->localPort(), other.port());
        f.cnt.DoCmd("command");
        QVERIFY(other.waitFor(1));
        QCOMPARE(other.payloads(), QStringList{"command"});
        // With PortEF now edited last, an empty destination field sets mPort to 0.
        f.cnt.PortEF->setText("");
        QCOMPARE(f.cnt.mPort, qint64(0));
    }

    void failedSendsOnlyLog_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        // The rows are a host name, an empty address, a port above 65535, and a port that is not a
        // number, which the row name calls port zero.
        QTest::newRow("not an IP address") << "drone.local" << "8889";
        QTest::newRow("empty address") << "" << "8889";
        QTest::newRow("port out of range") << "127.0.0.2" << "70000";
        QTest::newRow("port zero") << "127.0.0.2" << "abc";
    }
    void failedSendsOnlyLog()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        WindowFixture f;
        f.cnt.AddressEF->setText(address);
        f.cnt.PortEF->setText(port);
        f.cnt.DoCmd("forward 50");
        // Each bad destination logs "error..." right after the command and ends the line; the
        // command still stays in CmdEF, and nothing reaches the peer.
        QCOMPARE(f.cnt.logText(), "forward 50: error..." + nl());
        QCOMPARE(f.cnt.CmdEF->text(), QString("forward 50"));
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());
    }

    // A datagram the system refuses to send (a network that is gone, say)
    // is a log line, nothing worse. Provoked on loopback: the command socket
    // is bound for IPv4, and the system refuses it the IPv6 loopback address.
    void refusedWriteOnlyLogs()
    {
        WindowFixture f;
        f.connect();
        f.cnt.PushButton3_Action();
        // The address changes after Connect, so the bind succeeds and only the write itself fails.
        f.cnt.AddressEF->setText("::1");
        f.cnt.DoCmd("land");
        // QTRY_COMPARE lets the error line appear once the event loop has run.
        QTRY_COMPARE(f.cnt.logText(), "land: error..." + nl());
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        // At Disconnect the write failure is reported as "Error: " followed by the numeric
        // QAbstractSocket::NetworkError value.
        QVERIFY2(f.cnt.logText().endsWith("Error: " + QString::number(QAbstractSocket::NetworkError) + nl()),
                 qPrintable(f.cnt.logText()));
    }

    void clearEmptiesTheLog()
    {
        WindowFixture f;
        f.cnt.DoCmd("command");
        QVERIFY(!f.cnt.logText().isEmpty());
        // The button itself, not only PushButton3_Action, empties the log, and ResEF's plain text
        // is empty too.
        QTest::mouseClick(f.cnt.PushButton3, Qt::LeftButton);
        QCOMPARE(f.cnt.logText(), QString());
        QCOMPARE(f.cnt.ResEF->toPlainText(), QString());
    }

    void longUnansweredLineStaysOneLine()
    {
        // Stick commands get no answer: a stick flight is one long log line.
        WindowFixture f;
        QString expected;
        for (int i = 0; i < 3000; ++i) {
            // i % 5 * 20 cycles through 0, 20, 40, 60 and 80; for example, i = 7 gives 2 * 20 =
            // 40, so the entry is "rc 40 0 0 0: ".
            const QString entry = QString("rc %1 0 0 0: ").arg(i % 5 * 20);
            f.cnt.addmsg(entry, false);
            expected += entry;
        }
        // addmsg with true ends the line after "ok"; "land: " then starts the next line.
        f.cnt.addmsg("ok", true);
        f.cnt.addmsg("land: ", false);
        expected += "ok" + nl() + "land: ";
        QCOMPARE(f.cnt.logText(), expected);
    }

    // A line that grows, answered or not, goes on in a new paragraph before
    // it would wrap: a paragraph that wraps as it grows narrows its widest
    // line now and then, and the log then measures all its paragraphs
    // again at every append, dearer the longer the session. The text reads
    // as it was written.
    void growingLinesNeverWrap()
    {
        WindowFixture f;
        // The window is shown and exposed so the log widget has a real width for line layout.
        f.cnt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
        f.cnt.PushButton3_Action();
        QString expected;
        for (int i = 0; i < 400; ++i) {
            // Every ninth entry (i = 8, 17, ... 395) is an "ok" that ends its line; the rest are
            // open "Change Speed i: " entries.
            const QString entry = i % 9 == 8 ? QStringLiteral("ok") : QStringLiteral("Change Speed %1: ").arg(i);
            f.cnt.addmsg(entry, i % 9 == 8);
            expected += entry + (i % 9 == 8 ? nl() : QString());
            // Events run every eighth append, so layout happens while the lines grow, as in a
            // running session.
            if (i % 8 == 0)
                QCoreApplication::processEvents();
        }
        QCOMPARE(f.cnt.logText(), expected);
        QTextDocument *log = f.cnt.ResEF->document();
        int paragraphs = 0;
        for (QTextBlock b = log->begin(); b.isValid(); b = b.next()) {
            // blockBoundingRect makes the block laid out, so lineCount reflects the widget's
            // width.
            log->documentLayout()->blockBoundingRect(b);   // laid out
            QVERIFY2(b.layout()->lineCount() <= 1, qPrintable(b.text()));
            ++paragraphs;
        }
        // There are 44 "ok" entries, so 44 closed lines plus the open one make 45 = 400 / 9 + 1
        // blocks if no line went on in a new paragraph; more than that proves some did.
        QVERIFY(paragraphs > 400 / 9 + 1);   // lines went on in new paragraphs
    }

    void logScrollsToItsEnd()
    {
        WindowFixture f;
        // Two hundred lines overflow the widget's height, so the scroll bar gets a range.
        for (int i = 0; i < 200; ++i)
            f.cnt.addmsg(QString::number(i), true);
        // Processing events lets layout and scrolling catch up before the bar is read.
        QCoreApplication::processEvents();
        const auto *bar = f.cnt.ResEF->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void sendToSelfMirrorsTheSocketOption()
    {
        WindowFixture f;
        QCOMPARE(f.cnt.SendToSelfCheck->isChecked(), false);
        f.connect();
        // With the box unchecked, the command socket's MulticastLoopbackOption reads 0 after
        // Connect; clicking the box must set it to 1.
        QCOMPARE(f.cnt.udps->socketOption(QAbstractSocket::MulticastLoopbackOption).toInt(), 0);
        f.cnt.SendToSelfCheck->click();
        QCOMPARE(f.cnt.udps->socketOption(QAbstractSocket::MulticastLoopbackOption).toInt(), 1);
    }
};

QTEST_MAIN(TestChannel)
#include "test_channel.moc"
