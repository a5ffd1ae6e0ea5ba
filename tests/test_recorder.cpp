// The flight recorder: what one hand-off appends to the six forms, a whole
// recorded flight, the text areas that hold the forms in the window, and
// its clock: milliseconds to ticks, and a pause recorded in the window as
// the time that really passed.

#include "Fixture.h"

#include "record/Recorder.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"
#include "ui/recplay/TextAreaForms.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <limits>

using record::kFormCount;
using record::Recorder;
using record::TextAreaForms;

namespace {

// The six forms as plain strings.
class StringForms : public record::FormStore {
public:
    // Each override indexes texts directly with no range check, so indices must run from 0 to
    // kFormCount - 1; append concatenates with no separator, so any line end comes from the text
    // handed in.
    bool isEmpty(int i) const override { return texts[i].isEmpty(); }
    void append(int i, const QString &text) override { texts[i] += text; }
    QString text(int i) const override { return texts[i]; }
    void setText(int i, const QString &text) override { texts[i] = text; }

    // Value-initialised to six empty strings, so a fresh store reports every form as empty.
    std::array<QString, kFormCount> texts;
};

// The six forms in real text areas, as the Record & Play window holds them.
std::array<QPlainTextEdit *, kFormCount> makeAreas(QWidget *parent)
{
    // The layout and every area are parented to parent, so Qt deletes them with it; the returned
    // raw pointers are only valid while that widget lives.
    auto *layout = new QVBoxLayout(parent);
    std::array<QPlainTextEdit *, kFormCount> areas{};
    for (QPlainTextEdit *&area : areas) {
        area = new QPlainTextEdit(parent);
        layout->addWidget(area);
    }
    return areas;
}

// Member order matters: window is built first so makeAreas can parent to it, and edits before
// forms so TextAreaForms receives the filled array rather than uninitialised pointers.
struct Areas {
    QWidget window;
    std::array<QPlainTextEdit *, kFormCount> edits = makeAreas(&window);
    TextAreaForms forms{edits};
};

// A tick counter that moves only when told to. It starts far from zero so
// that a pause taken from the absolute count would show.
struct Clock {
    // Only the tests move now, through fly, so every recorded WAIT is exactly the sum of the ticks
    // they add.
    qint64 now = 7000;
    // The lambda captures this and reads now at each call, so the Clock must outlive any Recorder
    // built from it.
    record::TickSource source() { return [this] { return now; }; }
};

struct Step {
    int ticks; // since the previous step
    // c and a go unchanged to CreateIJList as its first and second argument; a may be empty.
    QString c;
    QString a;
};
using Steps = QList<Step>;

// The clock moves before each hand-off, so a step's ticks are the pause between the previous call
// and this one.
void fly(Recorder &rec, Clock &clock, const Steps &steps)
{
    for (const Step &s : steps) {
        clock.now += s.ticks;
        rec.CreateIJList(s.c, s.a);
    }
}

// Snapshot of all six forms in index order, so a failed comparison shows which form differs.
QStringList texts(const record::FormStore &forms)
{
    QStringList out;
    for (int i = 0; i < kFormCount; ++i)
        out << forms.text(i);
    return out;
}

// Each line followed by CR LF.
QString lines(const QStringList &ls)
{
    // Example: lines({"a", "b"}) gives "a\r\nb\r\n"; the final CR LF matches finished forms, which
    // end with one.
    QString out;
    for (const QString &l : ls)
        out += l + QStringLiteral("\r\n");
    return out;
}

// Zero ticks, so it can open any sequence without moving the clock.
const Step kTakeoff{0, "takeoff", ""};

// The pauses appear as the WAIT on the line before each command: 180 after takeoff, 120 after
// forward 50, 90 after cw 90.
const Steps kFlight = {kTakeoff, {180, "forward", "50"}, {120, "cw", "90"}, {90, "land", ""}};

QStringList flightTexts()
{
    // Forms 1 to 5 are numbered in steps of 10 once the flight lands, while form 0 stays
    // unnumbered; forms 4 and 5 hold only the movements and close with QRUN instead of LD.
    return {
        lines({"command:WAIT30", "takeoff:WAIT180", "forward 50:WAIT120", "cw 90:WAIT90", "land"}),
        lines({R"(10 S="MJ UDP 192.168.10.1 8889 ")", R"(20 ?STR$(S);"command")",
               R"(30 ?STR$(S);"takeoff":WAIT180)", R"(40 ?STR$(S);"forward 50":WAIT120)",
               R"(50 ?STR$(S);"cw 90":WAIT90)", R"(60 ?STR$(S);"land")"}),
        lines({R"(10 ?"SR INIT":WAIT30:)", R"(20 ?"SR TO":WAIT180)", R"(30 ?"SR F 50":WAIT120)",
               R"(40 ?"SR TR 90":WAIT90)", R"(50 ?"SR LD")"}),
        lines({R"(10 ?"QB INIT":WAIT30:)", R"(20 ?"QB TO":WAIT180)", R"(30 ?"QB F 50":WAIT120)",
               R"(40 ?"QB TR 90":WAIT90)", R"(50 ?"QB LD")"}),
        lines({R"(10 ?"SR QF 50":WAIT120)", R"(20 ?"SR QTR 90":WAIT90)", R"(30 ?"SR QRUN")"}),
        lines({R"(10 ?"QB QF 50":WAIT120)", R"(20 ?"QB QTR 90":WAIT90)", R"(30 ?"QB QRUN")"}),
    };
}

// The six forms right after "takeoff".
QStringList openingTexts()
{
    // Right after takeoff the last line is unfinished (no WAIT, no CR LF), nothing is numbered
    // yet, and the queue forms are still empty.
    return {
        "command:WAIT30\r\ntakeoff",
        "S=\"MJ UDP 192.168.10.1 8889 \"\r\n?STR$(S);\"command\"\r\n?STR$(S);\"takeoff\"",
        "?\"SR INIT\":WAIT30:\r\n?\"SR TO\"",
        "?\"QB INIT\":WAIT30:\r\n?\"QB TO\"",
        "",
        "",
    };
}

} // namespace

