#include "repeatcycle.h"

#include "attempt.h"
#include "mediacontrol.h"
#include "timer.h"

#include <limits>

RepeatCycle::RepeatCycle(LoopTimer& timer, MediaControl& media, std::function<void()> showWindow)
    : m_timer(timer)
    , m_media(media)
    , m_showWindow(std::move(showWindow))
{
}

void RepeatCycle::playStateChange(int newState)
{
    // A second report for the same ending finds the timer on already and
    // leaves the count alone.
    if (newState == PlayState::Stopped || newState == PlayState::MediaEnded)
        m_timer.setEnabled(true);
}

void RepeatCycle::tick()
{
    attempt([&] {
        if (m_elapsedSeconds == std::numeric_limits<qint16>::max())
            throw StepFailed("tick count overflow");
        ++m_elapsedSeconds;
    });
    if (m_elapsedSeconds != m_loopSeconds && m_loopSeconds != 0)
        return;

    attempt([&] { m_timer.setEnabled(false); });
    m_elapsedSeconds = 0;
    attempt([&] { m_media.setVisible(true); });
    attempt([&] { m_media.setURL(m_videoPath); });
    attempt([&] { m_media.controls().play(); });
    attempt([&] { m_showWindow(); });
}
