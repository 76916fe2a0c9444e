#pragma once
// When the player takes the keyboard focus back. Window managers put a
// full-screen window below any window that takes the focus (xfwm4 also
// below its panels), and some leave the focus nowhere when a window closes
// (openbox), so that Escape would reach no one: the player asks for the
// focus again whenever another program's window has it, or nobody does.
// It never fights another copy of this program, and it gives way to a
// window that keeps taking the focus back, a few times at most in a short
// while.

#include <QtGlobal>

#include <deque>

enum class ActiveWindow {
    Ours, // a window of this process
    SameProgram, // a window of another copy of this program
    Foreign, // any other program's window
    Nobody, // the focus went nowhere
};

class FocusReclaim {
public:
    static constexpr int kMaxReclaims = 5;
    static constexpr qint64 kWindowMs = 10000;

    // Whether to ask for the focus now that it went to who; nowMs is any
    // monotonic clock in milliseconds.
    bool shouldReclaim(ActiveWindow who, qint64 nowMs);

private:
    std::deque<qint64> m_recent; // times of the reclaims within the window
};
