// The stick pads: pointer positions become stick values in bands of 20,
// each change sends one "rc" command, the release centres the pad; and
// what a pad draws.

#include "Fixture.h"
#include "PadMouse.h"

#include "link/StickMath.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"
#include "ui/controller/StickPad.h"

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The stick commands the peer got from the controller's band changes so
// far. A marker sent through the same socket shows when all of them have
// arrived. The link repeats the last one while a stick is off centre (and
// the centring a few times): a datagram equal to the one before it is
// such a repeat, since a band change always changes the command.
QStringList sentToDrone(WindowFixture &f)
{
    const QString marker = QStringLiteral("marker");
    f.cnt.SendDatagram(marker);
    [&] { QTRY_VERIFY(f.peer.payloads().contains(marker)); }();
    const QStringList all = f.peer.payloads();
    QStringList sent;
    for (const QString &p : all.mid(0, all.indexOf(marker))) {
        if (sent.isEmpty() || sent.last() != p)
            sent << p;
    }
    return sent;
}

QPoint centre() { return {stick::kCentre, stick::kCentre}; }

QList<QPoint> straightRight()
{
    QList<QPoint> points;
    for (int x = 51; x <= 99; ++x)
        points << QPoint(x, 50);
    return points;
}

bool isColour(QRgb pixel, QRgb colour)
{
    return qAlpha(pixel) == 255 && (pixel & 0xFFFFFF) == (colour & 0xFFFFFF);
}

} // namespace

class TestStickPads : public QObject {
    Q_OBJECT
private slots:
    void bands_data()
    {
        QTest::addColumn<int>("pixel");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        const int rows[][3] = {
            {-30, -100, 100}, {0, -100, 100}, {1, -80, 80},  {10, -80, 80}, {11, -60, 60},
            {20, -60, 60},    {21, -40, 40},  {30, -40, 40}, {31, -20, 20}, {40, -20, 20},
            {41, 0, 0},       {50, 0, 0},     {59, 0, 0},    {60, 20, -20}, {69, 20, -20},
            {70, 40, -40},    {79, 40, -40},  {80, 60, -60}, {89, 60, -60}, {90, 80, -80},
            {99, 80, -80},    {100, 100, -100}, {130, 100, -100},
        };
        for (const auto &r : rows)
            QTest::addRow("%d", r[0]) << r[0] << r[1] << r[2];
    }
    void bands()
    {
        QFETCH(int, pixel);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QCOMPARE(stick::horizontal(pixel), horizontal);
        QCOMPARE(stick::vertical(pixel), vertical);
    }

