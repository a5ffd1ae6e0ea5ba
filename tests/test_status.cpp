// Query answers: the drone's replies land in the status label of the last
// query button pressed; "ok" and the drone's error replies go to the log
// instead.

#include "Fixture.h"

#include "common/Platform.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Every label is preset to this text so that a test can see which label a reply overwrote and that
// the others kept it.
const QString kOld = QStringLiteral("old");

} // namespace

class TestStatus : public QObject {
    Q_OBJECT
private slots:
    void labelsStartEmpty()
    {
        WindowFixture f;
        // There are twelve status labels, and a fresh window shows nothing in any of them.
        QCOMPARE(statusTexts(f.cnt), QStringList(12, QString()));
    }

    void routing_data()
    {
        // Expected multi-line texts are joined with the platform's line end, the same separator
        // the labels use for each field.
        const QString le = platform::lineEnd();
        QTest::addColumn<int>("button");     // the ComPB member pressed
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("label");      // -1: no label changes
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logEnd");
        // The reply to button 0 lands in label 0, and the log holds only the sent text followed by
        // ": " with nothing after it.
        QTest::newRow("before any query") << 0 << QByteArray("42") << 0 << "42" << "command: ";
        // Semicolons become line ends; a trailing semicolon, as in the acceleration row, leaves a
        // final line end, and the wifi row keeps its semicolons.
        QTest::newRow("attitude: one line per field")
            << 21 << QByteArray("a;b;c") << 5 << "a" + le + "b" + le + "c" << "attitude?: ";
        QTest::newRow("acceleration: fields ended by ;")
            << 23 << QByteArray("x;y;z;") << 7 << "x" + le + "y" + le + "z" + le << "acceleration?: ";
        QTest::newRow("wifi: unchanged") << 25 << QByteArray("a;b;c") << 9 << "a;b;c" << "wifi?: ";
        // Rows with label -1 expect every label to keep kOld and the reply to follow "<button
        // text>: " in the log.
        QTest::newRow("ok after battery: logged")
            << 17 << QByteArray("ok") << -1 << "" << "battery?: ok" + le;
        QTest::newRow("error after sn: logged")
            << 27 << QByteArray("error") << -1 << "" << "sn?: error" + le;
        QTest::newRow("error 1 after sn: logged")
            << 27 << QByteArray("error 1") << -1 << "" << "sn?: error 1" + le;
        QTest::newRow("drone's error with its reason after battery: logged")
            << 17 << QByteArray("error Motor stop") << -1 << "" << "battery?: error Motor stop" + le;
        // The error rows match "error" in any case when it stands alone or is followed by a tab,
        // space, full stop or colon.
        QTest::newRow("error in capitals with a reason: logged")
            << 0 << QByteArray("ERROR Not joystick") << -1 << "" << "command: ERROR Not joystick" + le;
        QTest::newRow("error, a tab and its reason: logged")
            << 1 << QByteArray("error\tNo valid imu") << -1 << "" << "takeoff: error\tNo valid imu" + le;
        QTest::newRow("error with a full stop and its reason: logged")
            << 12 << QByteArray("Error. Not valid marker") << -1 << ""
            << "flip f: Error. Not valid marker" + le;
        QTest::newRow("error with a colon: logged")
            << 1 << QByteArray("error: Auto land") << -1 << "" << "takeoff: error: Auto land" + le;
        QTest::newRow("error in capitals alone: logged")
            << 2 << QByteArray("ERROR") << -1 << "" << "land: ERROR" + le;
        QTest::newRow("unknown command: logged")
            << 12 << QByteArray("unknown command: flip x") << -1 << ""
            << "flip f: unknown command: flip x" + le;
        QTest::newRow("out of range: logged")
            << 8 << QByteArray("out of range") << -1 << "" << "forward 50: out of range" + le;
        // "errors" only begins with "error", so it counts as an answer and goes to label 11.
        QTest::newRow("a word that begins with error: shown")
            << 27 << QByteArray("errors 2") << 11 << "errors 2" << "sn?: ";
        // With more text after it, "out of range" is not treated as the drone's refusal and is
        // shown in label 0.
        QTest::newRow("out of range with more: shown")
            << 16 << QByteArray("out of range 5") << 0 << "out of range 5" << "speed?: ";
    }
    void routing()
    {
        QFETCH(int, button);
        QFETCH(QByteArray, reply);
        QFETCH(int, label);
        QFETCH(QString, shown);
        QFETCH(QString, logEnd);

        WindowFixture f;
        f.connect();
        // Presetting every label makes a wrongly cleared or overwritten label show up in the
        // comparison.
        setStatusTexts(f.cnt, kOld);
        QTest::mouseClick(f.cnt.ComPB[button], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        // Pressing a button sends exactly one datagram, whose payload is the button's own text.
        QCOMPARE(f.peer.payloads(), QStringList{f.cnt.ComPB[button]->text()});
        f.answer(reply);

        QStringList expected(12, kOld);
        if (label >= 0) {
            expected[label] = shown;
            // The reply arrives asynchronously, so the comparison is retried until the label
            // changes or the timeout ends.
            QTRY_COMPARE(statusTexts(f.cnt), expected);
        } else {
            // When no label changes there is nothing to poll, so the test waits for the log
            // instead and then checks that all labels still hold kOld.
            QVERIFY(f.waitForLog(logEnd));
            QCOMPARE(statusTexts(f.cnt), expected);
        }
        // In every row the log ends with logEnd, so a shown reply adds nothing to the log after
        // "<button text>: ".
        QVERIFY2(f.cnt.logText().endsWith(logEnd), qPrintable(f.cnt.logText()));
    }

    // Each label shows the text it has now as wholly as it can: smaller
    // where needed, cut only below the smallest size, the whole text in
    // its tooltip; a short text after a long one is shown at full size.
    void labelsFitWhatTheyShow_data()
    {
        const QString le = platform::lineEnd();
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("acceleration as drones send it")
            << 7 << "agx: -4.00" + le + "agy: -3.00" + le + "agz: -1004.00" << false;
        QTest::newRow("attitude's three lines") << 5 << "pitch: -12" + le + "roll: 180" + le + "yaw: -179"
                                                << false;
        QTest::newRow("temperatures") << 4 << "83 - 86" << false;
        QTest::newRow("far too long for any size")
            << 11 << QString(60, u'W') << true;
        QTest::newRow("more lines than the label takes")
            << 7 << QStringList(8, QStringLiteral("x")).join(le) << true;
    }
    void labelsFitWhatTheyShow()
    {
        QFETCH(int, label);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        WindowFixture f;
        StatusLabel *l = f.cnt.StaLv[label];
        // This read happens before any text is set, so it captures the size the layout gave the
        // label; the final step expects a short text to return to it.
        const qreal layoutSize = l->font().pointSizeF();
        l->setText(text);
        QCOMPARE(l->text(), text);
        QCOMPARE(l->toolTip(), text);
        QCOMPARE(l->isCut(), cut);
        if (cut) {
            // A text that does not fit even at the smallest size is shown at exactly that size and
            // marked as cut.
            QCOMPARE(l->shownPointSize(), StatusLabel::kSmallestPointSize);
        } else {
            QVERIFY(l->shownPointSize() >= StatusLabel::kSmallestPointSize);
            const QFontMetricsF metrics(l->font());
            const QStringList lines = text.split(platform::lineEnd());
            for (const QString &line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= l->contentsRect().width(), qPrintable(line));
            // Each line must fit the width, but the height check is skipped for a single line.
            QVERIFY(lines.size() * metrics.lineSpacing() <= l->contentsRect().height()
                    || lines.size() == 1);
        }
        // A short text after a long one resets the size, the cut flag and the tooltip.
        l->setText(QStringLiteral("42"));
        QCOMPARE(l->shownPointSize(), layoutSize);
        QVERIFY(!l->isCut());
        QCOMPARE(l->toolTip(), QStringLiteral("42"));
    }

    // The layout's placeholder never decides the labels' size.
    void placeholderShrinksNothing()
    {
        WindowFixture f;
        for (const StatusLabel *l : f.cnt.StaLv)
            QCOMPARE(l->shownPointSize(), 11.0);
    }
};

QTEST_MAIN(TestStatus)
#include "test_status.moc"