// Lets QTest::addColumn<Steps> and QFETCH store and read a step list in a data row.
Q_DECLARE_METATYPE(Steps)

class TestRecorder : public QObject {
    Q_OBJECT

private slots:
    void completeFlight_data();
    void completeFlight();
    void handOff_data();
    void handOff();
    void movementCodes_data();
    void movementCodes();
    void secondLandKeepsNumbers();
    void areaRoundTrip_data();
    void areaRoundTrip();
    void userEditStays();
    void longIdleLineReadsBack();
    void longLineSetsBack_data();
    void longLineSetsBack();
    void scrollsToEnd();
    void textChangeOrder();
    void ticksFromMs_data();
    void ticksFromMs();
    void windowRecordsThePauseThatPassed();
};

void TestRecorder::completeFlight_data()
{
    QTest::addColumn<bool>("inAreas");
    QTest::newRow("strings") << false;
    QTest::newRow("text areas") << true;
}

// The same flight runs into plain strings and into text areas, and both must give identical texts.
void TestRecorder::completeFlight()
{
    QFETCH(bool, inAreas);
    StringForms strings;
    Areas areas;
    // The cast gives both branches of the conditional the FormStore reference type; both stores
    // exist in every row, so the reference stays valid either way.
    record::FormStore &forms = inAreas ? static_cast<record::FormStore &>(areas.forms) : strings;
    Clock clock;
    Recorder rec(forms, clock.source());

    fly(rec, clock, kFlight);

    QCOMPARE(texts(forms), flightTexts());
    QVERIFY(!rec.mIsRec);
}

