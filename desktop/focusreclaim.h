#pragma once
// When the player takes the keyboard focus back. Window managers put a
// full-screen window below any window that takes the focus (xfwm4 also
// below its panels), and some leave the focus nowhere when a window closes
// (openbox), so that Escape would reach no one: the player asks for the
// focus again when nobody has it, or when another program's window that
// lies over the video's screen has it. A window on another screen (a kiosk
// browser, a touch form beside the video) keeps its focus, and so do the
// desktop's own lock, login and authentication dialogs, wherever they are;
// another copy of this program is never fought.
//
// Only real changes of the focus count: window managers announce one
// change several times over (marco up to five times, KWin twice), and some
// tell one activation as several changes within a moment (openbox and
// xfwm4: the other window, then nobody, while they hand the focus over):
// the requests within that moment of a counted one are one try. A request
// that the window manager leaves unanswered is made again a second later.
// A window that keeps taking the focus back wins after a few tries in a
// short while; the player tries again once the oldest of those tries is
// that old, even if nothing has changed since, and at once when the window
// it gave way to is gone: the fight went with it.

#include <QString>
#include <QtGlobal>

#include <deque>
#include <optional>

enum class ActiveWindow {
    Ours, // a window of this process
    SameProgram, // a window of another copy of this program
    Foreign, // any other program's window
    Nobody, // the focus went nowhere (or to a window that is gone or not shown)
};

// Who has the focus, as the desktop tells it.
struct FocusHolder {
    ActiveWindow who = ActiveWindow::Nobody;
    quint64 window = 0; // the window's id, 0 for none
    bool overVideoScreen = false; // a foreign window lies over the screen the video plays on
    bool desktopPrompt = false; // a foreign window is the desktop's lock, login or authentication dialog

    bool operator==(const FocusHolder&) const = default;
};

// Whether a window, by its WM_CLASS instance and class names, is one of the
// desktop's own lock, login or authentication dialogs: polkit agents,
// password and key prompts, network log-ins, screen lockers.
bool isDesktopPrompt(const QString& instanceName, const QString& className);

class FocusReclaim {
public:
    static constexpr int kMaxReclaims = 5;
    static constexpr qint64 kWindowMs = 10000;
    static constexpr qint64 kAnswerMs = 1000;
    static constexpr qint64 kMomentMs = 250;

    struct Decision {
        bool reclaim = false; // ask for the focus now
        bool repeated = false; // for the same change as the last: nothing changed since, or within a moment of it
        bool gaveWay = false; // the tries ran out just now (or within a moment, for another change)
        std::optional<qint64> againAtMs; // look again then, even if nothing changes

        bool operator==(const Decision&) const = default;
    };

    // Whether to ask for the focus now that holder has it; called whenever
    // the focus may have moved, and at againAtMs. nowMs is any monotonic
    // clock in milliseconds.
    Decision focusIs(const FocusHolder& holder, qint64 nowMs);

    // The window that last had the focus is gone (closed, or no longer
    // shown): whatever fight there was is over, and the tries are back.
    // focusIs is to be told who has the focus now.
    void holderGone();

private:
    std::optional<FocusHolder> m_last; // as last told
    std::optional<qint64> m_againAtMs; // the holder should give the focus back: when to ask again
    bool m_waiting = false; // for the tries to come back
    qint64 m_gaveWayAtMs = 0; // when the wait began
    std::deque<qint64> m_recent; // times of the reclaims within the window
};
