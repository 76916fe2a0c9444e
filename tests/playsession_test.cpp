// The play session against a stand-in engine. The watchdog: the engine
// misbehaves in the ways a real one can: it never shows a first frame,
// never reports an end, stops moving, or stops answering. Whatever it does,
// the play is stopped, reported as stopped and let go, within its deadline.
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

#include <gtest/gtest.h>

namespace {

using casenames::PrintTo;
using namespace std::chrono_literals;

// Answers as the row says; every call is counted.
class StandInEngine final : public PlaybackEngine {
public:
    enum class Behaviour { NoFirstFrame, NoEnd, StandsStill, StopsAnswering, EndsAtOnce };
    explicit StandInEngine(Behaviour behaviour)
        : m_behaviour(behaviour)
    {
    }
    PlaySession* session = nullptr;
    int releases = 0;
    int opens = 0;
    // EndsAtOnce: where the engine says it ended, and what the picture
    // says its last frame still needs, given the time since the end.
    double endPosition = 0;
    std::function<std::optional<std::chrono::milliseconds>(std::chrono::milliseconds)> pictureDue;

    Ticket open(const QString&) override
    {
        ++opens;
        const Ticket ticket = ++m_tickets;
        if (m_behaviour != Behaviour::NoFirstFrame)
            later([this, ticket] { session->engineFirstFrame(ticket); });
        return ticket;
    }
    bool rewind() override { return false; }
    void setPaused(bool paused) override
    {
        if (paused)
            return;
        m_playing.start();
        if (m_behaviour == Behaviour::EndsAtOnce) {
            const Ticket ticket = m_tickets;
            later([this, ticket] {
                m_ended.start();
                session->engineAtEnd(ticket);
            });
        }
    }
    void askPosition() override
    {
        if (m_behaviour == Behaviour::StopsAnswering && m_playing.isValid())
            return;
        double position = m_behaviour == Behaviour::StandsStill || !m_playing.isValid()
            ? 0.0
            : static_cast<double>(m_playing.elapsed()) / 1000.0;
        if (m_ended.isValid())
            position = endPosition;
        // A length the watchdog can only see through when there is one.
        const double length = m_behaviour == Behaviour::NoEnd ? 0.4 : -1.0;
        const Ticket ticket = m_tickets;
        later([this, ticket, position, length] { session->enginePosition(ticket, position, length, true); });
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
        later([this, path] { session->fileLooked(path, ::lookAt(path)); });
    }
    void answerLooks()
    {
        holdLooks = false;
        for (const QString& path : std::exchange(heldLooks, {}))
            later([this, path] { session->fileLooked(path, ::lookAt(path)); });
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
    void later(std::function<void()> call)
    {
        QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
    }

    Behaviour m_behaviour;
    Ticket m_tickets = 0;
    QElapsedTimer m_playing;
    QElapsedTimer m_ended;
    QObject m_context;
};

struct Row {
    const char* name;
    StandInEngine::Behaviour behaviour;
    bool reportsPlaying; // before the stop
    int withinMs; // the stop comes this soon after the open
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

TEST_P(Watchdog, StopsThePlayReportsItAndLetsTheFileGo)
{
    const Row& row = GetParam();
    QTemporaryDir folder;
    const QString video = standInFile(folder);
    ASSERT_FALSE(video.isEmpty());

    StandInEngine engine(row.behaviour);
    PlaySession::Timing timing;
    timing.firstFrame = 300ms;
    timing.endMargin = 300ms;
    QList<int> reports;
    PlaySession session(
        engine, [&](int state) { reports << state; }, timing);
    engine.session = &session;
    QList<PlaySession::Phase> phases;
    QObject::connect(
        &session, &PlaySession::phaseChanged, [&](PlaySession::Phase, PlaySession::Phase to) { phases << to; });

    QElapsedTimer clock;
    clock.start();
    session.play(video);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.contains(PlayState::Stopped); }, 5000))
        << "no stop; phases " << phases.size();
    const qint64 stoppedAfter = clock.elapsed();
    EXPECT_LE(stoppedAfter, row.withinMs);
    EXPECT_EQ(reports,
        row.reportsPlaying ? (QList<int>{PlayState::Playing, PlayState::Stopped}) : QList<int>{PlayState::Stopped});
    EXPECT_EQ(session.phase(), PlaySession::Phase::Idle);
    EXPECT_EQ(engine.releases, 1) << "the file was not let go";
    // The next play opens it afresh.
    session.play(video);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.phase() == PlaySession::Phase::Opening; }, 1000));
}

INSTANTIATE_TEST_SUITE_P(Engines, Watchdog,
    ::testing::Values(
        // Stopped at the first-frame deadline.
        Row{"neverShowsAFirstFrame", StandInEngine::Behaviour::NoFirstFrame, false, 1500},
        // Its length (0.4 s) and the margin (0.3 s) gone by without an end.
        Row{"neverReportsAnEnd", StandInEngine::Behaviour::NoEnd, true, 2000},
        // No length known: its position stood still for a margin.
        Row{"standsStill", StandInEngine::Behaviour::StandsStill, true, 2000},
        Row{"stopsAnswering", StandInEngine::Behaviour::StopsAnswering, true, 2000}),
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

    StandInEngine engine(StandInEngine::Behaviour::StandsStill);
    engine.holdLooks = true;
    PlaySession::Timing timing;
    timing.fileAnswer = 400ms;
    timing.endMargin = 10s;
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

    StandInEngine engine(StandInEngine::Behaviour::EndsAtOnce);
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
