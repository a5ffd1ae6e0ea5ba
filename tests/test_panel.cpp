// The command panel: buttons, the distance / angle pairs of slider and
// combo box, the speed slider, the free command field and the mission pad.

#include "Fixture.h"

#include "common/Platform.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Captions of the 28 buttons in ComPB order. Indices 4 and 5 are the turns, 6 to 11 the moves, and
// 16 onward the queries ending in "?". Each row of everyButtonSendsItsCaption relies on this
// order, and so does the index >= 16 rule.
const char *const kCaptions[28] = {
    "command", "takeoff", "land", "stop", "cw 45", "ccw 45", "up 20", "down 20",
    "forward 50", "back 50", "right 50", "left 50", "flip f", "flip b", "flip r", "flip l",
    "speed?", "battery?", "time?", "height?", "temp?", "attitude?", "baro?", "acceleration?",
    "tof?", "wifi?", "sdk?", "sn?"};

// Collects the texts of ComPB[first] to ComPB[last], both ends included, so that one QCOMPARE
// checks a run of buttons. For example, (6, 11) gives the six move buttons, and (4, 5) gives the
// two turns. A first greater than last gives an empty list.
QStringList captions(const CntWin &w, int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list << w.ComPB[i]->text();
    return list;
}

// Replaces the combo box's text with the given keystrokes, as a user typing would, without
// pressing Return. The Return is left to the caller so the test can look at the box both before
// and after typing is finished.
void typeInto(QComboBox *box, const QString &text)
{
    // Focus only reaches a widget in the active window, so the window is activated first.
    // QTRY_VERIFY then waits until the focus has arrived, because activation need not take effect
    // at once.
    box->window()->activateWindow();
    box->lineEdit()->setFocus();
    QTRY_VERIFY(box->lineEdit()->hasFocus());
    // Selecting everything makes the typed text replace the current value instead of joining it.
    // Typing "300" over "20" must leave "300".
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

} // namespace

