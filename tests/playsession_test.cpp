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
// The transitions: scripts of what the engine answers and what is asked of
// the session, on a clock the test moves, against the phases and reports
// each must give.

#include "casenames.h"
#include "mediacontrol.h"
#include "playsession.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <QMetaEnum>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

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

// The session's time as a test moves it: nothing happens until it does.
class TestTime final : public SessionTime {
public:
    qint64 now() const override { return m_now; }
    void setDeadline(std::chrono::milliseconds after, Call call) override
    {
        m_due = m_now + after.count();
        m_onDeadline = std::move(call);
    }
    void clearDeadline() override
    {
        m_due = -1;
        m_onDeadline = nullptr;
    }
    void later(Call call) override { m_later.push_back(std::move(call)); }

    // Makes the calls due after the ones made, until none is left.
    void settle()
    {
        while (!m_later.empty()) {
            const Call call = std::move(m_later.front());
            m_later.pop_front();
            call();
        }
    }
    // The clock moved on by ms, each deadline on the way passing at its
    // time.
    void advance(qint64 ms)
    {
        const qint64 until = m_now + ms;
        settle();
        while (m_due >= 0 && m_due <= until) {
            m_now = m_due;
            m_due = -1;
            const Call call = std::exchange(m_onDeadline, nullptr);
            call();
            settle();
        }
        m_now = until;
    }

private:
    qint64 m_now = 1000;
    qint64 m_due = -1;
    Call m_onDeadline;
    std::deque<Call> m_later;
};

// What the scripted engine does when the held file is sought back to its
// start.
enum class Rewind {
    BackToStart, // on its first frame again
    Elsewhere, // on a frame, but not its first (as in a stream without an index)
    Unproven, // says nothing more
    Refused, // at once
    RefusedLater, // once under way
};

// How the scripted engine is, for a row.
struct EngineKind {
    Rewind rewinds = Rewind::BackToStart;
    bool firstFrameOnOpen = true; // the engine shows an opened file's first frame by itself
    bool picture = true; // it decodes the file's pictures
    bool hasPictures = true; // false: sound only
    bool pictureTells = true; // the picture says how long its last frame still needs
};

// An engine that answers as a real one would, through the test's time:
// what it is asked (its state, the file's look) and what its file does by
// itself (a first frame on opening, a rewind's outcome). What else it
// reports comes from the row's script. Its calls that change what is held
// go to the trace.
class ScriptedEngine final : public PlaybackEngine {
public:
    ScriptedEngine(TestTime& time, QStringList& trace, const EngineKind& kind)
        : m_time(time)
        , m_trace(trace)
        , m_kind(kind)
    {
    }
    PlaySession* session = nullptr;
    std::optional<FileStamp> stamp = FileStamp{1, 2, 1000, 10, 10, true}; // none: no file there
    bool answers = true; // false: it stops answering questions

    Ticket current() const { return m_ticket; }
    Ticket released() const { return m_released; }
    void reachEnd()
    {
        m_position = 1.0;
        m_atEnd = true;
    }

    Ticket open(const QString&) override
    {
        m_trace << "open";
        m_ticket = ++m_tickets;
        m_position = 0;
        m_atEnd = false;
        if (m_kind.firstFrameOnOpen)
            firstFrameLater();
        return m_ticket;
    }
    bool rewind() override
    {
        m_trace << "rewind";
        m_atEnd = false;
        switch (m_kind.rewinds) {
        case Rewind::BackToStart:
            m_position = 0;
            firstFrameLater();
            break;
        case Rewind::Elsewhere:
            m_position = 2.0;
            firstFrameLater();
            break;
        case Rewind::Unproven:
            break;
        case Rewind::Refused:
            return false;
        case Rewind::RefusedLater:
            m_time.later([this, ticket = m_ticket] { session->engineRewindRefused(ticket); });
            break;
        }
        return true;
    }
    void setPaused(bool) override { }
    void askState() override
    {
        if (!answers)
            return;
        EngineState state;
        state.position = m_position;
        state.picture = m_kind.picture;
        state.hasPictures = m_kind.hasPictures;
        state.atEnd = m_atEnd;
        m_time.later([this, ticket = m_ticket, state] { session->engineState(ticket, state); });
    }
    void release() override
    {
        m_trace << "release";
        m_released = std::exchange(m_ticket, 0);
    }
    void lookAt(const QString& path) override
    {
        PathLook look;
        look.stamp = stamp;
        look.present = stamp.has_value();
        m_time.later([this, path, look] { session->fileLooked(path, look); });
    }
    void showPicture(bool) override { }
    std::optional<std::chrono::milliseconds> pictureStillDue() const override
    {
        if (!m_kind.pictureTells)
            return std::nullopt;
        return 0ms;
    }

private:
    void firstFrameLater()
    {
        m_time.later([this, ticket = m_ticket] { session->engineFirstFrame(ticket); });
    }

