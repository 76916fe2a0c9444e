// The last frame's hold: how long the frame on screen still needs there,
// from frames shown at given times with the engine's times or without.

#include "casenames.h"
#include "frameclock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using casenames::PrintTo;
using namespace std::chrono_literals;

struct Shown {
    std::chrono::milliseconds at;
    std::int64_t dueUs; // 0: the engine gave no time
};

struct HoldCase {
    const char* name;
    std::vector<Shown> frames;
    bool forgotten; // the picture went after them
    std::chrono::milliseconds askedAt;
    std::chrono::milliseconds period;
    std::optional<std::chrono::milliseconds> stillDue;
};

class PictureFrameClock : public ::testing::TestWithParam<HoldCase> { };

TEST_P(PictureFrameClock, HoldsTheLastFrameForItsTime)
{
    const HoldCase& c = GetParam();
    const FrameClock::Clock::time_point start{};
    FrameClock clock;
    for (const Shown& frame : c.frames)
        clock.frameShown(start + frame.at, frame.dueUs);
    if (c.forgotten)
        clock.forget();
    EXPECT_EQ(clock.framePeriod(), c.period);
    EXPECT_EQ(clock.hasFrame(), c.stillDue.has_value());
    EXPECT_EQ(clock.stillDue(start + c.askedAt), c.stillDue);
}

INSTANTIATE_TEST_SUITE_P(Frames, PictureFrameClock,
    ::testing::Values(HoldCase{"NoneShownIsNothingToHold", {}, false, 0ms, 40ms, std::nullopt},
        HoldCase{"OneFrameHasTheDefaultTime", {{100ms, 0}}, false, 110ms, 40ms, 30ms},
        // The engine's times decide, not when the frames arrived.
        HoldCase{"EngineTimesGiveThePeriod", {{100ms, 1'000'000}, {105ms, 1'016'683}}, false, 110ms, 17ms, 12ms},
        HoldCase{"ArrivalsWithoutEngineTimes", {{100ms, 0}, {130ms, 0}}, false, 140ms, 30ms, 20ms},
        HoldCase{"HadItsTimeIsZeroNotNegative", {{100ms, 1'000'000}, {140ms, 1'040'000}}, false, 500ms, 40ms, 0ms},
        HoldCase{"PeriodAtMostATenthOfASecond", {{0ms, 1'000'000}, {1000ms, 2'000'000}}, false, 1000ms, 100ms, 100ms},
        HoldCase{"PeriodAtLeastTenMs", {{0ms, 1'000'000}, {1ms, 1'001'000}}, false, 1ms, 10ms, 10ms},
        // A frame without the engine's time ends the run of its times: the
        // next gap is by arrival.
        HoldCase{"TimesAcrossAnUntimedFrameAreNotCompared", {{0ms, 1'000'000}, {40ms, 0}, {60ms, 1'500'000}}, false,
            60ms, 20ms, 20ms},
        HoldCase{"ForgottenIsNothingToHold", {{0ms, 1'000'000}, {40ms, 1'040'000}}, true, 50ms, 40ms, std::nullopt}),
    casenames::caseName);

// After a forget() the first frame's gap is not taken from before it.
TEST(PictureFrameClockAfterForget, StartsAfresh)
{
    const FrameClock::Clock::time_point start{};
    FrameClock clock;
    clock.frameShown(start, 1'000'000);
    clock.frameShown(start + 20ms, 1'020'000);
    clock.forget();
    clock.frameShown(start + 500ms, 9'000'000);
    EXPECT_EQ(clock.framePeriod(), 20ms);
    EXPECT_EQ(clock.stillDue(start + 505ms), 15ms);
}

} // namespace