// Each slot builds its own WindowFixture, so no state carries from one test to the next. The tests
// watch what reaches f.peer, the log text of f.cnt and the handedOver signal of f.rec.
class TestPanel : public QObject {
    Q_OBJECT
private slots:
    // One row per button, named by its caption, so a failure names the button that failed.
    void everyButtonSendsItsCaption_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < 28; ++i)
            QTest::newRow(kCaptions[i]) << i;
    }
    void everyButtonSendsItsCaption()
    {
        QFETCH(int, index);
        WindowFixture f;
        // The label index is set to 3 first so the last compare can tell a button that keeps it
        // from one that sets it. With 3 preset, "battery?" at index 17 must leave 1, while "land"
        // at index 2 must leave 3.
        f.cnt.mStaID = 3;
        QTest::mouseClick(f.cnt.ComPB[index], Qt::LeftButton);
        // Sending goes over UDP, so the test waits for the datagram before reading payloads.
        // Exactly one datagram, equal to the caption, must arrive.
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads(), QStringList{kCaptions[index]});
        // The log is copied so that, for takeoff, the check line in front of it can be cut off
        // before the remaining entry is compared.
        QString log = f.cnt.logText();
        // A takeoff is checked first: with no state of the drone to judge,
        // the check says so on a line of its own.
        const QString check = QStringLiteral("Check before takeoff: no state from the drone in the last 2 s, "
                                             "nothing to judge.") + platform::lineEnd();
        // Index 1 is "takeoff", the only button whose log starts with the check before takeoff.
        if (index == 1) {
            QVERIFY2(log.startsWith(check), qPrintable(log));
            log.remove(0, check.size());
        }
        // The entry is the caption followed by ": ", with no answer after it yet, because nothing
        // has replied.
        QCOMPARE(log, QString(kCaptions[index]) + ": ");
        // The free command field takes the caption of the pressed button as well.
        QCOMPARE(f.cnt.CmdEF->text(), QString(kCaptions[index]));
        // Query buttons choose the label of the next answer; others keep it.
        QCOMPARE(f.cnt.mStaID, index >= 16 ? qint64(index - 16) : qint64(3));
    }

    void distanceSliderRewritesCaptions()
    {
        WindowFixture f;
        // The distance slider rewrites the six move captions and the distance box. The turns (4
        // and 5) stay at 45 because they follow the angle slider instead.
        f.cnt.dSld->setValue(120);
        QCOMPARE(captions(f.cnt, 6, 11), (QStringList{"up 120", "down 120", "forward 120",
                                                       "back 120", "right 120", "left 120"}));
        QCOMPARE(f.cnt.dTa->currentText(), QString("120"));
        QCOMPARE(captions(f.cnt, 4, 5), (QStringList{"cw 45", "ccw 45"}));
        // Moving a slider sends nothing. After 50 ms of quiet the peer must still have received no
        // datagram.
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());
        // A click afterwards sends the rewritten caption, "up 120", not the old "up 20".
        QTest::mouseClick(f.cnt.ComPB[6], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads(), QStringList{"up 120"});
    }

    // The column angle picks aTa/aSld or dTa/dSld. The column value is the slider's expected
    // value, and boxText is the box after Return. The rows expect clamping at 720 for angles and
    // 500 for distances. "90.7" is cut to 90, not rounded. "abc" leaves the distance slider at 20.
    void typedValues_data()
    {
        QTest::addColumn<bool>("angle");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("angle 300") << true << "300" << 300 << "300";
        QTest::newRow("angle 900 clamps") << true << "900" << 720 << "720";
        QTest::newRow("angle fraction") << true << "90.7" << 90 << "90";
        QTest::newRow("distance 120") << false << "120" << 120 << "120";
        QTest::newRow("distance not a number") << false << "abc" << 20 << "20";
        QTest::newRow("distance 900 clamps") << false << "900" << 500 << "500";
    }
    void typedValues()
    {
        QFETCH(bool, angle);
        QFETCH(QString, typed);
        QFETCH(int, value);
        QFETCH(QString, boxText);
        WindowFixture f;
        QComboBox *box = angle ? f.cnt.aTa : f.cnt.dTa;
        QSlider *slider = angle ? f.cnt.aSld : f.cnt.dSld;
        typeInto(box, typed);
        // The slider follows each keystroke, before Return is pressed.
        QCOMPARE(slider->value(), value);
        // The box keeps the keystrokes while the user types ...
        QCOMPARE(box->currentText(), typed);
        // ... and shows the slider's value once typing is finished.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // After Return the box shows the slider's value, so a typed "900" on the angle box becomes
        // "720".
        QCOMPARE(box->currentText(), boxText);
        QCOMPARE(slider->value(), value);
        // Return in an editable combo box can insert the text as a new item; the count of 1 shows
        // it does not here.
        QCOMPARE(box->count(), 1);   // typing never adds list items
        const QString v = QString::number(value);
        // Only the captions of the slider that was moved change: cw/ccw for the angle, up (and its
        // siblings) for the distance.
        if (angle)
            QCOMPARE(captions(f.cnt, 4, 5), (QStringList{"cw " + v, "ccw " + v}));
        else
            QCOMPARE(captions(f.cnt, 6, 6), QStringList{"up " + v});
        // Typing a value, like dragging, sends nothing.
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());
    }

    void programWrittenBoxFollowsTheSlider()
    {
        WindowFixture f;
        // Text set by the program (not typed) moves the slider, and a
        // clamped value comes back into the box at once.
        f.cnt.aTa->setEditText("900");
        // Unlike typing, text set by the program is clamped into the box at once, with no Return
        // needed.
        QCOMPARE(f.cnt.aSld->value(), 720);
        QCOMPARE(f.cnt.aTa->currentText(), QString("720"));
    }

    void speedSliderSendsOnRelease()
    {
        WindowFixture f;
        // Without tracking, the slider's value changes only when the thumb is let go. That is why
        // the drag below sends nothing.
        QVERIFY(!f.cnt.SpeedSld->hasTracking());
        // A drag of the thumb reports nothing until it is released.
        f.cnt.SpeedSld->setSliderDown(true);
        // Two positions are passed while the thumb is held down. Only the last one, 50, is sent.
        f.cnt.SpeedSld->setSliderPosition(70);
        f.cnt.SpeedSld->setSliderPosition(50);
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());
        // The release sends one datagram, "speed 50".
        f.cnt.SpeedSld->setSliderDown(false);
        QVERIFY(f.peer.waitFor(1));
        // Each step by key sends one more, unthrottled.
        f.cnt.SpeedSld->setFocus();
        // Each Right key step moves the value by 1 and sends at once: 51, then 52.
        QTest::keyClick(f.cnt.SpeedSld, Qt::Key_Right);
        QTest::keyClick(f.cnt.SpeedSld, Qt::Key_Right);
        QVERIFY(f.peer.waitFor(3));
        QCOMPARE(f.peer.payloads(), (QStringList{"speed 50", "speed 51", "speed 52"}));
        // Each speed change is logged as "Change Speed: " with no value. Unlike the buttons, the
        // command field is left empty.
        QCOMPARE(f.cnt.logText(), QString("Change Speed: Change Speed: Change Speed: "));
        QCOMPARE(f.cnt.CmdEF->text(), QString());
    }

    void distanceAndAngleSlidersTrackDrags()
    {
        WindowFixture f;
        QVERIFY(f.cnt.dSld->hasTracking());
        QVERIFY(f.cnt.aSld->hasTracking());
        f.cnt.dSld->setSliderDown(true);
        // With tracking on, the caption follows the thumb while it is still held: 77 gives
        // "forward 77".
        f.cnt.dSld->setSliderPosition(77);
        QCOMPARE(f.cnt.ComPB[8]->text(), QString("forward 77"));
        // The thumb is let go so the slider is not left held when the fixture is torn down.
        f.cnt.dSld->setSliderDown(false);
    }

    void sendRepeatsTheLastButton()
    {
        WindowFixture f;
        // The spy counts commands handed over to the recording window.
        QSignalSpy spy(&f.rec, &RecWin::handedOver);
        // ComPB[4] is "cw 45". Send (PushButton1) repeats it, so two datagrams and two hand-overs
        // are expected.
        QTest::mouseClick(f.cnt.ComPB[4], Qt::LeftButton);
        QTest::mouseClick(f.cnt.PushButton1, Qt::LeftButton);
        QVERIFY(f.peer.waitFor(2));
        QCOMPARE(f.peer.payloads(), (QStringList{"cw 45", "cw 45"}));
        QCOMPARE(spy.count(), 2);
    }

    // Enter in the command field sends what is typed, as Send does:
    // logged, sent once, handed over with its first word and the rest.
    void enterInTheCommandFieldSends_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
    }
    void enterInTheCommandFieldSends()
    {
        QFETCH(int, key);
        WindowFixture f;
        QSignalSpy spy(&f.rec, &RecWin::handedOver);
        f.cnt.CmdEF->setFocus();
        QTest::keyClicks(f.cnt.CmdEF, "go 50 0 20 30");
        // The key is kept as an int in the data table and cast back to Qt::Key here.
        QTest::keyClick(f.cnt.CmdEF, Qt::Key(key));
        QVERIFY(f.peer.waitFor(1));
        // Settling after the first datagram gives a second copy time to arrive. The compare that
        // follows therefore proves the command was sent only once.
        f.peer.settle(50);
        QCOMPARE(f.peer.payloads(), QStringList{"go 50 0 20 30"});
        QCOMPARE(f.cnt.logText(), QString("go 50 0 20 30: "));
        QCOMPARE(spy.count(), 1);
        // The hand-over splits the command at its first space: "go", then the remaining "50 0 20
        // 30".
        QCOMPARE(spy.first(), (QVariantList{"go", "50 0 20 30"}));
    }

    void missionPadIsNotRecorded()
    {
        WindowFixture f;
        QSignalSpy spy(&f.rec, &RecWin::handedOver);
        // The first click checks the box and sends "mon"; the second unchecks it and sends "moff".
        QTest::mouseClick(f.cnt.MissionPadCB, Qt::LeftButton);
        QTest::mouseClick(f.cnt.MissionPadCB, Qt::LeftButton);
        QVERIFY(f.peer.waitFor(2));
        QCOMPARE(f.peer.payloads(), (QStringList{"mon", "moff"}));
        QCOMPARE(f.cnt.logText(), QString("mon: moff: "));
        QCOMPARE(f.cnt.CmdEF->text(), QString());
        // Neither command is handed to the recording window.
        QCOMPARE(spy.count(), 0);
    }

    void teloEduChangesNothing()
    {
        WindowFixture f;
        QSignalSpy spy(&f.rec, &RecWin::handedOver);
        // The box is checked, but no datagram, log entry or hand-over follows.
        QTest::mouseClick(f.cnt.EduCB, Qt::LeftButton);
        QVERIFY(f.cnt.EduCB->isChecked());
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());
        QCOMPARE(f.cnt.logText(), QString());
        QCOMPARE(spy.count(), 0);
    }
};

// QTEST_MAIN creates the application object that the widgets of the fixture need.
QTEST_MAIN(TestPanel)
#include "test_panel.moc"