    TestTime& m_time;
    QStringList& m_trace;
    EngineKind m_kind;
    Ticket m_tickets = 0;
    Ticket m_ticket = 0; // what it holds
    Ticket m_released = 0; // what it held last
    double m_position = 0;
    bool m_atEnd = false;
};

// A row's script: the calls to the session, and what the engine reports or
// its file does.
enum class Act {
    Play,
    Prepare,
    FirstFrame, // of what the engine holds
    StaleFirstFrame, // of the file it let go last, late
    End, // the engine at the held file's end
    EndOnFirstFrame, // its first frame and its end at once, before any question about it is answered
    Fail, // the engine fails on the held file
    ChangeFile, // the file is replaced (another stamp)
    RemoveFile,
    Hang, // the engine stops answering
    Wait,
};

struct Step {
    Act act;
    qint64 ms = 0; // Wait
};

Step wait(qint64 ms)
{
    return Step{Act::Wait, ms};
}

struct TransitionRow {
    const char* name;
    EngineKind engine;
    // The script starts with the file played once to its end, the trace
    // from there on.
    bool afterAPlay;
    std::vector<Step> script;
    // The phases entered (by name), the engine's loads (open, rewind,
    // release) and the reports (+State@ms since the script started).
    const char* trace;
};

class Transitions : public ::testing::TestWithParam<TransitionRow> { };

TEST_P(Transitions, EachScriptGivesItsPhasesAndReports)
{
    const TransitionRow& row = GetParam();
    const QString video = QStringLiteral("/videos/loop.mp4");
    TestTime time;
    QStringList trace;
    ScriptedEngine engine(time, trace, row.engine);
    qint64 scriptStart = time.now();
    PlaySession session(
        engine,
        [&](int state) {
            const char* name = state == PlayState::Playing ? "Playing"
                : state == PlayState::MediaEnded           ? "Ended"
                : state == PlayState::Stopped              ? "Stopped"
                                                           : "?";
            trace << QStringLiteral("+%1@%2").arg(QLatin1String(name)).arg(time.now() - scriptStart);
        },
        PlaySession::Timing{}, &time);
    engine.session = &session;
    QObject::connect(&session, &PlaySession::phaseChanged, [&](PlaySession::Phase, PlaySession::Phase to) {
        trace << QLatin1String(QMetaEnum::fromType<PlaySession::Phase>().valueToKey(int(to)));
    });

    auto run = [&](const Step& step) {
        switch (step.act) {
        case Act::Play:
            session.play(video);
            break;
        case Act::Prepare:
            session.prepare(video);
            break;
        case Act::FirstFrame:
            session.engineFirstFrame(engine.current());
            break;
        case Act::StaleFirstFrame:
            ASSERT_NE(engine.released(), 0u) << "nothing let go yet";
            session.engineFirstFrame(engine.released());
            break;
        case Act::End:
            engine.reachEnd();
            session.engineAtEnd(engine.current());
            break;
        case Act::EndOnFirstFrame:
            session.engineFirstFrame(engine.current());
            engine.reachEnd();
            session.engineAtEnd(engine.current());
            break;
        case Act::Fail:
            session.engineFailed(engine.current(), QStringLiteral("the engine failed"));
            break;
        case Act::ChangeFile:
            ++engine.stamp->modifiedNs;
            break;
        case Act::RemoveFile:
            engine.stamp.reset();
            break;
        case Act::Hang:
            engine.answers = false;
            break;
        case Act::Wait:
            time.advance(step.ms);
            break;
        }
        time.settle();
    };
    if (row.afterAPlay) {
        for (const Step& step : {Step{Act::Play}, Step{Act::End}})
            run(step);
        ASSERT_EQ(trace.join(u' ').toStdString(), "Asking open Opening Playing +Playing@0 Finishing Ended +Ended@0");
        ASSERT_EQ(session.phase(), PlaySession::Phase::Ended);
        trace.clear();
        scriptStart = time.now();
    }
    for (const Step& step : row.script)
        run(step);
    EXPECT_EQ(trace.join(u' ').toStdString(), std::string(row.trace));
}

constexpr EngineKind kEngine{};

EngineKind rewinding(Rewind how)
{
    EngineKind kind;
    kind.rewinds = how;
    return kind;
}

