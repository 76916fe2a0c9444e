#pragma once
// What the windows are given: the small interfaces of the toolkit and the
// desktop (windowservices.h) and the factories of the player's media and
// desktop parts. Made by the composition root (realplatform.h); tests fill
// it with fakes.

#include "windowservices.h"

#include <QString>

#include <functional>
#include <memory>

class IntervalTimer;
class MediaControl;
class PlayerDesktop;
class Screens;
class QWidget;

using MediaControlFactory = std::function<std::unique_ptr<MediaControl>(QWidget* parent)>;
// What the player window needs of the desktop around it (desktop.h), for
// the window's life.
using PlayerDesktopFactory = std::function<std::unique_ptr<PlayerDesktop>(QWidget* window)>;

// What a window is given: the program's directory, the screen, and the
// platform's components. The pointers are not owned and outlive the windows.
struct Platform {
    QString programDir;
    ScreenMetrics screen;
    MediaControlFactory createMediaControl;
    ExistenceTest* existence = nullptr;
    FileDialog* fileDialog = nullptr;
    ProcessStarter* processes = nullptr;
    UrlOpener* urls = nullptr;
    MessageBox* messages = nullptr;
    WindowFrame* windowFrame = nullptr;
    // Optional: without them the player covers `screen` alone and asks
    // nothing of the desktop.
    Screens* screens = nullptr;
    PlayerDesktopFactory createPlayerDesktop;
    // Optional: the checks for a stored video that comes late (a drive
    // mounted after the program started); without it nothing waits.
    IntervalTimer* videoWatchTimer = nullptr;
};
