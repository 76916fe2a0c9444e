#include "frameclock.h"

#include <algorithm>

namespace {

std::chrono::milliseconds bounded(std::chrono::milliseconds period)
{
    return std::clamp(period, std::chrono::milliseconds(10), std::chrono::milliseconds(100));
}

} // namespace

void FrameClock::frameShown(Clock::time_point at, std::int64_t dueUs)
{
    // The engine's times, where it gave them: when the GUI thread drew the
    // frames varies with the machine's load.
    if (dueUs > 0 && m_lastDueUs > 0)
        m_period = bounded(std::chrono::milliseconds((dueUs - m_lastDueUs + 500) / 1000));
    else if (m_shownAt)
        m_period = bounded(std::chrono::duration_cast<std::chrono::milliseconds>(at - *m_shownAt));
    m_lastDueUs = dueUs;
    m_shownAt = at;
}

void FrameClock::forget()
{
    m_shownAt.reset();
    m_lastDueUs = 0;
}

std::optional<std::chrono::milliseconds> FrameClock::stillDue(Clock::time_point now) const
{
    if (!m_shownAt)
        return std::nullopt;
    const auto onScreen = std::chrono::duration_cast<std::chrono::milliseconds>(now - *m_shownAt);
    return std::max(std::chrono::milliseconds(0), m_period - onScreen);
}
