// Stick shaping, the recording's settled values, the pad's buttons and the
// keys' ramp, without SDL or a window: tables of inputs and the values or
// actions that come out.

#include "input/KeySticks.h"
#include "input/PadButtons.h"
#include "input/SettleRecorder.h"
#include "input/StickShape.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using input::PadAxes;
using input::StickSettings;
using stick::Sticks;

Q_DECLARE_METATYPE(PadAxes)
Q_DECLARE_METATYPE(StickSettings)
Q_DECLARE_METATYPE(Sticks)

namespace {

StickSettings settings(int mode, int deadBand, int expo, int maximum, std::array<bool, 4> reverse = {})
{
    StickSettings s;
    s.mode = mode;
    s.deadBandPercent = deadBand;
    s.expoPercent = expo;
    s.maximum = maximum;
    s.reverse = reverse;
    return s;
}

PadAxes axes(double lx, double ly, double rx, double ry)
{
    return {lx, ly, rx, ry};
}

} // namespace

class TestSticks : public QObject {
    Q_OBJECT
private slots:
    // Stick positions to the drone's values: dead band, expo, maximum,
    // mode and reverses.
    void toSticks_data()
    {
        QTest::addColumn<PadAxes>("axes");
        QTest::addColumn<StickSettings>("settings");
        QTest::addColumn<Sticks>("expected");
        const StickSettings plain = settings(2, 0, 0, 100);
        QTest::newRow("centred sticks fly nothing") << axes(0, 0, 0, 0) << settings(2, 10, 0, 100) << Sticks{};
        QTest::newRow("within the dead band is centre") << axes(0.09, -0.1, 0.05, 0.1) << settings(2, 10, 0, 100) << Sticks{};
        QTest::newRow("past the dead band the value grows from 0") << axes(0, 0.1 + 0.009, 0, 0)
                                                                   << settings(2, 10, 0, 100) << Sticks{0, 0, 1, 0};
        QTest::newRow("halfway past a 10 % band is 50") << axes(0, 0, 0.55, 0) << settings(2, 10, 0, 100) << Sticks{50, 0, 0, 0};
        QTest::newRow("mode 2: left stick throttle and yaw") << axes(1, 1, 0, 0) << plain << Sticks{0, 0, 100, 100};
        QTest::newRow("mode 2: right stick roll and pitch") << axes(0, 0, -1, 1) << plain << Sticks{-100, 100, 0, 0};
        QTest::newRow("mode 1: right stick throttle and roll") << axes(0, 0, 0.5, -0.5) << settings(1, 0, 0, 100)
                                                              << Sticks{50, 0, -50, 0};
        QTest::newRow("mode 1: left stick pitch and yaw") << axes(-0.5, 0.5, 0, 0) << settings(1, 0, 0, 100)
                                                         << Sticks{0, 50, 0, -50};
        QTest::newRow("expo 100 is a cube: half a stick gives 13") << axes(0, 0, 0.5, 0) << settings(2, 0, 100, 100)
                                                                 << Sticks{13, 0, 0, 0};
        QTest::newRow("expo 50 between line and cube") << axes(0, 0, 0, -0.5) << settings(2, 0, 50, 100)
                                                      << Sticks{0, -31, 0, 0};
        QTest::newRow("expo keeps full deflection at the maximum") << axes(-1, 0, 0, 0) << settings(2, 10, 100, 100)
                                                                  << Sticks{0, 0, 0, -100};
        QTest::newRow("dead band and expo together") << axes(0, -0.55, 0, 0) << settings(2, 10, 50, 100)
                                                    << Sticks{0, 0, -31, 0};
        QTest::newRow("maximum 40 at full deflection") << axes(1, 1, 1, 1) << settings(2, 0, 0, 40) << Sticks{40, 40, 40, 40};
        QTest::newRow("maximum scales a half deflection") << axes(0, 0.5, 0, 0) << settings(2, 0, 0, 60) << Sticks{0, 0, 30, 0};
        QTest::newRow("each value reversed on its own") << axes(1, 1, 1, 1) << settings(2, 0, 0, 100, {true, false, true, false})
                                                       << Sticks{-100, 100, -100, 100};
        QTest::newRow("yaw reversed") << axes(0.5, 0, 0, 0) << settings(2, 0, 0, 100, {false, false, false, true})
                                      << Sticks{0, 0, 0, -50};
        QTest::newRow("beyond full deflection is full") << axes(0, 1.5, 0, 0) << plain << Sticks{0, 0, 100, 0};
        QTest::newRow("not a number is centre") << axes(0, qQNaN(), 0, 0) << plain << Sticks{};
    }
    void toSticks()
    {
        QFETCH(PadAxes, axes);
        QFETCH(StickSettings, settings);
        QFETCH(Sticks, expected);
        QCOMPARE(input::toSticks(axes, settings), expected);
    }

