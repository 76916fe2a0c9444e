/*
 * Gathers the adapters this object owns, the screen's measures and two factories into one
 * Platform. The Platform carries plain pointers to those adapters, so the RealPlatform has to
 * outlive every copy of it.
 */
#include "realplatform.h"

#include "allocator.h"
#include "desktop.h"
#include "mpvmediacontrol.h"

#include <QCoreApplication>
#include <QDir>

RealPlatform::RealPlatform() = default;

Platform RealPlatform::platform()
{
    Platform p;
    // In the system's own form (C:\Program Files\loopplayer on Windows), as
    // the settings file's path is shown and logged.
    p.programDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    p.screen = screenMetrics();
    const ScreenMetrics screen = p.screen;
    // The stuck handler and the picture path are copied in here, as they stand at this call, so
    // both setters have to be called before platform().
    p.createMediaControl = [screen, engineStuck = m_engineStuck, picturePath = m_picturePath](
                               QWidget* parent) -> std::unique_ptr<MediaControl> {
        MpvConfig config;
        config.screen = screen;
        config.engineStuck = engineStuck;
        config.picturePath = picturePath;
        config.nextPlayReady = giveFreedMemoryBack;
        return std::make_unique<MpvMediaControl>(parent, config);
    };
    p.existence = &m_existence;
    p.fileDialog = &m_fileDialog;
    p.processes = &m_processes;
    p.urls = &m_urls;
    p.messages = &m_messages;
    p.windowFrame = &m_frame;
    p.screens = &m_screens;
    p.videoWatchTimer = &m_videoWatchTimer;
    p.createPlayerDesktop = [](QWidget* window) { return createPlayerDesktop(window); };
    return p;
}
