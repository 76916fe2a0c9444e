#pragma once
// The program started on fakes as at boot: the launcher, the window it
// shows, and whether the program has ended.

#include "fakes.h"
#include "launcher.h"

#include <QSignalSpy>

#include <memory>

class FrmConfig;
class Form1;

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
