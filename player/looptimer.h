#pragma once
// LoopTimer: the one-second timer the repeat cycle switches on and off;
// ticks are delivered to whatever the owner connects. Never throws.

#include <QTimer>

class LoopTimer {
public:
    virtual ~LoopTimer() = default;
    virtual void setEnabled(bool on) = 0;
    virtual bool isEnabled() const = 0;
};

// The real one: a precise QTimer. Connect timer() to the tick handler.
class QtLoopTimer final : public LoopTimer {
public:
    explicit QtLoopTimer(int intervalMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
    }
    void setEnabled(bool on) override
    {
        // Switching on a running timer must not restart its second.
        if (!on)
            m_timer.stop();
        else if (!m_timer.isActive())
            m_timer.start();
    }
    bool isEnabled() const override { return m_timer.isActive(); }
    QTimer& timer() { return m_timer; }

private:
    QTimer m_timer;
};
