#pragma once
// IntervalTimer: a repeating check of something outside the program (a
// drive that comes up late), which also tells how long it has been running.
// Never throws.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <utility>

class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;
    // Calls tick every intervalMs from now on until stop(); a second start
    // replaces the first and starts the clock afresh.
    virtual void start(int intervalMs, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Milliseconds since the last start().
    virtual qint64 elapsedMs() const = 0;
};

// The real one: a coarse QTimer (the system may bundle its wake-ups with
// others'), on the thread that starts it.
class QtIntervalTimer final : public IntervalTimer {
public:
    QtIntervalTimer()
    {
        m_timer.setTimerType(Qt::CoarseTimer);
        // A copy runs: the tick may stop or restart this timer.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (const std::function<void()> tick = m_tick)
                tick();
        });
    }
    void start(int intervalMs, std::function<void()> tick) override
    {
        m_tick = std::move(tick);
        m_clock.start();
        m_timer.start(intervalMs);
    }
    void stop() override
    {
        m_timer.stop();
        m_tick = nullptr;
    }
    bool isActive() const override { return m_timer.isActive(); }
    qint64 elapsedMs() const override { return m_clock.isValid() ? m_clock.elapsed() : 0; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::function<void()> m_tick;
};
