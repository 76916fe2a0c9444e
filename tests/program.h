#pragma once
// The program started on fakes as at boot: the launcher, the window it
// shows, and whether the program has ended.

#include "fakes.h"
#include "launcher.h"

#include <QSignalSpy>

#include <memory>
#include <optional>

class Form1;

// The settings window's load handler: the outcome it decided from within
// the call (nullopt: none yet, its question still unanswered).
inline std::optional<FrmConfig::LoadOutcome> loaded(FrmConfig& window)
{
    std::optional<FrmConfig::LoadOutcome> outcome;
    window.load([&outcome](FrmConfig::LoadOutcome o) { outcome = o; });
    return outcome;
}

struct Program {
    // Set `fake` up first: the settings file, the files, the components.
    void start()
    {
        launcher = std::make_unique<Launcher>(fake.platform);
        finished = std::make_unique<QSignalSpy>(launcher.get(), &Launcher::finished);
        launcher->start();
    }

    FrmConfig* settings() const { return launcher->settingsWindow(); }
    Form1* player() const { return launcher->playerWindow(); }
    // How many times the program was told to end.
    qsizetype ends() const { return finished->count(); }

    FakePlatform fake;
    std::unique_ptr<Launcher> launcher; // goes before fake: its windows use fake's components
    std::unique_ptr<QSignalSpy> finished;
};