void TestRecorder::handOff_data()
{
    QTest::addColumn<Steps>("before");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("a");
    // Either what each form gained, or (whole) each form's complete text.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("recording");

    // flown leaves a recording open; landed has already ended it, so rows built on it hand off
    // while idle.
    const Steps flown = {kTakeoff, {30, "up", "20"}};
    const Steps landed = {kTakeoff, {30, "land", ""}};

    // While recording, each hand-off first closes the previous line with :WAIT and its pause, then
    // starts its own unfinished line; a query reaches forms 0 to 3 only.
    QTest::newRow("query while recording")
        << Steps{kTakeoff} << 60 << "battery?" << "" << false
        << QStringList{":WAIT60\r\nbattery?", ":WAIT60\r\n?STR$(S);\"battery?",
                       ":WAIT60\r\n?\"SR ? battery?\"", ":WAIT60\r\n?\"QB ? battery?\"", "", ""}
        << true;
    // An rc command is not split into a code and numbers: the dialect forms get it verbatim and
    // the queue forms get nothing.
    QTest::newRow("stick command handed over whole")
        << Steps{kTakeoff} << 12 << "rc 20 0 0 0" << "" << false
        << QStringList{":WAIT12\r\nrc 20 0 0 0", ":WAIT12\r\n?STR$(S);\"rc 20 0 0 0",
                       ":WAIT12\r\n?\"SR rc 20 0 0 0\"", ":WAIT12\r\n?\"QB rc 20 0 0 0\"", "", ""}
        << true;
    // With no second text the forms end right after the code, here L, with no space or number.
    QTest::newRow("movement without second text")
        << Steps{kTakeoff} << 10 << "left" << "" << false
        << QStringList{":WAIT10\r\nleft", ":WAIT10\r\n?STR$(S);\"left", ":WAIT10\r\n?\"SR L",
                       ":WAIT10\r\n?\"QB L", "?\"SR QL", "?\"QB QL"}
        << true;
    // The second text stays lower case in forms 0 and 1 but is upper-cased after the code in the
    // dialect and queue forms.
    QTest::newRow("flip: second text upper case in the dialects")
        << Steps{kTakeoff} << 20 << "flip" << "f" << false
        << QStringList{":WAIT20\r\nflip f", ":WAIT20\r\n?STR$(S);\"flip f\"",
                       ":WAIT20\r\n?\"SR FL F\"", ":WAIT20\r\n?\"QB FL F\"", "?\"SR QFL F\"",
                       "?\"QB QFL F\""}
        << true;
    QTest::newRow("other command: own quote, then the second text")
        << Steps{kTakeoff} << 5 << "speed" << "50" << false
        << QStringList{":WAIT5\r\nspeed 50", ":WAIT5\r\n?STR$(S);\"speed 50\"",
                       ":WAIT5\r\n?\"SR speed\" 50\"", ":WAIT5\r\n?\"QB speed\" 50\"",
                       " 50\"", " 50\""}
        << true;
    // 150 ticks is 2.5 s at 60 ticks per second, the same figure ticksFromMs(2500) gives.
    QTest::newRow("pause of 2.5 s")
        << Steps{kTakeoff} << 150 << "forward" << "50" << false
        << QStringList{":WAIT150\r\nforward 50", ":WAIT150\r\n?STR$(S);\"forward 50\"",
                       ":WAIT150\r\n?\"SR F 50\"", ":WAIT150\r\n?\"QB F 50\"", "?\"SR QF 50\"",
                       "?\"QB QF 50\""}
        << true;
    // The dialect forms keep the word curve as it is, while the queue forms shorten it to QC.
    QTest::newRow("curve")
        << Steps{kTakeoff} << 15 << "curve" << "20" << false
        << QStringList{":WAIT15\r\ncurve 20", ":WAIT15\r\n?STR$(S);\"curve 20\"",
                       ":WAIT15\r\n?\"SR curve 20\"", ":WAIT15\r\n?\"QB curve 20\"",
                       "?\"SR QC 20\"", "?\"QB QC 20\""}
        << true;
    // The mixed-case Go is kept as typed in forms 0 and 1, becomes lower-case go in the dialects,
    // and QG in the queue forms.
    QTest::newRow("go with all its numbers")
        << Steps{kTakeoff} << 15 << "Go" << "50 50 0 40" << false
        << QStringList{":WAIT15\r\nGo 50 50 0 40", ":WAIT15\r\n?STR$(S);\"Go 50 50 0 40\"",
                       ":WAIT15\r\n?\"SR go 50 50 0 40\"", ":WAIT15\r\n?\"QB go 50 50 0 40\"",
                       "?\"SR QG 50 50 0 40\"", "?\"QB QG 50 50 0 40\""}
        << true;
    QTest::newRow("command appends nothing")
        << Steps{kTakeoff} << 100 << "command" << "" << false
        << QStringList{"", "", "", "", "", ""} << true;
    // Only the 40 ticks since command are written, not the 140 since takeoff, so command still
    // restarts the pause even though it appends nothing.
    QTest::newRow("pause measured from command")
        << Steps{kTakeoff, {100, "command", ""}} << 40 << "up" << "30" << false
        << QStringList{":WAIT40\r\nup 30", ":WAIT40\r\n?STR$(S);\"up 30\"",
                       ":WAIT40\r\n?\"SR U 30\"", ":WAIT40\r\n?\"QB U 30\"", "?\"SR QU 30\"",
                       "?\"QB QU 30\""}
        << true;
    // whole is true because a second takeoff discards what was recorded and rewrites every form
    // from the beginning.
    QTest::newRow("takeoff during a recording starts again")
        << Steps{kTakeoff, {50, "forward", "50"}} << 70 << "takeoff" << "" << true
        << openingTexts() << true;
    // The 70 ticks before the second takeoff leave no trace; the next WAIT is just the 25 ticks
    // since it.
    QTest::newRow("pause measured from the second takeoff")
        << Steps{kTakeoff, {50, "forward", "50"}, {70, "takeoff", ""}} << 25 << "cw" << "90"
        << false
        << QStringList{":WAIT25\r\ncw 90", ":WAIT25\r\n?STR$(S);\"cw 90\"",
                       ":WAIT25\r\n?\"SR TR 90\"", ":WAIT25\r\n?\"QB TR 90\"", "?\"SR QTR 90\"",
                       "?\"QB QTR 90\""}
        << true;
    // The mixed-case Land still ends the recording: forms 0 and 1 keep it as typed, the dialects
    // write LD, the queue forms add QRUN, and forms 1 to 5 gain their line numbers.
    QTest::newRow("Land from closing ends a recording")
        << flown << 45 << "Land" << "" << true
        << QStringList{
               lines({"command:WAIT30", "takeoff:WAIT30", "up 20:WAIT45", "Land"}),
               lines({R"(10 S="MJ UDP 192.168.10.1 8889 ")", R"(20 ?STR$(S);"command")",
                      R"(30 ?STR$(S);"takeoff":WAIT30)", R"(40 ?STR$(S);"up 20":WAIT45)",
                      R"(50 ?STR$(S);"Land")"}),
               lines({R"(10 ?"SR INIT":WAIT30:)", R"(20 ?"SR TO":WAIT30)",
                      R"(30 ?"SR U 20":WAIT45)", R"(40 ?"SR LD")"}),
               lines({R"(10 ?"QB INIT":WAIT30:)", R"(20 ?"QB TO":WAIT30)",
                      R"(30 ?"QB U 20":WAIT45)", R"(40 ?"QB LD")"}),
               lines({R"(10 ?"SR QU 20":WAIT45)", R"(20 ?"SR QRUN")"}),
               lines({R"(10 ?"QB QU 20":WAIT45)", R"(20 ?"QB QRUN")"})}
        << false;
    // Form 0 keeps the word Disconnect, but the STR$ form writes land and every other form closes
    // exactly as for a landing.
    QTest::newRow("Disconnect ends a recording as a landing")
        << flown << 45 << "Disconnect" << "" << true
        << QStringList{
               lines({"command:WAIT30", "takeoff:WAIT30", "up 20:WAIT45", "Disconnect"}),
               lines({R"(10 S="MJ UDP 192.168.10.1 8889 ")", R"(20 ?STR$(S);"command")",
                      R"(30 ?STR$(S);"takeoff":WAIT30)", R"(40 ?STR$(S);"up 20":WAIT45)",
                      R"(50 ?STR$(S);"land")"}),
               lines({R"(10 ?"SR INIT":WAIT30:)", R"(20 ?"SR TO":WAIT30)",
                      R"(30 ?"SR U 20":WAIT45)", R"(40 ?"SR LD")"}),
               lines({R"(10 ?"QB INIT":WAIT30:)", R"(20 ?"QB TO":WAIT30)",
                      R"(30 ?"QB U 20":WAIT45)", R"(40 ?"QB LD")"}),
               lines({R"(10 ?"SR QU 20":WAIT45)", R"(20 ?"SR QRUN")"}),
               lines({R"(10 ?"QB QU 20":WAIT45)", R"(20 ?"QB QRUN")"})}
        << false;
    // The closing lines of the queue forms start with the pause even when
    // those forms are still empty.
    QTest::newRow("stop straight after takeoff")
        << Steps{kTakeoff} << 45 << "STOP" << "" << true
        << QStringList{
               lines({"command:WAIT30", "takeoff:WAIT45", "STOP"}),
               lines({R"(10 S="MJ UDP 192.168.10.1 8889 ")", R"(20 ?STR$(S);"command")",
                      R"(30 ?STR$(S);"takeoff":WAIT45)", R"(40 ?STR$(S);"STOP")"}),
               lines({R"(10 ?"SR INIT":WAIT30:)", R"(20 ?"SR TO":WAIT45)", R"(30 ?"SR LD")"}),
               lines({R"(10 ?"QB INIT":WAIT30:)", R"(20 ?"QB TO":WAIT45)", R"(30 ?"QB LD")"}),
               lines({"10 :WAIT45", R"(20 ?"SR QRUN")"}),
               lines({"10 :WAIT45", R"(20 ?"QB QRUN")"})}
        << false;
    // While idle no pause is written and the previous line is not closed; the dialect and queue
    // forms receive only their opening with no code.
    QTest::newRow("Disconnect while idle")
        << landed << 10 << "Disconnect" << "" << false
        << QStringList{"Disconnect", "?STR$(S);\"Disconnect", "?\"SR ", "?\"QB ", "?\"SR Q",
                       "?\"QB Q"}
        << false;
    // whole is false, so every earlier text must survive as a prefix: the closing line adds LD or
    // QRUN without numbering the lines again.
    QTest::newRow("end command while idle is not numbered again")
        << Steps{kTakeoff, {30, "land", ""}, {10, "Disconnect", ""}} << 10 << "emergency" << ""
        << false
        << QStringList{"emergency\r\n", "?STR$(S);\"emergency\"\r\n", "?\"SR LD\"\r\n",
                       "?\"QB LD\"\r\n", "?\"SR QRUN\"\r\n", "?\"QB QRUN\"\r\n"}
        << false;
    // A second idle query joins the first with no separator, so idle queries run on in one line,
    // as in "battery?temp?".
    QTest::newRow("second query while idle continues the line")
        << Steps{kTakeoff, {30, "land", ""}, {10, "battery?", ""}} << 10 << "temp?" << ""
        << false
        << QStringList{"temp?", "?STR$(S);\"temp?", "?\"SR ? temp?\"", "?\"QB ? temp?\"", "",
                       ""}
        << false;
}

