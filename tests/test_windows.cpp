// The two windows as the user first sees them: sizes, window buttons,
// what is shown where, and where the Record & Play window is placed.

#include "Fixture.h"
#include "app/App.h"
#include "app/Placement.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/recplay/RecWin.h"
#include "ui/controller/StickPad.h"
#include "ui/flightpath/FlightPathWin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTextCursor>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

// Most tests build their own WindowFixture; connectionDefaults makes its controller through App
// directly.
class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void accessorsCreateOnce()
    {
        // The accessors return the fixture's windows, the same objects, and both are shown.
        WindowFixture f;
        QCOMPARE(&App::CntWin(), &f.cnt);
        QCOMPARE(&App::RecWin(), &f.rec);
        QVERIFY(f.cnt.isVisible());
        QVERIFY(f.rec.isVisible());
    }

    void controllerWindow()
    {
        WindowFixture f;
        QCOMPARE(f.cnt.windowTitle(), QString("Flitbench"));
        // Fixed at 780x550, since minimum equals maximum; of the window buttons only close is
        // kept.
        QCOMPARE(f.cnt.size(), QSize(780, 550));
        QCOMPARE(f.cnt.minimumSize(), f.cnt.maximumSize());   // not resizable
        const Qt::WindowFlags flags = f.cnt.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowFullscreenButtonHint));
    }

    void recordAndPlayWindow()
    {
        WindowFixture f;
        QCOMPARE(f.rec.windowTitle(), QString("Record & Play"));
        // The central widget, not the frame, is 400x460 and fixed.
        QCOMPARE(f.rec.centralWidget()->size(), QSize(400, 460));
        QCOMPARE(f.rec.minimumSize(), f.rec.maximumSize());
        const Qt::WindowFlags flags = f.rec.windowFlags();
        // Unlike the controller, it has no close button either.
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        // The user cannot close it by itself.
        QVERIFY(!f.rec.close());
        QVERIFY(f.rec.isVisible());
        // At start there is nothing to play or stop, and the play timer is idle.
        QVERIFY(!f.rec.PlayBB->isEnabled());
        QVERIFY(!f.rec.StopBB->isEnabled());
        QCOMPARE(f.rec.PlayBB->text(), QString("PLAY"));
        QCOMPARE(f.rec.StopBB->text(), QString("STOP"));
        QVERIFY(!f.rec.PlayTimer->isActive());
    }

    void eachTabShowsItsOwnArea_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        // Columns: the tab index, its caption, and the label shown above the text area that the
        // tab reveals.
        QTest::newRow("0") << 0 << "Original" << "Original Command";
        QTest::newRow("1") << 1 << "MJ" << "MixJuice / Quorlink";
        QTest::newRow("2") << 2 << "SR" << "Skyrelay";
        QTest::newRow("3") << 3 << "QB" << "Quenberry";
        QTest::newRow("4") << 4 << "SR Q" << "Skyrelay Queue";
        QTest::newRow("5") << 5 << "QB Q" << "Quenberry Queue";
    }
    void eachTabShowsItsOwnArea()
    {
        QFETCH(int, tab);
        QFETCH(QString, caption);
        QFETCH(QString, label);
        WindowFixture f;
        QCOMPARE(f.rec.MJType->count(), 6);
        QCOMPARE(f.rec.MJType->currentIndex(), 0);   // "Original" first
        // Clicks the centre of the tab's rect on the tab bar, as a user would, rather than setting
        // currentIndex.
        QTest::mouseClick(f.rec.MJType->tabBar(), Qt::LeftButton, {},
                          f.rec.MJType->tabBar()->tabRect(tab).center());
        QCOMPARE(f.rec.MJType->currentIndex(), tab);
        QCOMPARE(f.rec.MJType->tabText(tab), caption);
        // Each of the six areas and labels is visible only for the chosen tab; each area holds its
        // own position in an "index" property and starts empty.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(f.rec.MjEF[i]->isVisible(), i == tab);
            QCOMPARE(f.rec.MjLv[i]->isVisible(), i == tab);
            QCOMPARE(f.rec.MjEF[i]->property("index").toInt(), i);
            QCOMPARE(f.rec.MjEF[i]->toPlainText(), QString());
        }
        QCOMPARE(f.rec.MjLv[tab]->text(), label);
        // All areas share one rectangle, so only visibility tells them apart.
        QCOMPARE(f.rec.MjEF[tab]->geometry(), QRect(0, 100, 400, 335));
        // The visible text area is the one on top at its place.
        const QPoint inside = f.rec.centralWidget()->mapTo(&f.rec, QPoint(200, 300));
        // Point (200,300) in central-widget coordinates falls inside the area's rectangle, 100 to
        // 435 down; childAt returns the area's viewport, hence the check on its parent.
        QWidget *hit = f.rec.childAt(inside);
        QVERIFY(hit);
        QCOMPARE(hit->parentWidget(), f.rec.MjEF[tab]);
    }

    void controlsAtTheirPlaces()
    {
        WindowFixture f;
        CntWin &w = f.cnt;
        // A default value and fixed geometries, compared exactly against the window's layout.
        QCOMPARE(w.frEF->text(), QString("90"));
        QCOMPARE(w.ComPB[23]->geometry(), QRect(566, 308, 110, 28));
        QCOMPARE(w.ComPB[22]->geometry(), QRect(576, 283, 100, 28));
        QCOMPARE(w.acv[0]->geometry(), QRect(380, 195, 100, 100));
        QCOMPARE(w.acv[1]->geometry(), QRect(50, 195, 100, 100));
        QCOMPARE(w.ResEF->geometry(), QRect(0, 368, 500, 163));
        // Three controls lie wholly above the top edge and never show.
        for (QWidget *hidden : {static_cast<QWidget *>(w.SendToSelfCheck),
                                static_cast<QWidget *>(w.ConnPM1),
                                static_cast<QWidget *>(w.LeavePM1)})
            QVERIFY(hidden->geometry().bottom() < 0);
        // The placeholder of the status labels is never shown.
        for (QLabel *l : w.StaLv)
            QCOMPARE(l->text(), QString());
        // StaLv[5] is 50 high and wraps; StaLv[4] is a single 20-pixel line.
        QCOMPARE(w.StaLv[5]->height(), 50);
        QVERIFY(w.StaLv[5]->wordWrap());
        QCOMPARE(w.StaLv[4]->height(), 20);
        // No caption is cut off, whatever the system font's width.
        for (QLabel *l : w.findChildren<QLabel *>()) {
            // Empty labels are skipped; a failure names the label by its objectName.
            if (!l->text().isEmpty())
                QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                         qPrintable(l->objectName()));
        }
        // Button text is 12 pt, Label4 at most 11 pt, and Label1 bold.
        QCOMPARE(w.ComPB[0]->font().pointSize(), 12);
        QVERIFY(w.Label4->font().pointSizeF() <= 11);
        QVERIFY(w.Label1->font().bold());
    }

    void connectionDefaults()
    {
        // A window as it opens, before the tests point it at loopback; it
        // is deleted again without being closed, so it sends nothing.
        QTemporaryDir folder;
        // Destroys the windows of earlier tests so the accessor below builds a fresh controller
        // with the temporary folder as its program folder.
        App::DestroyWindows();
        App::setProgramFolder(folder.path());
        CntWin &w = App::CntWin();
        // The fields and the members mAddress and mPort agree, mStaID starts at 0, and neither
        // socket is bound or connected yet.
        QCOMPARE(w.AddressEF->text(), QString("192.168.10.1"));
        QCOMPARE(w.mAddress, QString("192.168.10.1"));
        QCOMPARE(w.PortEF->text(), QString("8889"));
        QCOMPARE(w.LocalPortEF->text(), QString("8889"));
        QCOMPARE(w.mPort, qint64(8889));
        QCOMPARE(w.mStaID, qint64(0));
        QCOMPARE(w.udps->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(w.udpr->state(), QAbstractSocket::UnconnectedState);
        // Torn down and the folder setting reset before QTemporaryDir deletes the folder at the
        // end of the function, so no later window is built on it.
        App::DestroyWindows();
        App::setProgramFolder(QString());
    }

    void slidersAndComboBoxes()
    {
        WindowFixture f;
        CntWin &w = f.cnt;
        // Slider ranges and starting values.
        QCOMPARE(w.SpeedSld->minimum(), 10);
        QCOMPARE(w.SpeedSld->maximum(), 100);
        QCOMPARE(w.SpeedSld->value(), 100);
        QCOMPARE(w.dSld->minimum(), 20);
        QCOMPARE(w.dSld->maximum(), 500);
        QCOMPARE(w.dSld->value(), 50);
        QCOMPARE(w.aSld->minimum(), 1);
        QCOMPARE(w.aSld->maximum(), 720);
        QCOMPARE(w.aSld->value(), 45);
        // Both boxes hold one editable entry with no completer, and their texts match the aSld and
        // dSld values 45 and 50.
        for (QComboBox *box : {w.aTa, w.dTa}) {
            QCOMPARE(box->count(), 1);
            QCOMPARE(box->currentIndex(), 0);
            QVERIFY(box->isEditable());
            QVERIFY(!box->completer());
        }
        QCOMPARE(w.aTa->currentText(), QString("45"));
        QCOMPARE(w.dTa->currentText(), QString("50"));
        // Nothing rewrites the captions at start: "up 20" beside a 50 slider.
        QCOMPARE(w.ComPB[6]->text(), QString("up 20"));
    }

    // Tab walks the focusable controls in their creation order, the three
    // placed above the window included, and the message log passes it on
    // instead of typing a tab.
    void tabWalksTheCreationOrder()
    {
        WindowFixture f;
        CntWin &w = f.cnt;
        // 14 controls, then ComPB[8] to ComPB[25] (18), then 21 more, 53 in all; the last is
        // AddressEF again, so the walk must wrap round to where it began. ComPB is walked out of
        // number order, with 3 before 6 and 7, then 4 and 5.
        QList<QWidget *> expected = {w.AddressEF, w.PortEF, w.ConnPM, w.LeavePM, w.SendToSelfCheck,
                                     w.ComPB[0], w.ComPB[1], w.ComPB[2], w.LocalPortEF, w.ComPB[3],
                                     w.ComPB[6], w.ComPB[7], w.ComPB[4], w.ComPB[5]};
        for (int i = 8; i <= 25; ++i)
            expected << w.ComPB[i];
        expected << w.ResEF << w.SpeedSld << w.dSld << w.aSld << w.aTa << w.dTa << w.CmdEF
                 << w.PushButton1 << w.ComPB[26] << w.ComPB[27] << w.EduCB << w.MissionPadCB
                 << w.LeavePM1 << w.ConnPM1 << w.StreamOffPB << w.StreamOnPM << w.ffplayEF
                 << w.PushButton2 << w.frEF << w.PushButton3 << w.AddressEF;
        // The window must be active for key events to move the focus.
        App::Show(w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.AddressEF->setFocus();
        // The control that holds the focus (a combo box for its line edit).
        auto focused = [&w]() -> QWidget * {
            QWidget *fw = QApplication::focusWidget();
            while (fw && fw->parentWidget() != &w)
                fw = fw->parentWidget();
            return fw;
        };
        QList<QWidget *> walked = {focused()};
        // One Tab fewer than entries, since the first entry is the starting focus.
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focused();
        }
        QCOMPARE(walked, expected);
        // Tab moved on from ResEF without typing a tab character into it.
        QVERIFY(w.ResEF->toPlainText().isEmpty());
        // Labels and pads never take focus.
        QCOMPARE(w.Label1->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w.acv[0]->focusPolicy(), Qt::NoFocus);
    }

    // A text area shows its selection only while it has the focus; the
    // single-line fields take any length of text.
    void selectionShowsOnlyWithFocus()
    {
        WindowFixture f;
        CntWin &w = f.cnt;
        App::Show(w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.ResEF->setPlainText(QStringLiteral("takeoff: ok"));
        // Selects all or moves the cursor to the end, gives the focus to ResEF or to CmdEF, then
        // grabs the viewport's pixels.
        auto look = [&](bool selected, bool focused) {
            if (selected)
                w.ResEF->selectAll();
            else
                w.ResEF->moveCursor(QTextCursor::End);
            (focused ? static_cast<QWidget *>(w.ResEF) : w.CmdEF)->setFocus();
            // Lets the focus change and the repaint happen before the grab.
            QTest::qWait(1);
            return w.ResEF->viewport()->grab().toImage();
        };
        // Without focus, selected and unselected text paint the same; with focus they must differ.
        QCOMPARE(look(true, false), look(false, false));
        QVERIFY(look(true, true) != look(false, true));
    }

    void fieldsTakeLongText()
    {
        WindowFixture f;
        // 40000 characters is past QLineEdit's default limit of 32767, so a field keeps them all
        // only if its limit was raised.
        const QString text(40000, u'x');
        for (QLineEdit *e : {f.cnt.CmdEF, f.cnt.ffplayEF, f.cnt.AddressEF, f.cnt.frEF}) {
            e->setText(text);
            QCOMPARE(e->text().size(), text.size());
        }
        pointAt(f.cnt, f.peer);
    }

    void tabLeavesTheTextAreas()
    {
        WindowFixture f;
        App::Show(f.rec);
        QVERIFY(QTest::qWaitForWindowActive(&f.rec));
        // Tab moves the focus away and leaves the text empty, so no tab character was inserted.
        f.rec.MjEF[0]->setFocus();
        QTest::keyClick(f.rec.MjEF[0], Qt::Key_Tab);
        QVERIFY(!f.rec.MjEF[0]->hasFocus());
        QVERIFY(f.rec.MjEF[0]->toPlainText().isEmpty());
    }

    // Frames: the controller's, the Record & Play window's size, the
    // screen's free area.
    void placementBesideController_data()
    {
        QTest::addColumn<QRect>("controller");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("expected");
        // The Record & Play frame of 400x480 and a 1280x800 screen, shared by several rows.
        const QSize rec(400, 480);
        const QRect laptop(0, 0, 1280, 800);
        // x is 40+780+8 = 828, and the top stays at 60.
        QTest::newRow("room on the right: 8 right, tops aligned")
            << QRect(40, 60, 780, 550) << rec << QRect(0, 0, 1920, 1080) << QPoint(828, 60);
        // x is 1930+780+8 = 2718, which lies within the second screen's 1920 to 3200.
        QTest::newRow("a second screen: the same rule in its coordinates")
            << QRect(1930, 10, 780, 550) << rec << QRect(1920, 0, 1280, 1024) << QPoint(2718, 10);
        // 96+780+8 = 884 would end at 1284, past 1280, so the window slides to 1280-400 = 880,
        // still right of the controller's edge at 876.
        QTest::newRow("tight on the right: slides left into the gap, covering nothing")
            << QRect(96, 40, 780, 550) << rec << laptop << QPoint(880, 40);
        // On the right, 460+780+8 = 1248 leaves no room for 400; on the left, 460-8-400 = 52.
        QTest::newRow("no room on the right: the other side, with the gap")
            << QRect(460, 40, 780, 550) << rec << laptop << QPoint(52, 40);
        // The controller spans 250 to 1030 across and 125 to 675 down, so neither side fits; 880,0
        // is flush with the screen's right and top.
        QTest::newRow("no free place: the corner covering least, nearest the rule")
            << QRect(250, 125, 780, 550) << rec << laptop << QPoint(880, 0);
        // 888+400 passes 1080, so nothing fits beside; below, y is 100+550+8 = 658 and x is
        // 1080-400 = 680, flush right.
        QTest::newRow("a tall screen: below the controller, with the gap")
            << QRect(100, 100, 780, 550) << rec << QRect(0, 0, 1080, 1920) << QPoint(680, 658);
        // The controller's top at 10 lies above the free area, which starts at 40, so y becomes
        // 40; x is 828 as in the first row.
        QTest::newRow("the controller's top above the free area: moved down onto it")
            << QRect(40, 10, 780, 550) << rec << QRect(0, 40, 1920, 1040) << QPoint(828, 40);
        // 400x480 does not fit in 300x300, so the window goes to the screen's top left.
        QTest::newRow("larger than the screen: at its top left")
            << QRect(0, 0, 200, 200) << rec << QRect(0, 0, 300, 300) << QPoint(0, 0);
    }
    void placementBesideController()
    {
        QFETCH(QRect, controller);
        QFETCH(QSize, size);
        QFETCH(QRect, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(placement::besideController(controller, size, screen), expected);
    }

    // Frames: the controller's, the windows beside it, a new window's
    // size, the screen's free area.
    void placementForNewWindow_data()
    {
        QTest::addColumn<QRect>("controller");
        QTest::addColumn<QList<QRect>>("others");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("expected");
        // The controller, the Record & Play frame where the first besideController row puts it,
        // and a 700x500 new window.
        const QRect cnt(40, 60, 780, 550);
        const QRect rec(828, 60, 400, 480);
        const QSize win(700, 500);
        // y is 60+550+8 = 618, and 618+500 = 1118 fits in 1200.
        QTest::newRow("room below: below the controller, left edges aligned")
            << cnt << QList<QRect>{rec} << win << QRect(0, 0, 1920, 1200) << QPoint(40, 618);
        // 1118 passes 1000, so the window goes beside the Record & Play frame at 828+400+8 = 1236,
        // top 60.
        QTest::newRow("no room below: beside the Record & Play window")
            << cnt << QList<QRect>{rec} << win << QRect(0, 0, 2560, 1000) << QPoint(1236, 60);
        // The other window holds 740,618; left of the controller, x is 740-8-700 = 32.
        QTest::newRow("below taken by another window: beside the controller's other side")
            << QRect(740, 60, 780, 550) << QList<QRect>{QRect(740, 618, 700, 500)} << win
            << QRect(0, 0, 1920, 1200) << QPoint(32, 60);
        // 580 = 1280-700 and 300 = 800-500, the screen's bottom-right corner.
        QTest::newRow("no free place: the one covering the controller least")
            << QRect(0, 0, 780, 550) << QList<QRect>{QRect(788, 0, 400, 480)} << win
            << QRect(0, 0, 1280, 800) << QPoint(580, 300);
    }
    void placementForNewWindow()
    {
        QFETCH(QRect, controller);
        QFETCH(QList<QRect>, others);
        QFETCH(QSize, size);
        QFETCH(QRect, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(placement::forNewWindow(controller, others, size, screen), expected);
    }

    // A new window too large for the free places beside the controller
    // opens smaller, down to its minimum, rather than over the controller.
    void placementShrinksToTheFreeRoom_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("expected");
        // The controller at the top left, the Record & Play window beside
        // it; a Flight Path window of 1134 x 611.
        QTest::newRow("room enough below: its whole size")
            << QRect(0, 0, 1920, 1200) << QSize(500, 200) << QRect(0, 558, 1134, 611);
        // On the first row, below starts at 550+8 = 558 and 558+611 = 1169 fits in 1200. On this
        // row only 1000-558 = 442 is left below, above the 200 minimum, so the width stays and the
        // height shrinks.
        QTest::newRow("1600 x 1000: below, as wide as it wanted, lower")
            << QRect(0, 0, 1600, 1000) << QSize(500, 200) << QRect(0, 558, 1134, 442);
        // Beside starts at 780+8 = 788 and is 1366-788 = 578 wide; 768-611 = 157 is as low as the
        // full height can sit.
        QTest::newRow("1366 x 768: beside, narrower, below the Record & Play window as far as it can")
            << QRect(0, 0, 1366, 768) << QSize(500, 200) << QRect(788, 157, 578, 611);
        // With a 700x400 minimum nothing fits, so the expected frame is forNewWindow's place at
        // the full size.
        QTest::newRow("smaller than its minimum everywhere: its whole size, covering least")
            << QRect(0, 0, 1366, 768) << QSize(700, 400)
            << QRect(placement::forNewWindow(QRect(0, 0, 780, 550), {QRect(788, 0, 400, 480)}, QSize(1134, 611),
                                             QRect(0, 0, 1366, 768)),
                     QSize(1134, 611));
    }
    void placementShrinksToTheFreeRoom()
    {
        QFETCH(QRect, screen);
        QFETCH(QSize, minimum);
        QFETCH(QRect, expected);
        const QRect controller(0, 0, 780, 550);
        const QRect frame = placement::frameForNewWindow(controller, {QRect(788, 0, 400, 480)}, QSize(1134, 611),
                                                         minimum, screen);
        QCOMPARE(frame, expected);
        // In every row the frame stays wholly on the screen.
        QVERIFY(screen.contains(frame));
    }

    void placementOntoScreens_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("expected");
        // Two screens side by side, the first from 0 to 1920 across and the second from 1920 to
        // 3200.
        QTest::newRow("wholly on a screen: kept") << QRect(100, 100, 600, 400) << QRect(100, 100, 600, 400);
        // 3000+600 = 3600 passes 3200, so x becomes 3200-600 = 2600.
        QTest::newRow("off the right of the second screen: moved onto it")
            << QRect(3000, 100, 600, 400) << QRect(2600, 100, 600, 400);
        // The span 1700 to 2300 shares 220 pixels with the first screen and 380 with the second,
        // so the frame moves to the second's left edge at 1920.
        QTest::newRow("across both screens: onto the one it shares most with")
            << QRect(1700, 100, 600, 400) << QRect(1920, 100, 600, 400);
        // A frame that touches no screen is placed at the first screen's top left.
        QTest::newRow("on no screen: onto the first") << QRect(-5000, -5000, 600, 400) << QRect(0, 0, 600, 400);
    }
    void placementOntoScreens()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, expected);
        QCOMPARE(placement::ontoScreens(frame, {QRect(0, 0, 1920, 1200), QRect(1920, 0, 1280, 800)}), expected);
    }

    // The Flight Path window opens beside or below the controller, never
    // over it, wholly on its screen; where the user puts it is where it
    // opens next time, wholly on a screen even when the screens changed.
    void newWindowsOpenBesideAndRemember()
    {
        WindowFixture f;
        f.cnt.move(40, 60);
        App::Event_Open();
        QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
        // Opens Flight Path through its menu action; on failure the message lists the three
        // frames.
        App::_WindowFlightPath_Action();
        QWidget &path = App::FlightPathWin();
        QVERIFY(path.isVisible());
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(!path.frameGeometry().intersects(f.cnt.frameGeometry()),
                 qPrintable(text(path.frameGeometry()) + u' ' + text(f.cnt.frameGeometry()) + u' '
                            + text(f.rec.frameGeometry())));
        QVERIFY(f.cnt.screen()->availableGeometry().contains(path.frameGeometry()));

        const QRect screen = f.cnt.screen()->availableGeometry();
        // 30 pixels in from the left and bottom of the free area.
        const QPoint chosen(screen.left() + 30, screen.bottom() - path.frameGeometry().height() - 30);
        path.move(chosen);
        QWidget next;
        next.resize(300, 200);
        // A window shown under the same "FlightPath" key takes the remembered place and size, not
        // its own 300x200.
        App::ShowBeside(next, QStringLiteral("FlightPath"));
        QCOMPARE(next.pos(), chosen);
        QCOMPARE(next.size(), path.size());

        path.move(5000, 5000);   // a screen that is gone
        QWidget again;
        App::ShowBeside(again, QStringLiteral("FlightPath"));
        bool onAScreen = false;
        // Any screen will do, as long as it holds the whole frame.
        for (const QScreen *s : QGuiApplication::screens())
            onAScreen |= s->availableGeometry().contains(again.frameGeometry());
        QVERIFY(onAScreen);
    }

    // On the offscreen platform's two screens (tests/support/two-screens.json).
    void startUpPlacesRecordAndPlayBeside_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QPoint>("controllerAt");   // from the screen's top left
        QTest::addColumn<bool>("rule");             // the rule holds unchanged
        QTest::newRow("wide screen: the rule") << "wide" << QPoint(40, 60) << true;
        QTest::newRow("narrow screen, controller at its right: the other side")
            << "narrow" << QPoint(440, 40) << false;
        QTest::newRow("narrow screen, controller in the middle: on it, covering least")
            << "narrow" << QPoint(250, 125) << false;
    }
    void startUpPlacesRecordAndPlayBeside()
    {
        QFETCH(QString, screen);
        QFETCH(QPoint, controllerAt);
        QFETCH(bool, rule);
        QScreen *target = nullptr;
        // The screen is picked by name from the platform's list.
        for (QScreen *s : QGuiApplication::screens())
            if (s->name() == screen)
                target = s;
        QVERIFY2(target, "the offscreen platform was not given tests/support/two-screens.json");
        WindowFixture f;
        // The position is relative to the chosen screen's top left; QTRY waits until Qt reports
        // the window on that screen.
        f.cnt.move(target->geometry().topLeft() + controllerAt);
        QTRY_COMPARE(f.cnt.screen(), target);
        App::Event_Open();
        const QRect c = f.cnt.frameGeometry();
        const QRect r = f.rec.frameGeometry();
        const QRect free = target->availableGeometry();
        QVERIFY2(free.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        // The place at start-up must equal what besideController gives for the controller's frame,
        // the Record & Play size and the free area.
        QCOMPARE(f.rec.pos(), placement::besideController(c, r.size(), free));
        // When the rule holds, the window has the same top and sits 8 pixels right of the
        // controller's frame.
        if (rule) {
            QCOMPARE(f.rec.y(), f.cnt.y());
            QCOMPARE(f.rec.x(), f.cnt.x() + c.width() + 8);
        } else {
            QVERIFY(f.rec.x() != f.cnt.x() + c.width() + 8);
        }
        // The controller stays the active window after Record & Play is shown.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&f.cnt));
        // Moving a window later moves nothing else.
        const QPoint recAt = f.rec.pos();
        f.cnt.move(f.cnt.pos() + QPoint(60, 40));
        QCOMPARE(f.rec.pos(), recAt);
    }
};

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
