#pragma once
// The program's real platform, put together: the Qt adapters, the desktop
// around the player, and libmpv as the media engine.

#include "fileprobe.h"
#include "platform.h"
#include "qtplatform.h"
#include "screens.h"
#include "intervaltimer.h"
#include "windowframe.h"

#include <functional>

class PicturePath;

// Owns the real adapters; platform() hands them out. Needs a QApplication.
class RealPlatform {
public:
    RealPlatform();
    Platform platform();
    // What the media controls made from then on call when their engine
    // does not stop in time (see MpvConfig::engineStuck).
    void setEngineStuckHandler(std::function<void()> handler) { m_engineStuck = std::move(handler); }
    // How the media controls made from then on draw their picture (see
    // MpvConfig::picturePath); path outlives them. None: each chooses.
    void setPicturePath(PicturePath* path) { m_picturePath = path; }

private:
    std::function<void()> m_engineStuck;
    PicturePath* m_picturePath = nullptr;
    ProbedExistenceTest m_existence;
    QtFileDialog m_fileDialog;
    QtProcessStarter m_processes;
    QtUrlOpener m_urls;
    QtMessageBox m_messages;
    DesktopWindowFrame m_frame;
    QtScreens m_screens;
    QtIntervalTimer m_videoWatchTimer;
};