void TestRecorder::handOff()
{
    QFETCH(Steps, before);
    QFETCH(int, ticks);
    QFETCH(QString, c);
    QFETCH(QString, a);
    QFETCH(bool, whole);
    QFETCH(QStringList, expected);
    QFETCH(bool, recording);

    StringForms forms;
    Clock clock;
    Recorder rec(forms, clock.source());
    fly(rec, clock, before);
    // Taken after the before steps, so only the row's own hand-off is judged.
    const QStringList old = texts(forms);

    fly(rec, clock, {{ticks, c, a}});

    QStringList got = texts(forms);
    // Example: form 0 "command:WAIT30\r\ntakeoff" growing by ":WAIT60\r\nbattery?" passes the
    // prefix check and is trimmed to exactly ":WAIT60\r\nbattery?".
    if (!whole) {
        for (int i = 0; i < kFormCount; ++i) {
            QVERIFY2(got[i].startsWith(old[i]),
                     qPrintable(QStringLiteral("form %1 was rewritten: %2").arg(i).arg(got[i])));
            got[i] = got[i].mid(old[i].size());
        }
    }
    QCOMPARE(got, expected);
    // mIsRec is the recorder's recording flag, read after the hand-off.
    QCOMPARE(rec.mIsRec, recording);
}

void TestRecorder::movementCodes_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("code");
    QTest::newRow("left") << "left" << "L";
    QTest::newRow("right") << "right" << "R";
    QTest::newRow("forward") << "forward" << "F";
    QTest::newRow("back") << "back" << "B";
    QTest::newRow("up") << "up" << "U";
    QTest::newRow("down") << "down" << "D";
    QTest::newRow("cw") << "cw" << "TR";
    QTest::newRow("ccw") << "ccw" << "TL";
    QTest::newRow("flip") << "flip" << "FL";
    // Matching ignores letter case, while forms 0 and 1 keep the word as typed, since the checks
    // below build on word itself.
    QTest::newRow("any letter case") << "BaCk" << "B";
}

