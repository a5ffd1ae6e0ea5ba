// Query answers: the drone's replies land in the status label of the last
// query button pressed; "ok" and "error" go to the log instead.

#include "Fixture.h"

#include "common/Platform.h"
#include "ui/controller/CntWin.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QString kOld = QStringLiteral("old");

} // namespace

class TestStatus : public QObject {
    Q_OBJECT
private slots:
    void labelsStartEmpty()
    {
        WindowFixture f;
        QCOMPARE(statusTexts(f.cnt), QStringList(12, QString()));
    }

    void routing_data()
    {
        const QString le = platform::lineEnd();
        QTest::addColumn<int>("button");     // the ComPB member pressed
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("label");      // -1: no label changes
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logEnd");
        QTest::newRow("before any query") << 0 << QByteArray("42") << 0 << "42" << "command: ";
        QTest::newRow("attitude: one line per field")
            << 21 << QByteArray("a;b;c") << 5 << "a" + le + "b" + le + "c" << "attitude?: ";
        QTest::newRow("acceleration: fields ended by ;")
            << 23 << QByteArray("x;y;z;") << 7 << "x" + le + "y" + le + "z" + le << "acceleration?: ";
        QTest::newRow("wifi: unchanged") << 25 << QByteArray("a;b;c") << 9 << "a;b;c" << "wifi?: ";
        QTest::newRow("ok after battery: logged")
            << 17 << QByteArray("ok") << -1 << "" << "battery?: ok" + le;
        QTest::newRow("error after sn: logged")
            << 27 << QByteArray("error") << -1 << "" << "sn?: error" + le;
        QTest::newRow("error 1 after sn: shown")
            << 27 << QByteArray("error 1") << 11 << "error 1" << "sn?: ";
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
        setStatusTexts(f.cnt, kOld);
        QTest::mouseClick(f.cnt.ComPB[button], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads(), QStringList{f.cnt.ComPB[button]->text()});
        f.answer(reply);

        QStringList expected(12, kOld);
        if (label >= 0) {
            expected[label] = shown;
            QTRY_COMPARE(statusTexts(f.cnt), expected);
        } else {
            QVERIFY(f.waitForLog(logEnd));
            QCOMPARE(statusTexts(f.cnt), expected);
        }
        QVERIFY2(f.cnt.logText().endsWith(logEnd), qPrintable(f.cnt.logText()));
    }
};

QTEST_MAIN(TestStatus)
#include "test_status.moc"