EngineKind openingSlowly()
{
    EngineKind kind;
    kind.firstFrameOnOpen = false;
    return kind;
}

// The next play, prepared and played: its own opened file (or rewind) and
// its first frame shown again for a moment.
const std::vector<Step> kNextPlay{{Act::Prepare}, {Act::Play}, wait(20), {Act::End}};

INSTANTIATE_TEST_SUITE_P(Rows, Transitions,
    ::testing::Values(
        // The file held at its end goes back to its start, proven there,
        // and plays from it; its first frame shown for a moment first.
        TransitionRow{"anUnchangedFileGoesBackToItsStart", kEngine, true, kNextPlay,
            "AskingAhead rewind Rewinding Proving Prepared Asking Starting Playing +Playing@20 Finishing Ended "
            "+Ended@20"},
        // A rewind that lands elsewhere fails its proof: opened afresh, and
        // afresh for every play while the file stays as it is.
        TransitionRow{"aRewindThatLandsElsewhereOpensTheFileAfreshForEveryPlay", rewinding(Rewind::Elsewhere), true,
            {{Act::Prepare}, {Act::Play}, wait(20), {Act::End}, {Act::Prepare}},
            "AskingAhead rewind Rewinding Proving release AskingAhead open Preparing Prepared Asking Starting "
            "Playing +Playing@20 Finishing Ended +Ended@20 AskingAhead open Preparing Prepared"},
        // The rule holds only while the file is the same: replaced, it may
        // go back to its start again.
        TransitionRow{"aReplacedFileMayGoBackToItsStartAgain", rewinding(Rewind::Elsewhere), true,
            {{Act::Prepare}, {Act::Play}, wait(20), {Act::End}, {Act::ChangeFile}, {Act::Prepare}, {Act::Play},
                wait(20), {Act::End}, {Act::Prepare}},
            "AskingAhead rewind Rewinding Proving release AskingAhead open Preparing Prepared Asking Starting "
            "Playing +Playing@20 Finishing Ended +Ended@20 AskingAhead open Preparing Prepared Asking Starting "
            "Playing +Playing@40 Finishing Ended +Ended@40 AskingAhead rewind Rewinding Proving release "
            "AskingAhead open Preparing Prepared"},
        // No first frame after the seek: the proof's deadline opens it afresh.
        TransitionRow{"aRewindNeverProvenOpensTheFileAfresh", rewinding(Rewind::Unproven), true,
            {{Act::Prepare}, wait(999), wait(1)},
            "AskingAhead rewind Rewinding release AskingAhead open Preparing Prepared"},
        // On its first frame, but its position never told: the proof has the
        // rest of the rewind's deadline, no more.
        TransitionRow{"aProofNeverAnsweredOpensTheFileAfresh", kEngine, true,
            {{Act::Hang}, {Act::Prepare}, wait(999), wait(1)},
            "AskingAhead rewind Rewinding Proving release AskingAhead open Preparing Prepared"},
        TransitionRow{"aRewindRefusedAtOnceOpensTheFileAfresh", rewinding(Rewind::Refused), true, {{Act::Prepare}},
            "AskingAhead rewind release AskingAhead open Preparing Prepared"},
        TransitionRow{"aRewindRefusedOnceUnderWayOpensTheFileAfresh", rewinding(Rewind::RefusedLater), true,
            {{Act::Prepare}}, "AskingAhead rewind Rewinding release AskingAhead open Preparing Prepared"},
        // Proven, then at its end again (a stream that cannot seek): failed.
        TransitionRow{"atItsEndAgainAfterItsProofTheFileIsOpenedAfresh", kEngine, true,
            {{Act::Prepare}, {Act::End}, {Act::Play}},
            "AskingAhead rewind Rewinding Proving Prepared release AskingAhead open Preparing Prepared Asking "
            "Starting"},
        // Proven, then on a first frame again: proven again.
        TransitionRow{"onAFirstFrameAgainAfterItsProofItIsProvenAgain", kEngine, true,
            {{Act::Prepare}, {Act::FirstFrame}, {Act::Play}},
            "AskingAhead rewind Rewinding Proving Prepared Proving Prepared Asking Starting"},
        // Replaced while held at its end: opened afresh.
        TransitionRow{"aFileReplacedAfterItsPlayIsOpenedAfresh", kEngine, true, {{Act::ChangeFile}, {Act::Prepare}},
            "AskingAhead open Preparing Prepared"},
        // Replaced while opened ahead: the play opens it afresh.
        TransitionRow{"aFileReplacedAfterItWasOpenedAheadIsOpenedAfreshForItsPlay", kEngine, false,
            {{Act::Prepare}, {Act::ChangeFile}, {Act::Play}, wait(20)},
            "AskingAhead open Preparing Prepared Asking open Opening Starting Playing +Playing@20"},
        // Opened ahead and on its first frame: shown for a moment, then
        // played.
        TransitionRow{"aPreparedPlayStartsFromItsFirstFrame", kEngine, false,
            {{Act::Prepare}, {Act::Play}, wait(19), wait(1)},
            "AskingAhead open Preparing Prepared Asking Starting Playing +Playing@20"},
        // Its play called before its first frame: it waits for it.
        TransitionRow{"aPlayCalledWhileItsFileIsStillOpeningWaitsForItsFirstFrame", openingSlowly(), false,
            {{Act::Prepare}, {Act::Play}, wait(100), {Act::FirstFrame}},
            "AskingAhead open Preparing Asking Opening Playing +Playing@100"},
        // A file that ends on its first frame (a still): it plays, and ends.
        TransitionRow{"aFileAtItsEndOnItsFirstFramePlaysAndEnds", openingSlowly(), false,
            {{Act::Play}, {Act::EndOnFirstFrame}}, "Asking open Opening Playing +Playing@0 Finishing Ended +Ended@0"},
        // At its end with no first frame: nothing of it could be shown.
        TransitionRow{"aFileAtItsEndBeforeAnyFirstFrameIsStopped", openingSlowly(), false, {{Act::Play}, {Act::End}},
            "Asking open Opening release Idle +Stopped@0"},
        TransitionRow{"noFirstFrameStopsThePlayAtItsDeadline", openingSlowly(), false, {{Act::Play}, wait(5000)},
            "Asking open Opening release Idle +Stopped@5000"},
        // The first frame of a file let go comes late: it is nothing of the
        // file now opening.
        TransitionRow{"aLateFirstFrameOfAFileLetGoIsNotTheCurrentOnes", openingSlowly(), false,
            {{Act::Play}, {Act::Play}, {Act::StaleFirstFrame}, wait(5000)},
            "Asking open Opening release Asking open Opening release Idle +Stopped@5000"},
        TransitionRow{"aFailureStopsThePlayAndTheNextOpensTheFileAfresh", kEngine, false,
            {{Act::Play}, {Act::Fail}, {Act::Play}, wait(20)},
            "Asking open Opening Playing +Playing@0 release Idle +Stopped@0 Asking open Opening Starting Playing "
            "+Playing@20"},
        // A file opened ahead that fails goes silently: its play tells.
        TransitionRow{"aFailureOfTheFileOpenedAheadIsLetGoUnreported", kEngine, false,
            {{Act::Prepare}, {Act::Fail}, {Act::Play}},
            "AskingAhead open Preparing Prepared release Idle Asking open Opening Playing +Playing@0"},
        TransitionRow{"aMissingFileIsStoppedAndRetried", kEngine, false, {{Act::RemoveFile}, {Act::Play}, {Act::Play}},
            "Asking Idle Idle +Stopped@0 Asking Idle Idle +Stopped@0"},
        // The watchdog on the test's clock: an engine that stops answering.
        TransitionRow{"anEngineThatStopsAnsweringIsStoppedWithinItsDeadline", kEngine, false,
            {{Act::Play}, {Act::Hang}, wait(3499), wait(1)},
            "Asking open Opening Playing +Playing@0 release Idle +Stopped@3500"},
        TransitionRow{"aSoundOnlyFilePlaysToItsEnd", EngineKind{Rewind::BackToStart, true, false, false, true}, false,
            {{Act::Play}, {Act::End}}, "Asking open Opening Playing +Playing@0 Finishing Ended +Ended@0"},
        TransitionRow{"aFileWhosePicturesCannotBeDecodedIsStoppedAtItsEnd",
            EngineKind{Rewind::BackToStart, true, false, true, true}, false, {{Act::Play}, {Act::End}},
            "Asking open Opening Playing +Playing@0 Finishing release Idle +Stopped@0"},
        // No clock of the picture's: the position's second played is kept,
        // up to the longest hold.
        TransitionRow{"withoutThePicturesClockTheEndWaitsForThePosition",
            EngineKind{Rewind::BackToStart, true, true, true, false}, false, {{Act::Play}, {Act::End}, wait(500)},
            "Asking open Opening Playing +Playing@0 Finishing Ended +Ended@500"}),
    casenames::caseName);

} // namespace