void TestRecorder::movementCodes()
{
    QFETCH(QString, word);
    QFETCH(QString, code);
    StringForms forms;
    Clock clock;
    Recorder rec(forms, clock.source());
    fly(rec, clock, {kTakeoff, {10, word, "30"}});

    // Forms 0 to 3 also hold the takeoff lines, so only their ends are checked; forms 4 and 5 hold
    // just this movement and must equal it in full.
    QVERIFY(forms.texts[0].endsWith("\r\n" + word + " 30"));
    QVERIFY(forms.texts[1].endsWith("\r\n?STR$(S);\"" + word + " 30\""));
    QVERIFY(forms.texts[2].endsWith("\r\n?\"SR " + code + " 30\""));
    QVERIFY(forms.texts[3].endsWith("\r\n?\"QB " + code + " 30\""));
    // The queue code is the dialect code with Q in front, e.g. TR becomes QTR.
    QCOMPARE(forms.texts[4], "?\"SR Q" + code + " 30\"");
    QCOMPARE(forms.texts[5], "?\"QB Q" + code + " 30\"");
}

void TestRecorder::secondLandKeepsNumbers()
{
    StringForms forms;
    Clock clock;
    Recorder rec(forms, clock.source());
    fly(rec, clock, kFlight);

    // A land after the flight has already landed adds one finished, unnumbered line to each form
    // and leaves the numbered lines untouched.
    fly(rec, clock, {{40, "land", ""}});

    const QStringList flight = flightTexts();
    const QStringList expected = {
        flight[0] + "land\r\n",
        flight[1] + "?STR$(S);\"land\"\r\n",
        flight[2] + "?\"SR LD\"\r\n",
        flight[3] + "?\"QB LD\"\r\n",
        flight[4] + "?\"SR QRUN\"\r\n",
        flight[5] + "?\"QB QRUN\"\r\n",
    };
    QCOMPARE(texts(forms), expected);
    QVERIFY(!rec.mIsRec);
}

