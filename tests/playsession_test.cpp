// The play session against a stand-in engine. The watchdog: the engine
// misbehaves in the ways a real one can: it never shows a first frame,
// waits for data that never comes, holds a picture past its next frame's
// time, or stops answering. Whatever it does, the play is stopped, reported
// as stopped and let go, within its deadline. And what only looks like it
// (a still held until its next frame, a length passed, a position that
// jumps, a short wait, a slow answer) plays on.
// The end of a play: the last frame is kept as long as the picture says it
// still needs, and by the engine's position only where the picture cannot
// tell.

#include "casenames.h"
#include "mediacontrol.h"
#include "playsession.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using casenames::PrintTo;
using namespace std::chrono_literals;

// What the engine says of its play, by the time since it started playing;
// nothing: it does not answer.
using Telling = std::function<std::optional<EngineState>(qint64 playingMs)>;

// Answers as it is told; every call is counted.
class StandInEngine final : public PlaybackEngine {
public:
    PlaySession* session = nullptr;
    int releases = 0;
    int opens = 0;
    bool firstFrame = true;
    Telling telling;
    int answerDelayMs = 0;
    bool endsAtOnce = false;
    // endsAtOnce: where the engine says it ended, and what the picture
    // says its last frame still needs, given the time since the end.
    double endPosition = 0;
    std::function<std::optional<std::chrono::milliseconds>(std::chrono::milliseconds)> pictureDue;

    Ticket open(const QString&) override
    {
        ++opens;
        const Ticket ticket = ++m_tickets;
        if (firstFrame)
            later(0, [this, ticket] { session->engineFirstFrame(ticket); });
        return ticket;
    }
    bool rewind() override { return false; }
    void setPaused(bool paused) override
    {
        if (paused)
            return;
        m_playing.start();
        if (endsAtOnce) {
            const Ticket ticket = m_tickets;
            later(0, [this, ticket] {
                m_ended.start();
                session->engineAtEnd(ticket);
            });
        }
    }
    void askState() override
    {
        EngineState state;
        state.position = 0;
        state.picture = true;
        if (m_ended.isValid()) {
            state.position = endPosition;
        } else if (telling) {
            const std::optional<EngineState> told = telling(m_playing.isValid() ? m_playing.elapsed() : 0);
            if (!told)
                return;
            state = *told;
        }
        const Ticket ticket = m_tickets;
        later(m_playing.isValid() ? answerDelayMs : 0, [this, ticket, state] { session->engineState(ticket, state); });
    }
    void release() override { ++releases; }
    // Looks at the real file; held ones (a file system that stopped
    // answering) only when answerLooks() is called.
    void lookAt(const QString& path) override
    {
        ++looks;
        if (holdLooks) {
            if (!heldLooks.contains(path))
                heldLooks << path;
            return;
        }
        later(0, [this, path] { session->fileLooked(path, ::lookAt(path)); });
    }
    void answerLooks()
    {
        holdLooks = false;
        for (const QString& path : std::exchange(heldLooks, {}))
            later(0, [this, path] { session->fileLooked(path, ::lookAt(path)); });
    }
    bool holdLooks = false;
    QStringList heldLooks;
    int looks = 0;
    void showPicture(bool) override { }
    std::optional<std::chrono::milliseconds> pictureStillDue() const override
    {
        if (!pictureDue || !m_ended.isValid())
            return std::nullopt;
        return pictureDue(std::chrono::milliseconds(m_ended.elapsed()));
    }

private:
    void later(int delayMs, std::function<void()> call) { QTimer::singleShot(delayMs, &m_context, std::move(call)); }

    Ticket m_tickets = 0;
    QElapsedTimer m_playing;
    QElapsedTimer m_ended;
    QObject m_context;
};

// A play at 25 frames a second: its position by the time played.
EngineState playingAt(qint64 ms)
{
    EngineState state;
    state.picture = true;
    state.position = static_cast<double>(ms / 40) * 0.04;
    state.readTo = state.position + 0.68;
    return state;
}

