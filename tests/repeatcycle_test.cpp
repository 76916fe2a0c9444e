// The repeat cycle as a state machine, driven by a fake timer and a fake
// media control.

#include "casenames.h"
#include "fakes.h"
#include "repeatcycle.h"
#include "looptimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using casenames::PrintTo;

class FakeTimer final : public LoopTimer {
public:
    void setEnabled(bool on) override
    {
        if (on && !m_on)
            ++switchedOn;
        m_on = on;
    }
    bool isEnabled() const override { return m_on; }
    int switchedOn = 0;

private:
    bool m_on = false;
};

// One step of a scenario: a play-state notification (state > 0) or a
// number of ticks (state 0), and what must hold afterwards.
struct Step {
    int state;
    int ticks;
    bool timerOn;
    int elapsed;
    int reloads; // reloads so far
};

struct Scenario {
    const char* name;
    qint16 loopSeconds;
    std::vector<Step> steps;
};

class RepeatCycleTable : public ::testing::TestWithParam<Scenario> { };

TEST_P(RepeatCycleTable, FollowsTheStateTable)
{
    const Scenario& sc = GetParam();
    QWidget window;
    FakeMediaControl media(&window);
    FakeTimer timer;
    int shown = 0;
    RepeatCycle cycle(timer, media, [&] { ++shown; });
    cycle.setLoopSeconds(sc.loopSeconds);
    cycle.setVideoPath(QStringLiteral("/videos/a.mp4"));

    int i = 0;
    for (const Step& step : sc.steps) {
        if (step.state > 0)
            cycle.playStateChange(step.state);
        for (int t = 0; t < step.ticks; ++t) {
            // The owner delivers ticks only while the timer is on.
            if (timer.isEnabled())
                cycle.tick();
        }
        const int reloads = static_cast<int>(media.calls.count(QStringLiteral("URL=/videos/a.mp4")));
        EXPECT_EQ(timer.isEnabled(), step.timerOn) << "step " << i;
        EXPECT_EQ(cycle.elapsedSeconds(), step.elapsed) << "step " << i;
        EXPECT_EQ(reloads, step.reloads) << "step " << i;
        EXPECT_EQ(shown, step.reloads) << "step " << i;
        ++i;
    }
}

constexpr int Stopped = PlayState::Stopped;
constexpr int Ended = PlayState::MediaEnded;
constexpr int Playing = PlayState::Playing;

INSTANTIATE_TEST_SUITE_P(Cases, RepeatCycleTable,
    ::testing::Values(Scenario{"pause0RestartsAtTheFirstTick", 0, {{Ended, 0, true, 0, 0}, {0, 1, false, 0, 1}}},
        Scenario{"pause90RestartsAtThe90thTick", 90,
            {{Ended, 0, true, 0, 0}, {0, 89, true, 89, 0}, {0, 1, false, 0, 1},
                // and the next ending waits the whole pause again
                {Stopped, 0, true, 0, 1}, {0, 89, true, 89, 1}, {0, 1, false, 0, 2}}},
        Scenario{"negativeNeverRestartsAndTheCountStopsAt32767", -60,
            {{Ended, 0, true, 0, 0}, {0, 32767, true, 32767, 0}, {0, 5, true, 32767, 0}}},
        Scenario{"endedThenStoppedDoesNotResetTheCount", 3,
            {{Ended, 0, true, 0, 0}, {0, 2, true, 2, 0}, {Stopped, 0, true, 2, 0}, {0, 1, false, 0, 1}}},
        Scenario{"otherStatesChangeNothingWhilePlaying", 2,
            {{Playing, 0, false, 0, 0}, {2, 0, false, 0, 0}, {6, 0, false, 0, 0}, {9, 0, false, 0, 0},
                {10, 0, false, 0, 0}}},
        // A file that fails as soon as it is set never makes the cycle spin.
        Scenario{"aFileFailingAtOnceIsReloadedOncePerTick", 0,
            {{Stopped, 0, true, 0, 0}, {0, 1, false, 0, 1}, {Stopped, 0, true, 0, 1}, {Stopped, 0, true, 0, 1},
                {0, 1, false, 0, 2}, {Stopped, 0, true, 0, 2}}},
        Scenario{"otherStatesChangeNothingWhileWaiting", 2,
            {{Ended, 1, true, 1, 0}, {Playing, 0, true, 1, 0}, {9, 0, true, 1, 0}, {0, 1, false, 0, 1}}}),
    casenames::caseName);