void TestRecorder::areaRoundTrip_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("trailing line end")
        << "10 ?\"SR F 50\":WAIT120\r\n20 ?\"SR LD\"\r\n"
        << "10 ?\"SR F 50\":WAIT120\r\n20 ?\"SR LD\"\r\n";
    QTest::newRow("no final line end") << "land\r\nbattery?temp?" << "land\r\nbattery?temp?";
    QTest::newRow("empty lines") << "\r\n\r\nx\r\n\r\n" << "\r\n\r\nx\r\n\r\n";
    // The no-break space must pass through the area unchanged and must not become an ordinary
    // space.
    QTest::newRow("no-break space kept") << QString("a") + QChar(0xA0) + "b\r\n"
                                         << QString("a") + QChar(0xA0) + "b\r\n";
    // Example: "a\nb\rc" has three lines and reads back as "a\r\nb\r\nc", two CR LF and no final
    // one.
    QTest::newRow("lone LF and CR become CR LF") << "a\nb\rc" << "a\r\nb\r\nc";
    QTest::newRow("empty") << "" << "";
}

void TestRecorder::areaRoundTrip()
{
    QFETCH(QString, set);
    QFETCH(QString, readBack);
    Areas areas;

    areas.forms.setText(3, set);

    QCOMPARE(areas.forms.text(3), readBack);
    // isEmpty must agree with text(): an area holding one empty block counts as empty.
    QCOMPARE(areas.forms.isEmpty(3), readBack.isEmpty());
    // Every line end is a line of its own in the area.
    QCOMPARE(areas.edits[3]->document()->blockCount(), readBack.count("\r\n") + 1);
}

void TestRecorder::userEditStays()
{
    Areas areas;
    // The window is shown and exposed so that the key clicks reach a real widget.
    areas.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&areas.window));
    Clock clock;
    Recorder rec(areas.forms, clock.source());
    fly(rec, clock, {kTakeoff});

    // The user adds two lines at the end, the second after Shift+Enter (a
    // line break inside the paragraph), and leaves the cursor higher up.
    QPlainTextEdit *area = areas.edits[0];
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, "up 20");
    QTest::keyClick(area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(area, "cw 90");
    // With the cursor left on an earlier line, the next hand-off shows the recorder writes at the
    // end of the text, not at the cursor.
    QTest::keyClick(area, Qt::Key_Up);
    // The Shift+Enter line break reads back as CR LF, just like a paragraph end.
    QCOMPARE(areas.forms.text(0), "command:WAIT30\r\ntakeoff\r\nup 20\r\ncw 90");

    fly(rec, clock, {{60, "forward", "50"}});

    // The pause is attached to whatever line the area ends with, here the user's own cw 90.
    QCOMPARE(areas.forms.text(0),
             "command:WAIT30\r\ntakeoff\r\nup 20\r\ncw 90:WAIT60\r\nforward 50");
}