// The same play with its picture held at `at` s from then on, the engine
// having read on to `readTo` s (-1: it does not tell).
Telling heldFrom(double at, double readTo, double length = -1, bool waiting = false)
{
    return [=](qint64 ms) {
        const qint64 held = static_cast<qint64>(at * 1000.0);
        EngineState state = playingAt(std::min(ms, held));
        state.length = length;
        if (ms >= held) {
            state.readTo = readTo;
            state.waitingForData = waiting;
        }
        return std::optional(state);
    };
}

// The deadlines of the rows: 300 ms for the first frame and for a stall.
constexpr int kStallMs = 300;

struct Row {
    const char* name;
    Telling telling;
    bool stopped; // false: it plays on, unreported, for as long as the row watches
    // stopped: the stop comes this long after the open, at least and at
    // most (the deadline, and a loaded machine's lateness).
    int atLeastMs = 0;
    int withinMs = 0;
    bool firstFrame = true;
    int answerDelayMs = 0;
};

// A file for the stand-in to open: the session stamps what it plays.
QString standInFile(const QTemporaryDir& folder)
{
    const QString video = folder.filePath("video.mp4");
    QFile file(video);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("stand-in");
    return video;
}

class Watchdog : public ::testing::TestWithParam<Row> { };

TEST_P(Watchdog, StopsAStuckPlayWithinItsDeadlineAndLetsTheFileGoButNoOtherPlay)
{
    const Row& row = GetParam();
    QTemporaryDir folder;
    const QString video = standInFile(folder);
    ASSERT_FALSE(video.isEmpty());

    StandInEngine engine;
    engine.firstFrame = row.firstFrame;
    engine.telling = row.telling;
    engine.answerDelayMs = row.answerDelayMs;
    PlaySession::Timing timing;
    timing.firstFrame = std::chrono::milliseconds(kStallMs);
    timing.stall = std::chrono::milliseconds(kStallMs);
    QList<int> reports;
    PlaySession session(
        engine, [&](int state) { reports << state; }, timing);
    engine.session = &session;

    QElapsedTimer clock;
    clock.start();
    session.play(video);
    if (!row.stopped) {
        // Many times the deadline.
        QTest::qWait(8 * kStallMs);
        EXPECT_EQ(reports, QList<int>{PlayState::Playing});
        EXPECT_EQ(session.phase(), PlaySession::Phase::Playing);
        EXPECT_EQ(engine.releases, 0);
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.contains(PlayState::Stopped); }, 5000)) << "no stop";
    const qint64 stoppedAfter = clock.elapsed();
    EXPECT_GE(stoppedAfter, row.atLeastMs);
    EXPECT_LE(stoppedAfter, row.withinMs);
    EXPECT_EQ(reports,
        row.firstFrame ? (QList<int>{PlayState::Playing, PlayState::Stopped}) : QList<int>{PlayState::Stopped});
    EXPECT_EQ(session.phase(), PlaySession::Phase::Idle);
    EXPECT_EQ(engine.releases, 1) << "the file was not let go";
    // The next play opens it afresh.
    session.play(video);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.phase() == PlaySession::Phase::Opening; }, 1000));
}

