#pragma once
// The time the last frame on screen still needs there: a play's end can
// come from the engine before its last frame has had a frame's time on
// screen, and the picture is held that long before it goes black.
//
// A frame's time is the gap between the times the engine meant it and the
// frame before it to show (on its own clock), or, where it gave none, the
// gap between their arrivals on screen; either within 10 to 100 ms, 40
// before any gap is known. A plain value: the caller gives the time.
//
// Error contract: nothing here throws.

#include <chrono>
#include <cstdint>
#include <optional>

class FrameClock {
public:
    using Clock = std::chrono::steady_clock;

    // A frame went on screen at `at`. dueUs: when the engine meant it to
    // show, in microseconds on its own clock (0: not told). A redraw of the
    // frame already there is not a new frame and is not given here.
    void frameShown(Clock::time_point at, std::int64_t dueUs);
    // Nothing on screen counts any more (the picture went).
    void forget();

    // Whether a frame was shown since the last forget().
    bool hasFrame() const { return m_shownAt.has_value(); }
    // The time between the last two frames shown.
    std::chrono::milliseconds framePeriod() const { return m_period; }
    // How long the last frame shown still needs on screen at `now` (zero:
    // it has had its time); nothing when no frame was shown since the last
    // forget().
    std::optional<std::chrono::milliseconds> stillDue(Clock::time_point now) const;

private:
    std::optional<Clock::time_point> m_shownAt; // the last frame shown
    std::chrono::milliseconds m_period{40};
    std::int64_t m_lastDueUs = 0; // when the engine meant the last one to show
};