void TestRecorder::longIdleLineReadsBack()
{
    // While no recording runs, stick commands continue one line: through
    // the text areas it reads back exactly as through plain strings, also
    // once it is far longer than any ordinary line, and an Enter typed at
    // its end still starts a new line.
    Areas areas;
    StringForms strings;
    Clock clock;
    Recorder throughAreas(areas.forms, clock.source());
    Recorder throughStrings(strings, clock.source());
    fly(throughAreas, clock, {kTakeoff, {60, "land", ""}});
    fly(throughStrings, clock, {kTakeoff, {60, "land", ""}});
    // 600 stick commands with values from -100 to 100 in steps of 20, e.g. k = 3 gives "rc -40 0 0
    // 0"; the clock does not move between them.
    for (int k = 0; k < 600; ++k) {
        const QString stick = QString("rc %1 0 0 0").arg(k % 11 * 20 - 100);
        throughAreas.CreateIJList(stick, QString());
        throughStrings.CreateIJList(stick, QString());
    }
    // Confirms that the idle line really grew past 5000 characters before the two stores are
    // compared.
    QVERIFY(strings.texts[0].size() > 5000);
    QCOMPARE(texts(areas.forms), texts(strings));

    QPlainTextEdit *area = areas.edits[0];
    area->moveCursor(QTextCursor::End);
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, "up 20");
    // The typed Enter reads back as a single CR LF after the long line.
    QCOMPARE(areas.forms.text(0), strings.texts[0] + "\r\nup 20");
}

void TestRecorder::longLineSetsBack_data()
{
    QTest::addColumn<QString>("set");
    const QString stick = "rc -100 0 0 0 ";
    // 30000 repeats of a surrogate pair give 60000 UTF-16 units, so a split at a fixed unit count
    // must not cut a pair in two.
    const QString smiles = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(30000);
    // 500 and 501 sit on either side of the length at which a line is split, so both the unsplit
    // and the first split case must read back exactly.
    QTest::newRow("one char short of a split") << QString(500, u'x');
    QTest::newRow("just split") << QString(501, u'x') + "\r\n";
    // 20000 repeats of a 14-character command make a 280000-character line between two ordinary
    // ones.
    QTest::newRow("a long recorded line") << "command:WAIT30\r\n" + stick.repeated(20000) + "\r\nland\r\n";
    QTest::newRow("surrogate pairs across splits") << "x" + smiles + "\r\n" + smiles;
    QTest::newRow("long lines side by side") << stick.repeated(100) + "\r\n\r\n" + stick.repeated(90);
}

void TestRecorder::longLineSetsBack()
{
    // A flight plan opened from a file holds whatever long lines were
    // recorded: it reads back exactly, is laid out in paragraphs of
    // ordinary length (one huge paragraph takes minutes to lay out), and
    // a recording appended later continues its last line.
    QFETCH(QString, set);
    Areas areas;

    areas.forms.setText(0, set);

    QCOMPARE(areas.forms.text(0), set);
    QTextDocument *document = areas.edits[0]->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QVERIFY2(block.length() <= 1001, qPrintable(QString::number(block.length())));
    // No leading line end: the appended text must join the last line of set, across any split,
    // with nothing added.
    areas.forms.append(0, "up 20:WAIT7");
    QCOMPARE(areas.forms.text(0), set + "up 20:WAIT7");
}

void TestRecorder::scrollsToEnd()
{
    Areas areas;
    // A small window, so that 40 recorded lines overflow every area.
    areas.window.resize(300, 400);
    areas.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&areas.window));
    Clock clock;
    Recorder rec(areas.forms, clock.source());
    fly(rec, clock, {kTakeoff});
    for (int k = 0; k < 40; ++k)
        fly(rec, clock, {{10, "forward", QString::number(20 + k)}});

    for (QPlainTextEdit *area : areas.edits) {
        QScrollBar *bar = area->verticalScrollBar();
        // Every area must be scrollable, including the queue forms with their 40 movement lines;
        // each is then scrolled to the top.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
    }

    // One more hand-off must bring every area back to the bottom, even those scrolled away from
    // it.
    fly(rec, clock, {{10, "cw", "90"}});

    for (QPlainTextEdit *area : areas.edits) {
        const QScrollBar *bar = area->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }
}