    void drags_data()
    {
        QTest::addColumn<int>("pad");
        QTest::addColumn<QList<QPoint>>("drags");
        QTest::addColumn<QStringList>("sent");
        const QString rest = QStringLiteral("rc 0 0 0 0");
        QTest::newRow("right pad, top right") << 0 << QList<QPoint>{{99, 0}} << QStringList{"rc 80 100 0 0", rest};
        QTest::newRow("left pad, bottom") << 1 << QList<QPoint>{{50, 99}} << QStringList{"rc 0 0 -80 0", rest};
        QTest::newRow("left pad, left edge") << 1 << QList<QPoint>{{0, 50}} << QStringList{"rc 0 0 0 -100", rest};
        QTest::newRow("beyond the left edge") << 0 << QList<QPoint>{{-30, 50}} << QStringList{"rc -100 0 0 0", rest};
        QTest::newRow("beyond the right edge") << 1 << QList<QPoint>{{130, 50}} << QStringList{"rc 0 0 0 100", rest};
        QTest::newRow("beyond the top") << 1 << QList<QPoint>{{50, -30}} << QStringList{"rc 0 0 100 0", rest};
        QTest::newRow("beyond the bottom") << 0 << QList<QPoint>{{50, 130}} << QStringList{"rc 0 -100 0 0", rest};
        QTest::newRow("inside the centre band") << 0 << QList<QPoint>{{45, 45}, {58, 52}} << QStringList{};
        QTest::newRow("out of the centre band") << 0 << QList<QPoint>{{58, 50}, {60, 50}} << QStringList{"rc 20 0 0 0", rest};
        QTest::newRow("band edges")
            << 1 << QList<QPoint>{{40, 50}, {41, 50}, {59, 50}, {60, 50}}
            << QStringList{"rc 0 0 0 -20", rest, "rc 0 0 0 20", rest};
        QTest::newRow("press and release") << 0 << QList<QPoint>{} << QStringList{};
        QTest::newRow("through every band")
            << 0 << straightRight()
            << QStringList{"rc 20 0 0 0", "rc 40 0 0 0", "rc 60 0 0 0", "rc 80 0 0 0", rest};
        QTest::newRow("fast drag skips bands")
            << 0 << QList<QPoint>{{75, 50}, {99, 50}} << QStringList{"rc 40 0 0 0", "rc 80 0 0 0", rest};
    }
    void drags()
    {
        QFETCH(int, pad);
        QFETCH(QList<QPoint>, drags);
        QFETCH(QStringList, sent);

        WindowFixture f;
        f.connect();
        QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
        const QString log = f.cnt.logText();
        const QString field = f.cnt.CmdEF->text();
        QSignalSpy handed(&f.rec, &RecWin::handedOver);
        PaintCounter painted(f.cnt.acv[pad]);
        PaintCounter otherPainted(f.cnt.acv[1 - pad]);

        PadMouse mouse{f.cnt, f.cnt.acv[pad]};
        mouse.press(centre());
        for (const QPoint &p : drags)
            mouse.move(p);
        mouse.release(drags.isEmpty() ? centre() : drags.last());

        QCOMPARE(sentToDrone(f), sent);
        QString logged;
        QList<QVariantList> handOvers;
        for (const QString &c : sent) {
            logged += c + QStringLiteral(": ");
            handOvers.append({c, QString()});
        }
        QCOMPARE(f.cnt.logText(), log + logged);
        QCOMPARE(f.cnt.CmdEF->text(), sent.isEmpty() ? field : sent.last());
        QCOMPARE(QList<QVariantList>(handed), handOvers);
        // Back at rest.
        QCOMPARE(f.cnt.mX[pad], stick::kCentre);
        QCOMPARE(f.cnt.mY[pad], stick::kCentre);
        QCOMPARE(f.cnt.mSx, (std::array<int, 2>{}));
        QCOMPARE(f.cnt.mSy, (std::array<int, 2>{}));

        // The dot follows the pointer: the pad repaints whenever it was
        // dragged, also within one band. Whatever was marked for repainting
        // before goes out with the other pad's paint.
        f.cnt.acv[1 - pad]->update();
        QTRY_VERIFY(otherPainted.paints > 0);
        QCOMPARE(painted.paints > 0, !drags.isEmpty());
    }

    void paint_data()
    {
        QTest::addColumn<QPoint>("dragTo");   // where the dot is
        QTest::addColumn<QPoint>("white");    // a point inside the disc, away from the dot
        QTest::newRow("at rest") << centre() << QPoint(50, 80);
        QTest::newRow("dragged up right") << QPoint(75, 30) << QPoint(50, 50);
        QTest::newRow("dragged down left") << QPoint(20, 70) << QPoint(50, 50);
    }
    void paint()
    {
        QFETCH(QPoint, dragTo);
        QFETCH(QPoint, white);

        WindowFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
        StickPad *pad = f.cnt.acv[0];
        PadMouse mouse{f.cnt, pad};
        mouse.press(centre());
        mouse.move(dragTo);

        QImage image(pad->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        pad->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        mouse.release(dragTo);

        // A dot of diameter 20 centred on the pointer.
        for (const QPoint d : {QPoint(0, 0), QPoint(-9, 0), QPoint(8, 0), QPoint(0, -9), QPoint(0, 8)})
            QVERIFY(isColour(image.pixel(dragTo + d), 0xFF0000));
        for (const QPoint d : {QPoint(-11, 0), QPoint(11, 0), QPoint(0, -11), QPoint(0, 11)})
            QVERIFY(isColour(image.pixel(dragTo + d), 0xFFFFFF));
        QVERIFY(isColour(image.pixel(white), 0xFFFFFF));
        // A dark outline at the disc's edges, nothing outside it.
        for (const QPoint edge : {QPoint(0, 50), QPoint(99, 50), QPoint(50, 0), QPoint(50, 99)}) {
            const QRgb p = image.pixel(edge);
            QVERIFY2(qAlpha(p) > 128 && qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100,
                     qPrintable(QString::number(p, 16)));
        }
        for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99), QPoint(12, 12)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
    }
};

QTEST_MAIN(TestStickPads)
#include "test_stickpads.moc"