// When the control is told which file comes: one tick ahead of the restart,
// or at the ending itself when the first tick restarts.
constexpr int Tick = 0;

struct HintScenario {
    const char* name;
    qint16 loopSeconds;
    std::vector<int> events; // a play state, or Tick
    std::vector<int> hintedAt; // the events after which a new hint was given
};

class RepeatCycleHints : public ::testing::TestWithParam<HintScenario> { };

TEST_P(RepeatCycleHints, HintsTheFileOnceAheadOfEachRestart)
{
    const HintScenario& sc = GetParam();
    QWidget window;
    FakeMediaControl media(&window);
    FakeTimer timer;
    RepeatCycle cycle(timer, media, [] {});
    cycle.setLoopSeconds(sc.loopSeconds);
    cycle.setVideoPath(QStringLiteral("/videos/a.mp4"));

    std::vector<int> hintedAt;
    for (int i = 0; i < static_cast<int>(sc.events.size()); ++i) {
        const qsizetype before = media.preloads.size();
        const qsizetype reloadsBefore = media.calls.count(QStringLiteral("URL=/videos/a.mp4"));
        if (sc.events[i] != Tick)
            cycle.playStateChange(sc.events[i]);
        else if (timer.isEnabled())
            cycle.tick();
        if (media.preloads.size() > before) {
            hintedAt.push_back(i);
            // The hint never stands in for the reload itself.
            EXPECT_EQ(media.calls.count(QStringLiteral("URL=/videos/a.mp4")), reloadsBefore) << "event " << i;
        }
    }
    EXPECT_EQ(hintedAt, sc.hintedAt);
    EXPECT_EQ(media.preloads, QStringList(static_cast<qsizetype>(sc.hintedAt.size()), QStringLiteral("/videos/a.mp4")));
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatCycleHints,
    ::testing::Values(HintScenario{"pause0AtEachEnding", 0, {Ended, Tick, Ended, Tick}, {0, 2}},
        HintScenario{"pause1AtTheStop", 1, {Stopped, Tick}, {0}},
        HintScenario{"pause3AtTheSecondTick", 3, {Ended, Tick, Tick, Tick, Ended, Tick, Tick}, {2, 6}},
        HintScenario{"aSecondReportOfTheSameEndingGivesNoSecondHint", 0, {Ended, Stopped, Tick}, {0}},
        HintScenario{"aReportAfterTheHintGivesNoSecondHint", 2, {Ended, Tick, Stopped, Tick}, {1}},
        HintScenario{"negativeNeverHints", -1, {Ended, Tick, Tick, Tick}, {}},
        HintScenario{"otherStatesNeverHint", 0, {Playing, 2, 6, 9, 10, Tick}, {}}),
    casenames::caseName);

TEST(RepeatCycle, RestartMakesTheControlVisibleReloadsPlaysAndShowsTheWindow)
{
    QWidget window;
    FakeMediaControl media(&window);
    FakeTimer timer;
    RepeatCycle cycle(timer, media, [&] { media.calls << QStringLiteral("show"); });
    cycle.setVideoPath(QStringLiteral("/v.mp4"));
    cycle.playStateChange(Ended);
    cycle.tick();
    EXPECT_EQ(media.calls, (QStringList{"Visible=1", "URL=/v.mp4", "play", "show"}));
}

TEST(RepeatCycle, AFailingStepIsSkippedAndTheRestStillRuns)
{
    QWidget window;
    FakeMediaControl media(&window);
    FakeTimer timer;
    RepeatCycle cycle(timer, media, [] { throw std::runtime_error("window refuses"); });
    cycle.setVideoPath(QStringLiteral("/v.mp4"));
    cycle.playStateChange(Stopped);
    EXPECT_NO_THROW(cycle.tick());
    EXPECT_FALSE(timer.isEnabled());
    EXPECT_EQ(media.calls, (QStringList{"Visible=1", "URL=/v.mp4", "play"}));
}

} // namespace