void TestRecorder::textChangeOrder()
{
    QList<int> changed; // outlives the areas that report into it
    Areas areas;
    Clock clock;
    Recorder rec(areas.forms, clock.source());
    // All of kFlight except land, so the hand-off watched below is the one that ends the
    // recording.
    fly(rec, clock, kFlight.mid(0, kFlight.size() - 1));
    for (int i = 0; i < kFormCount; ++i) {
        connect(areas.edits[i], &QPlainTextEdit::textChanged, this, [&changed, i] {
            // Signals that repeat from the same area count once, so the list shows the order in
            // which the areas changed, not how often.
            if (changed.isEmpty() || changed.last() != i)
                changed << i;
        });
    }

    fly(rec, clock, {kFlight.last()});

    // Appended to all six in order, then forms 1 to 5 numbered in order.
    QCOMPARE(changed, (QList<int>{0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
}

void TestRecorder::ticksFromMs_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<qint64>("ticks");
    QTest::newRow("none") << qint64(0) << qint64(0);
    QTest::newRow("just short of a tick") << qint64(16) << qint64(0);
    // 60 ticks per second, rounded down: 17 ms gives 17 * 60 / 1000 = 1.02, so 1, while 16 ms
    // gives 0.96, so 0.
    QTest::newRow("one tick is 16.7 ms") << qint64(17) << qint64(1);
    QTest::newRow("just short of two") << qint64(33) << qint64(1);
    QTest::newRow("two") << qint64(34) << qint64(2);
    QTest::newRow("one second") << qint64(1000) << qint64(60);
    QTest::newRow("2.5 s") << qint64(2500) << qint64(150);
    // 1999 ms gives 119.94, truncated to 119 and not rounded to 120.
    QTest::newRow("a second and 999 ms") << qint64(1999) << qint64(119);
    QTest::newRow("an hour") << qint64(3600000) << qint64(216000);
    // The expected value is the exact floor of 9223372036854775807 * 60 / 1000 =
    // 553402322211286548.42, which a product ms * 60 in qint64 could not hold.
    QTest::newRow("a clock far beyond any uptime")
        << std::numeric_limits<qint64>::max() << qint64(553402322211286548);
}

void TestRecorder::ticksFromMs()
{
    QFETCH(qint64, ms);
    QFETCH(qint64, ticks);
    QCOMPARE(record::ticksFromMs(ms), ticks);
}

// The window's recorder on its own clock: the pause between two clicks is
// recorded as the ticks that passed on a clock of the test's own, within
// the two ticks that reading two clocks in whole ticks and milliseconds
// may cost. Each click is bracketed, so a loaded machine widens the range
// instead of failing it.
void TestRecorder::windowRecordsThePauseThatPassed()
{
    // Indices of the window's command buttons; the payload check below confirms that they send
    // takeoff and land.
    constexpr int kTakeoff = 1;
    constexpr int kLand = 2;
    constexpr int kPauseMs = 500;
    WindowFixture f;
    // Every command sent gets ok back, so both clicks complete.
    f.peer.answerEvery("ok");
    QElapsedTimer clock;
    clock.start();
    // Each click lies between two readings, so the true pause is at least beforeLand -
    // afterTakeoff and at most afterLand - beforeTakeoff.
    const qint64 beforeTakeoff = clock.nsecsElapsed();
    QTest::mouseClick(f.cnt.ComPB[kTakeoff], Qt::LeftButton);
    const qint64 afterTakeoff = clock.nsecsElapsed();
    QTest::qWait(kPauseMs);
    const qint64 beforeLand = clock.nsecsElapsed();
    QTest::mouseClick(f.cnt.ComPB[kLand], Qt::LeftButton);
    const qint64 afterLand = clock.nsecsElapsed();
    // Both commands must have arrived before the form is read.
    QVERIFY(f.peer.waitFor(2));
    QCOMPARE(f.peer.payloads(), (QStringList{"takeoff", "land"}));

    // The only capture is the WAIT after takeoff, the one pause the recorder measured.
    const QRegularExpression form(QStringLiteral("^command:WAIT30\r\ntakeoff:WAIT(\\d+)\r\nland\r\n$"));
    const QRegularExpressionMatch m = form.match(f.rec.MjText(0));
    QVERIFY2(m.hasMatch(), qPrintable(f.rec.MjText(0)));
    const qint64 recorded = m.captured(1).toLongLong();
    // Nanoseconds to ticks at 60 per second: the 500 ms pause gives about 30, so on an idle
    // machine the accepted range is roughly 28 to 32.
    const double shortest = (beforeLand - afterTakeoff) / 1e9 * 60;
    const double longest = (afterLand - beforeTakeoff) / 1e9 * 60;
    QVERIFY2(recorded >= shortest - 2 && recorded <= longest + 2,
             qPrintable(QStringLiteral("WAIT%1 for %2 to %3 ticks").arg(recorded).arg(shortest).arg(longest)));
}

QTEST_MAIN(TestRecorder)
#include "test_recorder.moc"
