#pragma once
// What an unattended display needs from the desktop: the screen must never
// blank or sleep, and the player window stays off the taskbar.
//
// Error contract: nothing here throws or reports; a desktop that offers no
// such control (no X server, no session bus) is simply left alone.

#include <QTimer>

#include <memory>

class QWidget;

// Holds the display awake for the object's life and restores the user's
// own settings afterwards: the X screen saver and DPMS off, the desktop's
// screen-saver inhibited over D-Bus where a desktop offers it, and on
// Windows the display-required execution state.
class DisplayKeepAwake final {
public:
    DisplayKeepAwake();
    ~DisplayKeepAwake();
    DisplayKeepAwake(const DisplayKeepAwake&) = delete;
    DisplayKeepAwake& operator=(const DisplayKeepAwake&) = delete;

    // Whether the desktop's screen-saver service accepted the inhibition.
    bool desktopInhibited() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    QTimer m_heartbeat; // keeps idle timers of screen savers we cannot switch off at zero
};

// Marks a top-level window, before it is first shown, as one that no
// taskbar or pager lists.
void keepOffTaskbar(QWidget* window);
