/*
 * Checks text::leadingNumber, text::word and text::rest with Qt data-driven tests: each _data slot
 * declares columns and named rows, and QtTest runs the matching slot once per row, fetching that
 * row's values by column name.
 */
#include "common/TextUtil.h"

#include <QTest>

#include <limits>

class TestTextUtil : public QObject {
    Q_OBJECT
private slots:
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::newRow("digits then letters") << "8889abc" << qint64(8889);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("fraction truncates") << "12.9" << qint64(12);
        QTest::newRow("negative") << "-3" << qint64(-3);
        // A fraction is cut off toward zero, so -12.9 gives -12, not -13.
        QTest::newRow("negative fraction toward zero") << "-12.9" << qint64(-12);
        QTest::newRow("blank in front") << " 7" << qint64(7);
        QTest::newRow("plus sign") << "+5" << qint64(5);
        QTest::newRow("sign alone") << "-" << qint64(0);
        QTest::newRow("fraction only") << ".5" << qint64(0);
        // A value past the qint64 range gives the largest qint64 rather than wrapping.
        QTest::newRow("huge saturates") << "99999999999999999999999" << std::numeric_limits<qint64>::max();
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        QCOMPARE(text::leadingNumber(text), number);
    }

    void words_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("word1");
        QTest::addColumn<QString>("word2");
        QTest::addColumn<QString>("rest");
        QTest::newRow("one word") << "takeoff" << "takeoff" << "" << "";
        QTest::newRow("two words") << "cw 45" << "cw" << "45" << "45";
        QTest::newRow("five words") << "go 1 2 3 4" << "go" << "1" << "1 2 3 4";
        // Words are split at each single blank, so "cw  45" has an empty second word, while rest
        // keeps everything after the first blank.
        QTest::newRow("double blank") << "cw  45" << "cw" << "" << " 45";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void words()
    {
        QFETCH(QString, command);
        QFETCH(QString, word1);
        QFETCH(QString, word2);
        QFETCH(QString, rest);
        QCOMPARE(text::word(command, 1), word1);
        QCOMPARE(text::word(command, 2), word2);
        QCOMPARE(text::rest(command), rest);
    }
};

// No application object is created, since these checks need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestTextUtil)
#include "test_textutil.moc"