    void rawAxes_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<double>("axis");
        QTest::newRow("full down") << -32768 << -1.0;
        QTest::newRow("full up") << 32767 << 1.0;
        QTest::newRow("rest") << 0 << 0.0;
    }
    void rawAxes()
    {
        QFETCH(int, raw);
        QFETCH(double, axis);
        QCOMPARE(input::fromRaw(raw), axis);
    }

    // Out-of-range settings (a hand-edited settings file) come back in range.
    void settingsKeptAndClamped()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        StickSettings s = settings(1, 20, 30, 70, {false, true, false, true});
        s.keyDeflectionPercent = 35;
        input::saveSettings(store, QStringLiteral("pad"), s);
        QCOMPARE(input::loadSettings(store, QStringLiteral("pad")), s);
        QCOMPARE(input::loadSettings(store, QStringLiteral("other")), StickSettings{});
        store.setValue(QStringLiteral("bad/deadBandPercent"), 90);
        store.setValue(QStringLiteral("bad/maximum"), 300);
        store.setValue(QStringLiteral("bad/mode"), 7);
        const StickSettings bad = input::loadSettings(store, QStringLiteral("bad"));
        QCOMPARE(bad.deadBandPercent, input::kMaxDeadBandPercent);
        QCOMPARE(bad.maximum, 100);
        QCOMPARE(bad.mode, 2);
    }

    // The recording's rule: rounded to steps of 10, recorded once they held
    // still for 200 ms.
    void settledValues()
    {
        input::SettleRecorder r;
        r.reset();
        r.fly({0, 0, 33, 0}, 1000);
        QVERIFY(!r.due(1199));
        QCOMPARE(r.dueAtMs(), 1200);
        r.fly({0, 0, 34, 0}, 1100);   // still 30: the hold goes on
        QCOMPARE(r.due(1200), std::optional<Sticks>(Sticks{0, 0, 30, 0}));
        QVERIFY(!r.due(1300));        // once
        r.fly({0, 0, 47, 0}, 1300);   // 50 ...
        r.fly({0, 0, 61, -5}, 1400);  // ... and 60, -10 before 50 held
        QVERIFY(!r.due(1599));
        QCOMPARE(r.due(1600), std::optional<Sticks>(Sticks{0, 0, 60, -10}));
        r.fly({0, 0, 2, 0}, 1700);    // a passing value that comes back
        r.fly({0, 0, 58, -6}, 1750);
        QVERIFY(!r.due(2000));
        QCOMPARE(r.dueAtMs(), -1);
        r.fly({}, 2100);
        QCOMPARE(r.due(2300), std::optional<Sticks>(Sticks{}));
    }

    void rounding_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("4 down") << 4 << 0;
        QTest::newRow("5 up") << 5 << 10;
        QTest::newRow("-5 away from 0") << -5 << -10;
        QTest::newRow("-14") << -14 << -10;
        QTest::newRow("95") << 95 << 100;
        QTest::newRow("100") << 100 << 100;
    }
    void rounding()
    {
        QFETCH(int, value);
        QFETCH(int, rounded);
        QCOMPARE(input::SettleRecorder::rounded({value, 0, 0, 0}).leftRight, rounded);
    }

    // A binding fires once per press; "emergency" only after its two
    // buttons were held together for a second.
    void buttons()
    {
        using input::Action;
        using input::PadButton;
        input::ButtonActions b;
        const quint32 a = input::bit(PadButton::A);
        const quint32 start = input::bit(PadButton::Start);
        const quint32 back = input::bit(PadButton::Back);
        QCOMPARE(b.update(a, 0), QList<Action>{Action::Takeoff});
        QCOMPARE(b.update(a, 10), QList<Action>{});        // held: once
        QCOMPARE(b.update(0, 20), QList<Action>{});
        QCOMPARE(b.update(a, 30), QList<Action>{Action::Takeoff});
        QCOMPARE(b.update(start, 100), QList<Action>{});
        QCOMPARE(b.update(start | back, 200), QList<Action>{});
        QCOMPARE(b.dueAtMs(), 1200);
        QCOMPARE(b.update(start | back, 1199), QList<Action>{});
        QCOMPARE(b.update(start | back, 1200), QList<Action>{Action::Emergency});
        QCOMPARE(b.update(start | back, 3000), QList<Action>{});   // once per hold
        // Let go before the second: nothing.
        b.update(0, 3100);
        b.update(start | back, 3200);
        b.update(start, 4100);
        QCOMPARE(b.update(start | back, 4150), QList<Action>{});
        QCOMPARE(b.update(start | back, 5149), QList<Action>{});
        // What was held as another pad took over fires only when pressed again.
        b.reset(a);
        QCOMPARE(b.update(a, 6000), QList<Action>{});
    }

    void bindingsKept()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
        QCOMPARE(input::loadBindings(store, QStringLiteral("pad")), input::defaultBindings());
        input::Bindings b = input::defaultBindings();
        b[int(input::Action::FlipForward)] = input::bit(input::PadButton::DPadUp);
        input::saveBindings(store, QStringLiteral("pad"), b);
        QCOMPARE(input::loadBindings(store, QStringLiteral("pad")), b);
        // A binding no pad offers reads as the default.
        store.setValue(QStringLiteral("pad/takeoff"), 0x7);
        QCOMPARE(input::loadBindings(store, QStringLiteral("pad"))[int(input::Action::Takeoff)],
                 input::bit(input::PadButton::A));
        QCOMPARE(input::bindingName(input::bit(input::PadButton::Start) | input::bit(input::PadButton::Back)),
                 QStringLiteral("Start+Back"));
    }

    // A held key ramps in over 0.2 s; letting go counts after its grace.
    void keyRamp()
    {
        using input::StickKey;
        constexpr qint64 grace = input::HeldKeys::kReleaseGraceMs;
        input::KeySticks k;
        k.press(StickKey::W, 1000);
        QCOMPARE(k.axes(0.5, 1000).leftY, 0.0);
        QCOMPARE(k.axes(0.5, 1100).leftY, 0.25);
        QCOMPARE(k.axes(0.5, 1200).leftY, 0.5);
        QCOMPARE(k.axes(0.5, 5000).leftY, 0.5);
        k.press(StickKey::W, 1300);   // the system's repeat: no new ramp
        QCOMPARE(k.axes(0.5, 1300).leftY, 0.5);
        k.press(StickKey::S, 1300);   // opposite keys cancel out
        QCOMPARE(k.axes(0.5, 1500).leftY, 0.0);
        k.release(StickKey::S, 1500);
        QCOMPARE(k.axes(0.5, 1500 + grace - 1).leftY, 0.0);
        QCOMPARE(k.axes(0.5, 1500 + grace).leftY, 0.5);
        k.press(StickKey::Left, 1600);
        k.press(StickKey::A, 1600);
        QCOMPARE(k.axes(1, 1800), (PadAxes{-1, 1, -1, 0}));
        k.releaseAll();
        QVERIFY(!k.anyHeld(1800));
        QCOMPARE(k.axes(1, 1800), PadAxes{});
    }

    // A held key's auto-repeat, in each shape it comes in, is no release:
    // the value stays steady; the real release centres once its grace is
    // over. Times in ms from the press; a negative time is a release.
    void keyRepeatsHoldSteady_data()
    {
        QTest::addColumn<QList<qint64>>("events");
        QTest::addColumn<qint64>("releasedAt");   // the last release, -1: still held
        // Windows: presses only, every 33 ms after half a second.
        QTest::newRow("presses only") << QList<qint64>{0, 500, 533, 566, 600, 633} << qint64(-1);
        // An X server: a release and a press at once for every repeat.
        QTest::newRow("release and press pairs")
            << QList<qint64>{0, -660, 660, -700, 700, -740, 740} << qint64(-1);
        // The press of a pair a little late (a busy event loop).
        QTest::newRow("press just within the grace")
            << QList<qint64>{0, -660, 660 + input::HeldKeys::kReleaseGraceMs - 1} << qint64(-1);
        QTest::newRow("let go after repeats") << QList<qint64>{0, -660, 660, -700, 700, -900} << qint64(900);
    }
    void keyRepeatsHoldSteady()
    {
        QFETCH(QList<qint64>, events);
        QFETCH(qint64, releasedAt);
        constexpr qint64 grace = input::HeldKeys::kReleaseGraceMs;
        input::KeySticks k;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const qint64 at = std::abs(events[i]);
            if (events[i] < 0)
                k.release(input::StickKey::Up, at);
            else
                k.press(input::StickKey::Up, at);
            // Steady from the end of the ramp until the next event.
            const qint64 until = i + 1 < events.size() ? std::abs(events[i + 1]) : at + 2 * grace;
            for (qint64 t = std::max(at, input::KeySticks::kRampMs); t < until; t += 5) {
                if (releasedAt < 0 || t < releasedAt + grace)
                    QCOMPARE(k.axes(0.5, t).rightY, 0.5);
            }
        }
        if (releasedAt >= 0) {
            QCOMPARE(k.axes(0.5, releasedAt + grace).rightY, 0.0);
            QVERIFY(!k.anyHeld(releasedAt + grace));
        } else {
            QVERIFY(k.anyHeld(std::abs(events.last()) + 1000));
        }
    }
};

QTEST_GUILESS_MAIN(TestSticks)
#include "test_sticks.moc"
