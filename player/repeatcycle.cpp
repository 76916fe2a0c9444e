#include "repeatcycle.h"

#include "attempt.h"
#include "mediacontrol.h"
#include "looptimer.h"

#include <limits>

RepeatCycle::RepeatCycle(LoopTimer& timer, MediaControl& media, std::function<void()> showWindow)
    : m_timer(timer)
    , m_media(media)
    , m_showWindow(std::move(showWindow))
{
}

void RepeatCycle::playStateChange(int newState)
{
    if (newState != PlayState::Stopped && newState != PlayState::MediaEnded)
        return;
    // A second report for the same ending finds the timer on already and
    // leaves the count alone.
    const bool waiting = m_timer.isEnabled();
    m_timer.setEnabled(true);
    // Without a pause (or with one of a second) the first tick restarts:
    // there is no earlier tick to give the hint at.
    if (!waiting && restartsAtNextTick())
        hintNextFile();
}

bool RepeatCycle::restartsAtNextTick() const
{
    return m_loopSeconds == 0
        || (m_elapsedSeconds < std::numeric_limits<qint16>::max() && m_elapsedSeconds + 1 == m_loopSeconds);
}

void RepeatCycle::hintNextFile()
{
    attempt([&] { m_media.preload(m_videoPath); });
}

void RepeatCycle::tick()
{
    attempt([&] {
        if (m_elapsedSeconds == std::numeric_limits<qint16>::max())
            throw StepFailed("tick count overflow");
        ++m_elapsedSeconds;
    });
    if (m_elapsedSeconds != m_loopSeconds && m_loopSeconds != 0) {
        if (restartsAtNextTick())
            hintNextFile();
        return;
    }

    attempt([&] { m_timer.setEnabled(false); });
    m_elapsedSeconds = 0;
    attempt([&] { m_media.setVisible(true); });
    attempt([&] { m_media.setURL(m_videoPath); });
    attempt([&] { m_media.controls().play(); });
    attempt([&] { m_showWindow(); });
}