// The stops' upper bounds: the deadline, two watches of a sixth of it, and
// a loaded machine's lateness.
INSTANTIATE_TEST_SUITE_P(Engines, Watchdog,
    ::testing::Values(
        // Stopped at the first-frame deadline.
        Row{"neverShowsAFirstFrame", nullptr, true, kStallMs, 1500, false},
        // From 0.1 s on it waits for data that does not come (its reads do
        // not return).
        Row{"readStallsMidPlay", heldFrom(0.1, -1, -1, true), true, 100 + kStallMs, 1500},
        // The frame after 0.1 s, read already, never comes.
        Row{"decoderStuckMidFile", heldFrom(0.1, 0.14), true, 140 + kStallMs, 1500},
        // Its last frame held past the end its file states.
        Row{"heldPastTheEndItsFileStates", heldFrom(0.1, -1, 0.3), true, 300 + kStallMs, 1800},
        Row{"stopsAnswering", [](qint64 ms) { return ms < 100 ? std::optional(playingAt(ms)) : std::nullopt; }, true,
            100 + kStallMs, 1500},
        // A still whose next frame is 10 s on.
        Row{"holdsAStillUntilItsNextFrame", heldFrom(0.1, 10.1), false},
        // Everything read, no length stored: nothing says a frame is due.
        Row{"holdsAStillOfAFileThatStoresNoLength", heldFrom(0.1, -1), false},
        Row{"runsPastTheLengthItsFileStates",
            [](qint64 ms) {
                EngineState state = playingAt(ms);
                state.length = 0.2;
                return std::optional(state);
            },
            false},
        // Two files joined: the second's times start again.
        Row{"positionJumpsBack", [](qint64 ms) { return std::optional(playingAt(ms % 400)); }, false},
        // Waits shorter than the deadline, again and again.
        Row{"waitsForDataBriefly",
            [](qint64 ms) {
                EngineState state = playingAt(ms);
                state.waitingForData = ms % 400 < kStallMs / 2;
                return std::optional(state);
            },
            false},
        Row{"answersSlowly", playingAt, false, 0, 0, true, kStallMs / 2}),
    casenames::caseName);

struct LookRow {
    const char* name;
    int answerAtMs; // what the file is answered this long after the first play; -1: never
    int secondPlayAtMs; // another play asked for then; -1: none
    QList<int> reports;
};

class FileAnswer : public ::testing::TestWithParam<LookRow> { };

// The file's answer comes when the row says (a network share that stopped
// answering): the play waits for it, black, opening nothing, and is stopped
// at its deadline; a play asked for meanwhile plays as soon as it comes.
TEST_P(FileAnswer, ThePlayWaitsForItWithinItsDeadline)
{
    const LookRow& row = GetParam();
    QTemporaryDir folder;
    const QString video = standInFile(folder);
    ASSERT_FALSE(video.isEmpty());

    StandInEngine engine; // on its first frame for ever, once playing
    engine.holdLooks = true;
    PlaySession::Timing timing;
    timing.fileAnswer = 400ms;
    timing.stall = 10s;
    QList<int> reports;
    QElapsedTimer clock;
    qint64 stoppedAt = -1;
    qint64 playingAt = -1;
    PlaySession session(
        engine,
        [&](int state) {
            reports << state;
            qint64& at = state == PlayState::Stopped ? stoppedAt : playingAt;
            if (at < 0)
                at = clock.elapsed();
        },
        timing);
    engine.session = &session;

    clock.start();
    session.play(video);
    EXPECT_EQ(session.phase(), PlaySession::Phase::Asking);
    bool secondPlayed = row.secondPlayAtMs < 0;
    qint64 answeredAt = -1;
    while (clock.elapsed() < 1500 && playingAt < 0) {
        if (!secondPlayed && clock.elapsed() >= row.secondPlayAtMs) {
            secondPlayed = true;
            session.play(video);
        }
        if (answeredAt < 0 && row.answerAtMs >= 0 && clock.elapsed() >= row.answerAtMs) {
            answeredAt = clock.elapsed();
            engine.answerLooks();
        }
        QTest::qWait(5);
    }
    EXPECT_EQ(reports, row.reports);
    if (reports.contains(PlayState::Stopped)) {
        // The first play's stop.
        EXPECT_GE(stoppedAt, 400) << "stopped before its deadline";
        EXPECT_LT(stoppedAt, 900) << "stopped late";
    }
    if (reports.contains(PlayState::Playing)) {
        EXPECT_LT(playingAt - answeredAt, 200) << "played late after the answer";
        EXPECT_EQ(engine.opens, 1);
    } else {
        EXPECT_EQ(engine.opens, 0) << "opened without an answer";
        EXPECT_NE(session.phase(), PlaySession::Phase::Opening);
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, FileAnswer,
    ::testing::Values(LookRow{"answersWithinItsDeadline", 200, -1, {PlayState::Playing}},
        // The next play is stopped at its own deadline.
        LookRow{"neverAnswers", -1, 600, {PlayState::Stopped, PlayState::Stopped}},
        // The next play, asked for after the stop, waits for the same answer.
        LookRow{"answersAfterTheDeadline", 900, 600, {PlayState::Stopped, PlayState::Playing}}),
    casenames::caseName);

// An end the engine reached before the play started (a file opened ahead
// that ends at once) comes with no event of its own during the play: its
// state says so, and the play ends.
TEST(PlaySession, AnEndTheEngineReachedAheadOfThePlayEndsIt)
{
    QTemporaryDir folder;
    const QString video = standInFile(folder);
    ASSERT_FALSE(video.isEmpty());
    StandInEngine engine;
    engine.telling = [](qint64) {
        EngineState state;
        state.position = 1.0;
        state.picture = true;
        state.atEnd = true;
        return std::optional(state);
    };
    QList<int> reports;
    PlaySession session(
        engine, [&](int state) { reports << state; }, PlaySession::Timing{});
    engine.session = &session;
    session.prepare(video);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.phase() == PlaySession::Phase::Prepared; }, 2000));
    session.play(video);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reports.size() >= 2; }, 2000));
    EXPECT_EQ(reports, (QList<int>{PlayState::Playing, PlayState::MediaEnded}));
}

