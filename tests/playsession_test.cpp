// The play session's watchdog, against a stand-in engine that misbehaves
// in the ways a real one can: it never shows a first frame, never reports
// an end, stops moving, or stops answering. Whatever it does, the play is
// stopped, reported as stopped and let go, within its deadline.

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
    enum class Behaviour { NoFirstFrame, NoEnd, StandsStill, StopsAnswering };
    explicit StandInEngine(Behaviour behaviour)
        : m_behaviour(behaviour)
    {
    }
    PlaySession* session = nullptr;
    int releases = 0;

    Ticket open(const QString&) override
    {
        const Ticket ticket = ++m_tickets;
        if (m_behaviour != Behaviour::NoFirstFrame)
            later([this, ticket] { session->engineFirstFrame(ticket); });
        return ticket;
    }
    bool rewind() override { return false; }
    void setPaused(bool paused) override
    {
        if (!paused)
            m_playing.start();
    }
    void askPosition() override
    {
        if (m_behaviour == Behaviour::StopsAnswering && m_playing.isValid())
            return;
        const double position = m_behaviour == Behaviour::StandsStill || !m_playing.isValid()
            ? 0.0
            : static_cast<double>(m_playing.elapsed()) / 1000.0;
        // A length the watchdog can only see through when there is one.
        const double length = m_behaviour == Behaviour::NoEnd ? 0.4 : -1.0;
        const Ticket ticket = m_tickets;
        later([this, ticket, position, length] { session->enginePosition(ticket, position, length, true); });
    }
    void release() override { ++releases; }
    void showPicture(bool) override { }
    std::chrono::milliseconds pictureStillDue() const override { return 0ms; }

private:
    void later(std::function<void()> call)
    {
        QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
    }

    Behaviour m_behaviour;
    Ticket m_tickets = 0;
    QElapsedTimer m_playing;
    QObject m_context;
};

struct Row {
    const char* name;
    StandInEngine::Behaviour behaviour;
    bool reportsPlaying; // before the stop
    int withinMs; // the stop comes this soon after the open
};

class Watchdog : public ::testing::TestWithParam<Row> { };

TEST_P(Watchdog, StopsThePlayReportsItAndLetsTheFileGo)
{
    const Row& row = GetParam();
    QTemporaryDir folder;
    const QString video = folder.filePath("video.mp4");
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("stand-in");
    file.close();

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
    EXPECT_EQ(session.phase(), PlaySession::Phase::Opening);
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

} // namespace
