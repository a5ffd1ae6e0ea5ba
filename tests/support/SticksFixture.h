#pragma once
// The controller pointed at a loopback peer and connected, the Sticks
// window made with its settings in a file of the test's own, and the
// gamepads' reader (SDL) started.

#include "Fixture.h"

#include "app/App.h"
#include "input/Gamepads.h"
#include "input/Pilot.h"
#include "ui/controller/CntWin.h"
#include "ui/sticks/SticksWin.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

// The Sticks window's settings in a file of the test's own.
struct SticksSettingsFile {
    QTemporaryDir dir;
    SticksSettingsFile() { App::setSticksSettingsFile(dir.filePath(QStringLiteral("sticks.ini"))); }
    ~SticksSettingsFile() { App::setSticksSettingsFile(QString()); }
};

struct SticksFixture {
    SticksSettingsFile settings;
    WindowFixture f;
    SticksWin &win;
    input::Pilot &pilot;

    SticksFixture() : win(App::SticksWin()), pilot(*App::pilot())
    {
        App::Show(win);
        if (!QTest::qWaitFor([] { return App::gamepads()->isReady(); }, 5000))
            throw std::runtime_error("the gamepad reader did not start");
        f.connect();
    }

    int notes(const QString &part) const { return int(f.cnt.logText().count(part)); }
};