struct EndRow {
    const char* name;
    // What the picture says its last frame still needs, by the time since
    // the engine's end; nothing: it cannot tell.
    std::function<std::optional<std::chrono::milliseconds>(std::chrono::milliseconds)> pictureDue;
    int atLeastMs; // the play is reported ended this long after its start, at least
    int withinMs; // and this soon
};

class EndOfPlay : public ::testing::TestWithParam<EndRow> { };

// The engine reports its end as soon as the play starts, at a position
// 1.5 s in (as when its sound ran ahead of the picture).
TEST_P(EndOfPlay, KeepsTheLastFrameAsThePictureSays)
{
    const EndRow& row = GetParam();
    QTemporaryDir folder;
    const QString video = standInFile(folder);
    ASSERT_FALSE(video.isEmpty());

    StandInEngine engine;
    engine.endsAtOnce = true;
    engine.endPosition = 1.5;
    engine.pictureDue = row.pictureDue;
    PlaySession::Timing timing;
    timing.endHold = 3000ms;
    QList<int> reports;
    QElapsedTimer sincePlaying;
    qint64 endedAfter = -1;
    PlaySession session(
        engine,
        [&](int state) {
            reports << state;
            if (state == PlayState::Playing)
                sincePlaying.start();
            else if (state == PlayState::MediaEnded)
                endedAfter = sincePlaying.elapsed();
        },
        timing);
    engine.session = &session;

    session.play(video);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty() && reports.last() != PlayState::Playing; }, 5000));
    EXPECT_EQ(reports, (QList<int>{PlayState::Playing, PlayState::MediaEnded}));
    EXPECT_GE(endedAfter, row.atLeastMs);
    EXPECT_LT(endedAfter, row.withinMs);
    EXPECT_EQ(session.phase(), PlaySession::Phase::Ended);
}

INSTANTIATE_TEST_SUITE_P(Pictures, EndOfPlay,
    ::testing::Values(
        // Its last frame has had its time: the position's 1.5 s are not waited.
        EndRow{"lastFrameHadItsTime", [](std::chrono::milliseconds) { return std::optional(0ms); }, 0, 700},
        EndRow{"lastFrameStillDue",
            [](std::chrono::milliseconds sinceEnd) { return std::optional(std::max(0ms, 400ms - sinceEnd)); }, 400,
            1200},
        // No clock of the picture's: what the position says was played.
        EndRow{"pictureCannotTell", nullptr, 1500, 2700}),
    casenames::caseName);

} // namespace
