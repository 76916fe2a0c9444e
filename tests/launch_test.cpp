// The settings window's load handler, the start-up decision and the player
// window's load, on fakes of the platform.

#include "casenames.h"
#include "fileprobe.h"
#include "fakes.h"
#include "form1.h"
#include "frmconfig.h"
#include "launcher.h"
#include "program.h"
#include "settings.h"
#ifndef Q_OS_WIN
#include "spawned.h"
#endif

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using casenames::PrintTo;

// Counts the events of one type that reach any settings window, wherever
// it is created: its showing, or the children (controls) it is given.
class SettingsWindowEvents final : public QObject {
public:
    // Takes the event type to count. The filter works from construction on, so an instance has to
    // exist before the window it should observe; the tests make theirs ahead of program.start().
    explicit SettingsWindowEvents(QEvent::Type type)
        : m_type(type)
    {
        // A filter on the application object sees events on their way to any object of the main
        // thread. That is what lets it count for a window the launcher has not created yet.
        qApp->installEventFilter(this);
    }
    ~SettingsWindowEvents() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only events addressed to the window itself count: a Show delivered to one of its
        // controls has that control as watched, and the cast yields null.
        if (event->type() == m_type && qobject_cast<FrmConfig*>(watched))
            ++count;
        // Returning false passes the event on, so counting never changes what the window does.
        return false;
    }
    int count = 0;

private:
    QEvent::Type m_type;
};

// One stored looptime and the list positions it should select; position n stands for n minutes or
// n seconds.
struct PauseCase {
    const char* name;
    const char* stored; // nullptr: no settings file at all
    int minutes; // selected positions, -1 for none
    int seconds;
};

class SettingsWindowLoad : public ::testing::TestWithParam<PauseCase> { };

// Loads a settings window directly, without the launcher, and compares both lists. The stored
// video path does not exist, so the outcome is ShowWindow whatever the pause is.
TEST_P(SettingsWindowLoad, SelectsTheStoredPauseInTheLists)
{
    const PauseCase c = GetParam();
    FakePlatform fake;
    if (c.stored)
        fake.writeIni(QByteArray("[config]\nfilename=/nowhere/clip.avi\nlooptime=") + c.stored + "\n");
    FrmConfig window(fake.platform);
    EXPECT_EQ(loaded(window), FrmConfig::LoadOutcome::ShowWindow);
    EXPECT_EQ(window.Combo_Loop_Minute->currentIndex(), c.minutes);
    EXPECT_EQ(window.Combo_Loop_Second->currentIndex(), c.seconds);
    // Positions run from 0 to 30 for minutes and 0 to 60 for seconds; a result outside them
    // selects nothing, which reads back as -1.
    EXPECT_EQ(window.Combo_Loop_Minute->count(), 31);
    EXPECT_EQ(window.Combo_Loop_Second->count(), 61);
}

// Minutes are the whole part of pause / 60 and seconds the remainder, both cut towards zero. 1860
// gives 31 and 0: there is no position 31, so -1 and 0. -61 gives -1 and -1, -5 gives 0 and -5,
// 40000 gives 666 and 40. 88.5 is first rounded to the even 88, hence 1 and 28. 3000000000 does
// not fit 32 bits and selects nothing in either list.
INSTANTIATE_TEST_SUITE_P(Pauses, SettingsWindowLoad,
    ::testing::Values(PauseCase{"NoSettingsFile", nullptr, 0, 0}, PauseCase{"Stored90", "90", 1, 30},
        PauseCase{"Stored1860", "1860", -1, 0}, PauseCase{"StoredMinus61", "-61", -1, -1},
        PauseCase{"StoredMinus5", "-5", 0, -1}, PauseCase{"StoredText", "abc", 0, 0},
        PauseCase{"Stored40000", "40000", -1, 40}, PauseCase{"Stored88Point5", "88.5", 1, 28},
        PauseCase{"StoredOver32Bits", "3000000000", -1, -1}),
    casenames::caseName);

// The selection is load()'s work: before it runs, neither list has a current entry, not even
// position 0.
TEST(SettingsWindowLoad, ListsStartWithNothingSelected)
{
    FakePlatform fake;
    FrmConfig window(fake.platform);
    EXPECT_EQ(window.Combo_Loop_Minute->currentIndex(), -1);
    EXPECT_EQ(window.Combo_Loop_Second->currentIndex(), -1);
}

struct DecisionCase {
    const char* name;
    // What lies at the stored path when the program starts; Empty means that the path itself is an
    // empty string.
    enum { Existing, Missing, Empty, Folder } video;
    FrmConfig::LoadOutcome outcome;
};

class StartDecision : public ::testing::TestWithParam<DecisionCase> { };

// Checks the same decision twice: first as the outcome of the window's own load, then as what the
// launcher does with it.
TEST_P(StartDecision, PlaysOnlyAnExistingFile)
{
    const DecisionCase c = GetParam();
    Program program;
    FakePlatform& fake = program.fake;
    QString path;
    switch (c.video) {
    case DecisionCase::Existing:
        path = fake.makeFile("clip.avi");
        break;
    case DecisionCase::Missing:
        path = fake.dir.filePath("gone.avi");
        break;
    case DecisionCase::Empty:
        break;
    case DecisionCase::Folder:
        path = fake.dir.filePath("folder");
        QDir().mkdir(path);
        break;
    }
    fake.writeIni("[config]\nfilename=" + path.toUtf8() + "\nlooptime=90\n");

    {
        // This window lives in a scope of its own, so it is gone before the launcher creates its
        // windows.
        FrmConfig window(fake.platform);
        EXPECT_EQ(loaded(window), c.outcome);
        EXPECT_EQ(window.Text_video1->text(), path);
        // ConfigPath is shared state outside the window; loading leaves the settings file's path
        // in it.
        EXPECT_EQ(ConfigPath, fake.iniPath());
    }

    // Made after the direct load and before the start, so it counts just the launcher's window.
    SettingsWindowEvents shown(QEvent::Show);
    program.start();
    QCoreApplication::processEvents();
    if (c.outcome == FrmConfig::LoadOutcome::StartPlayer) {
        EXPECT_EQ(shown.count, 0) << "the settings window must never be seen";
        EXPECT_EQ(program.settings(), nullptr);
        ASSERT_NE(program.player(), nullptr);
        EXPECT_TRUE(program.player()->isVisible());
    } else {
        // One Show event exactly: a window shown, hidden and shown again would count twice.
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(program.player(), nullptr);
        ASSERT_NE(program.settings(), nullptr);
        EXPECT_TRUE(program.settings()->isVisible());
    }
    EXPECT_EQ(program.ends(), 0);
}

INSTANTIATE_TEST_SUITE_P(Videos, StartDecision,
    ::testing::Values(DecisionCase{"existing", DecisionCase::Existing, FrmConfig::LoadOutcome::StartPlayer},
        DecisionCase{"missing", DecisionCase::Missing, FrmConfig::LoadOutcome::ShowWindow},
        DecisionCase{"empty", DecisionCase::Empty, FrmConfig::LoadOutcome::ShowWindow},
        DecisionCase{"folder", DecisionCase::Folder, FrmConfig::LoadOutcome::ShowWindow}),
    casenames::caseName);

// ---- A video that comes late ------------------------------------------------

// What happens at a moment of a start that found no video.
struct LateEvent {
    // Fake time on the watch timer, not real time. Events of a case are listed in rising order,
    // since the test walks through them once with a single index.
    int atMs;
    enum What { FolderOfPath, File, FolderAtPath, Key, Click, Typing, InputMethod, ListWheel } what;
};

struct LateVideoCase {
    const char* name;
    const char* stored; // in the program folder, unless absolute; "" for none
    std::vector<LateEvent> events;
    bool plays;
    bool watchingAtEnd; // still checking when the case ends
};

// Each case starts without a playable video, then plays its events against the watch that looks
// for the video again.
class LateVideo : public ::testing::TestWithParam<LateVideoCase> { };

// An operator's touch, as the window gets it; each one checks that it
// reached its control.
void touch(FrmConfig* window, LateEvent::What what)
{
    switch (what) {
    case LateEvent::Key:
        QTest::keyClick(window->Combo_Loop_Second, Qt::Key_Tab);
        break;
    case LateEvent::Click:
        // On the window's bare background: nothing happens but the click.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() - 3, window->height() - 3));
        break;
    case LateEvent::Typing:
        QTest::keyClicks(window->Text_video1, QStringLiteral("x"));
        EXPECT_TRUE(window->Text_video1->text().endsWith('x'));
        break;
    case LateEvent::InputMethod: {
        // Chinese typed through an input method: text with no key press.
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("视频"));
        QApplication::sendEvent(window->Text_video1, &composed);
        EXPECT_TRUE(window->Text_video1->text().endsWith(QStringLiteral("视频")));
        break;
    }
    case LateEvent::ListWheel: {
        QComboBox* list = window->Combo_Loop_Second;
        const int before = list->currentIndex();
        const QPointF at(list->width() / 2.0, list->height() / 2.0);
        // An angle delta of -120 is one notch of a common wheel, turned towards the user. It moves
        // the list on by one entry from the position the stored 90 s selected.
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &wheel);
        EXPECT_NE(list->currentIndex(), before) << "the wheel did not change the list";
        break;
    }
    default:
        // FAIL() returns from the function, which is why touch() returns void. It ends touch()
        // alone; the calling test goes on, marked as failed.
        FAIL() << "not a touch";
    }
}

// Fake time in steps of 0.1 s, each step's events before the timer moves;
// the drive's files are real.
TEST_P(LateVideo, PlaysWhenTheStoredVideoComesUnlessTheWindowWasTouched)
{
    const LateVideoCase& c = GetParam();
    Program program;
    FakePlatform& fake = program.fake;
    const QString stored = QString::fromUtf8(c.stored);
    // A relative name is placed in the fake program folder. An absolute one such as /dev/null and
    // the empty one are used unchanged.
    const QString path = stored.isEmpty() || QDir::isAbsolutePath(stored) ? stored : fake.dir.filePath(stored);
    fake.writeIni("[config]\nfilename=" + path.toUtf8() + "\nlooptime=90\n");
    FakeIntervalTimer& timer = fake.watchTimer;

    SettingsWindowEvents shown(QEvent::Show);
    program.start();
    // Kept to tell this very window from a later one. After a hand-over the pointer is only a
    // value to compare, since settings() is then null.
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());

    std::optional<qint64> madeAt; // the video file
    std::optional<qint64> playerAt;
    size_t next = 0;
    // Runs up to 8 s of fake time or until the player is there. The latest event is at 4000 ms, so
    // several checks follow it even in the cases where nothing may start.
    while (timer.now <= 8000 && !playerAt) {
        // The index next keeps its place between steps, so each event happens once, in the first
        // step whose time has reached it.
        for (; next < c.events.size() && c.events[next].atMs <= timer.now; ++next) {
            const QFileInfo info(path);
            switch (c.events[next].what) {
            case LateEvent::FolderOfPath:
                ASSERT_TRUE(QDir().mkpath(info.path()));
                break;
            case LateEvent::File:
                // Opening for writing creates an empty file, and the temporary QFile closes it at
                // once. Existence is all that the start asks about; the content plays no part.
                ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString();
                madeAt = timer.now;
                break;
            case LateEvent::FolderAtPath:
                ASSERT_TRUE(QDir().mkpath(path));
                break;
            default:
                // A touch makes sense only while the first window is still the current one; this
                // stops the case before the pointer is used otherwise.
                ASSERT_EQ(program.settings(), window);
                touch(window, c.events[next].what);
            }
        }
        timer.advance(100);
        // A check that finds the video only queues the hand-over. Without this turn of the event
        // loop the player would not appear in the step that found it.
        QCoreApplication::processEvents();
        if (program.player())
            playerAt = timer.now;
    }

    EXPECT_EQ(program.ends(), 0);
    EXPECT_EQ(shown.count, 1) << "a settings window was shown again";
    // The watch is started once when a path is stored and not at all for an empty one, for which
    // there is nothing to wait.
    EXPECT_EQ(timer.starts, c.stored[0] ? 1 : 0);
    if (timer.starts) {
        // Once a second or two: no busy polling.
        EXPECT_GE(timer.interval, 500);
        EXPECT_LE(timer.interval, 2000);
    }
    // Found or touched, the watch is over and the timer stopped. A folder or device at the path is
    // not a video, so there the timer must still run.
    EXPECT_EQ(timer.isActive(), c.watchingAtEnd);
    if (!c.plays) {
        // The message is evaluated only when the expectation fails, that is, when playerAt holds a
        // value; dereferencing it there is valid.
        EXPECT_FALSE(playerAt) << "the player took over at " << *playerAt << " ms";
        EXPECT_EQ(program.settings(), window);
        EXPECT_TRUE(window->isVisible());
        return;
    }
    ASSERT_TRUE(madeAt);
    ASSERT_TRUE(playerAt) << "no player " << timer.now - *madeAt << " ms after the video came";
    // With an interval of 1000 ms, a file made at 3000, just after that moment's check, is found
    // by the check at 4000: a delay of 1000, the largest accepted.
    EXPECT_LE(*playerAt - *madeAt, timer.interval) << "later than one check after the video came";
    EXPECT_EQ(program.settings(), nullptr);
    // As at an unattended start: full screen, the stored video and pause.
    Form1* player = program.player();
    EXPECT_TRUE(player->isVisible());
    EXPECT_TRUE(player->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(player->videoPath(), path);
    EXPECT_EQ(player->loopSeconds(), 90);
}

// A touch at 1000 ms comes two seconds before the file. Expecting neither a player nor a running
// watch shows that a touch ends the watch for good instead of delaying it.
INSTANTIATE_TEST_SUITE_P(Starts, LateVideo,
    ::testing::Values(LateVideoCase{"AppearsAfter3s", "clip.mp4", {{3000, LateEvent::File}}, true, false},
        // The mount point itself comes with the drive.
        LateVideoCase{"FolderFirstFileASecondLater", "drive/clip.mp4",
            {{3000, LateEvent::FolderOfPath}, {4000, LateEvent::File}}, true, false},
        LateVideoCase{"FolderAppearsAtThePath", "clip.mp4", {{3000, LateEvent::FolderAtPath}}, false, true},
        LateVideoCase{"DeviceAtThePath", "/dev/null", {}, false, true},
        LateVideoCase{"KeyPressFirst", "clip.mp4", {{1000, LateEvent::Key}, {3000, LateEvent::File}}, false, false},
        LateVideoCase{"ClickFirst", "clip.mp4", {{1000, LateEvent::Click}, {3000, LateEvent::File}}, false, false},
        LateVideoCase{
            "TypedCharacterFirst", "clip.mp4", {{1000, LateEvent::Typing}, {3000, LateEvent::File}}, false, false},
        LateVideoCase{"InputMethodTextFirst", "clip.mp4", {{1000, LateEvent::InputMethod}, {3000, LateEvent::File}},
            false, false},
        LateVideoCase{
            "ListChangedFirst", "clip.mp4", {{1000, LateEvent::ListWheel}, {3000, LateEvent::File}}, false, false},
        LateVideoCase{"EmptyStoredPath", "", {}, false, false}),
    casenames::caseName);

// The video came at a check, the hand-over is queued, and the operator's key
// arrives before it runs: the operator keeps the window.
TEST(LateVideo, ATouchBeforeTheHandOverRunsKeepsTheWindow)
{
    Program program;
    const QString path = program.fake.dir.filePath(QStringLiteral("clip.mp4"));
    program.fake.writeIni("[config]\nfilename=" + path.toUtf8() + "\n");
    program.start();
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    program.fake.makeFile(QStringLiteral("clip.mp4"));
    program.fake.watchTimer.advance(1000);
    // The stopped timer is the sign that the check found the file. The event loop has not turned
    // since, so the hand-over is still waiting in the queue.
    ASSERT_FALSE(program.fake.watchTimer.isActive()) << "the check did not see the video";
    QTest::keyClick(window->Combo_Loop_Second, Qt::Key_Tab);
    // Runs the queued hand-over, which has to notice the touch made after it was queued and leave
    // the window alone.
    QCoreApplication::processEvents();
    EXPECT_EQ(program.settings(), window);
    EXPECT_EQ(program.player(), nullptr);
}

// ---- A share that answers late, or never -------------------------------------

// The start's question about the stored video, answered late or never (a
// stalled share): nothing is shown until the answer, or the deadline that
// counts as no video; an answer after it changes nothing, and the late-drive
// watch goes on asking, so the player takes over once the share answers.
struct SlowStartCase {
    const char* name;
    // WhenTold holds the answer back until answerNow(); Never gives none even then.
    FakeExistenceTest::Answers answers;
    int answerAtMs; // -1: never
    bool playsAtOnce; // else the settings window first
};

class StartOnASlowShare : public ::testing::TestWithParam<SlowStartCase> { };

// Follows one start through its possible ends: an answer in time, an answer after the deadline and
// none at all. The deadline runs in real time, while the watch's checks come when the test
// advances the fake timer.
TEST_P(StartOnASlowShare, DecidesOnTheAnswerOrOnItsAbsenceAtTheDeadline)
{
    const SlowStartCase& c = GetParam();
    Program program;
    FakePlatform& fake = program.fake;
    // The file really exists, so only the timing of the answer can keep the player from starting.
    fake.writeIni("[config]\nfilename=" + fake.makeFile(QStringLiteral("clip.mp4")).toUtf8() + "\nlooptime=90\n");
    fake.existence.answers = c.answers;
    SettingsWindowEvents shown(QEvent::Show);
    QElapsedTimer clock;
    clock.start();
    program.start();
    // The settings window object already exists, since its load is what asked the question; it
    // just has not been shown.
    ASSERT_NE(program.settings(), nullptr);
    EXPECT_EQ(fake.existence.asked, 1);
    EXPECT_EQ(shown.count, 0) << "shown before any answer";
    EXPECT_EQ(program.player(), nullptr);
    if (c.answerAtMs >= 0) {
        // The event loop runs during this wait. At 300 ms the question is still open; at 1400 ms
        // the deadline has already passed and shown the settings window.
        QTest::qWait(c.answerAtMs);
        fake.existence.answerNow();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.player() || shown.count > 0; }, 3000)) << "undecided after 3 s";
    const qint64 decidedAfter = clock.elapsed();
    EXPECT_LE(decidedAfter, 2000);
    if (c.playsAtOnce) {
        EXPECT_EQ(program.settings(), nullptr);
        EXPECT_EQ(shown.count, 0) << "the settings window must never be seen";
        return;
    }
    // For the 1400 ms case the measured time includes the whole wait above, so it is at least
    // 1400. The case that is never answered measures the deadline itself, which has to lie between
    // 1000 and 2000 ms.
    EXPECT_GE(decidedAfter, 1000) << "counted as no answer before the deadline";
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Repeats the late answer now that the window is visible; the decision already made must
    // stand.
    fake.existence.answerNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(program.player(), nullptr) << "an answer after the deadline started the player";

    // The watch's check: a question of its own, answered or not.
    fake.watchTimer.advance(1000);
    // The first question was asked at the start, the second by the watch. Counting them shows that
    // the watch does not rely on the first one's late answer.
    EXPECT_EQ(fake.existence.asked, 2);
    fake.existence.answerNow();
    QCoreApplication::processEvents();
    if (c.answers == FakeExistenceTest::Answers::Never) {
        EXPECT_EQ(program.player(), nullptr);
        EXPECT_EQ(program.settings(), window);
        return;
    }
    // The start runs again, and asks again.
    EXPECT_EQ(fake.existence.asked, 3);
    fake.existence.answerNow();
    QCoreApplication::processEvents();
    EXPECT_EQ(program.settings(), nullptr);
    EXPECT_NE(program.player(), nullptr) << "the watch did not hand over once the share answered";
    EXPECT_EQ(shown.count, 1) << "a settings window was shown again";
    EXPECT_EQ(program.ends(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shares, StartOnASlowShare,
    ::testing::Values(SlowStartCase{"AnsweredLate", FakeExistenceTest::Answers::WhenTold, 300, true},
        SlowStartCase{"AnsweredAfterTheDeadline", FakeExistenceTest::Answers::WhenTold, 1400, false},
        SlowStartCase{"NeverAnswered", FakeExistenceTest::Answers::Never, -1, false}),
    casenames::caseName);

#ifdef LOOPPLAYER_HANGINGFS
// The program's own existence test on a FUSE share that stalls every call
// while a control file exists: the start shows the settings window within
// 2 s, and Apply tells of a missing video, while a timer of the event loop
// never misses its beat; once the share answers, the late-drive watch hands
// over to the player.
TEST(StalledShare, NeitherTheStartNorApplyHoldsTheEventLoop)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        GTEST_SKIP() << "no /dev/fuse on this machine";
    Program program;
    FakePlatform& fake = program.fake;
    // The file system stalls for as long as a file exists at this path, so making and removing it
    // switches the stall on and off.
    const QString stall = fake.dir.filePath(QStringLiteral("stall"));
    QTemporaryDir mount;
    Spawned fs(QStringLiteral(LOOPPLAYER_HANGINGFS),
        {fake.makeFile(QStringLiteral("clip.mp4")), "v.mp4", QStringLiteral("1000000000000"), mount.path(),
            QStringLiteral("stall-while=") + stall});
    const QString video = mount.filePath(QStringLiteral("v.mp4"));
    // Has to come before the stall is switched on: this asks the share directly from the test's
    // thread and would hang there with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(video); }, 5000))
        << "the file system did not come up (its errors above)";
    fake.writeIni("[config]\nfilename=" + video.toUtf8() + "\nlooptime=5\n");
    // Replaces the fake existence test by the real one, so the questions of this test really reach
    // the mounted share.
    ProbedExistenceTest probed;
    fake.platform.existence = &probed;
    fake.makeFile(QStringLiteral("stall"));

    // The longest the event loop went without a tick.
    QTimer beat;
    // A coarse timer may be shifted by some percent to save wake-ups; a precise one keeps the gaps
    // measured here down to the event loop's own delays.
    beat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceBeat;
    qint64 longestGap = 0;
    // restart() returns the time since the last beat and starts the next measurement. A call that
    // blocks the main thread delays the next beat, so its length ends up in longestGap.
    QObject::connect(&beat, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceBeat.restart()); });
    beat.start(20);
    sinceBeat.start();

    QElapsedTimer clock;
    clock.start();
    program.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.settings() && program.settings()->isVisible(); }, 3000))
        << "no settings window 3 s into the stall";
    EXPECT_LE(clock.elapsed(), 2000) << "the settings window showed late";
    // The watch asks its question while the share is stalled; the half second that follows gives a
    // blocked or hasty answer time to show.
    fake.watchTimer.advance(1000);
    QTest::qWait(500);
    EXPECT_EQ(program.player(), nullptr) << "the player came while the share stalled";
    QFile::remove(stall);
    // The fake timer is not advanced again, so the hand-over has to come from the question already
    // under way when the stall ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.player() != nullptr; }, 5000))
        << "the player did not take over once the share answered";
    // Ends the launcher and its windows, so the second half deals with one settings window only.
    program.launcher.reset();

    // Apply, in a settings window of its own on the share stalled again.
    fake.makeFile(QStringLiteral("stall"));
    {
        FrmConfig window(fake.platform);
        bool decided = false;
        window.load([&](FrmConfig::LoadOutcome) { decided = true; });
        // The share is stalled, so the load decides at its deadline. Only then is the window
        // shown, as in a real start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return decided; }, 3000));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        clock.restart();
        QTest::mouseClick(window.Cmd_config, Qt::LeftButton);
        // A second click while the first one's question is still open. It must not lead to a
        // second message.
        QTest::mouseClick(window.Cmd_config, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.messages.shown.isEmpty(); }, 3000)) << "Apply told nothing";
        EXPECT_LE(clock.elapsed(), 2000);
        // Long enough for a second message to turn up if the second click had caused one; the
        // comparison below accepts exactly one.
        QTest::qWait(1200);
        EXPECT_EQ(fake.messages.shown, QStringList{QStringLiteral("温馨提示：|视频文件不存在！请重新设置正确！")});
    }
    // Covers both halves, the start and Apply. The beat is due every 20 ms, so 300 leaves room for
    // a busy machine but not for a call that waits on the share.
    EXPECT_LE(longestGap, 300) << "the event loop stood still for " << longestGap << " ms";
    // Lets the calls still waiting on the share finish before its process is told to end.
    QFile::remove(stall);
    fs.terminate();
    EXPECT_TRUE(fs.waitForExit(5000));
}
#endif

struct MakeUpCase {
    const char* name;
    const char* stored; // looptime
    bool exists; // the video file
    int minutes; // selected positions, -1 for none
    int seconds;
};

class LauncherSettingsWindow : public ::testing::TestWithParam<MakeUpCase> { };

// The launcher's settings window gets its controls only to be seen, and
// they show what its load handler read before it decided.
TEST_P(LauncherSettingsWindow, IsMadeUpOnlyToBeSeenAndShowsWhatItsLoadRead)
{
    const MakeUpCase c = GetParam();
    Program program;
    FakePlatform& fake = program.fake;
    const QString path = c.exists ? fake.makeFile("clip.avi") : fake.dir.filePath("gone.avi");
    fake.writeIni("[config]\nfilename=" + path.toUtf8() + "\nlooptime=" + c.stored + "\n");

    // Controls reach a window as ChildAdded events, so a count of zero means that none were made.
    SettingsWindowEvents controls(QEvent::ChildAdded);
    program.start();
    QCoreApplication::processEvents();
    if (c.exists) {
        EXPECT_EQ(controls.count, 0) << "controls made for a window nobody sees";
        ASSERT_NE(program.player(), nullptr);
        // With a playable video there is no settings window left to look at, so the positions in
        // that case are not compared.
        return;
    }
    EXPECT_GT(controls.count, 0);
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->Text_video1->text(), path);
    // The pause was read while no controls existed. These positions show that load() kept it and
    // that the lists got it when they were made.
    EXPECT_EQ(window->Combo_Loop_Minute->currentIndex(), c.minutes);
    EXPECT_EQ(window->Combo_Loop_Second->currentIndex(), c.seconds);
    EXPECT_EQ(window->Combo_Loop_Minute->count(), 31);
    EXPECT_EQ(window->Combo_Loop_Second->count(), 61);
}

INSTANTIATE_TEST_SUITE_P(Starts, LauncherSettingsWindow,
    ::testing::Values(MakeUpCase{"Unattended", "90", true, 0, 0}, MakeUpCase{"Stored90", "90", false, 1, 30},
        MakeUpCase{"Stored1860", "1860", false, -1, 0}, MakeUpCase{"StoredMinus61", "-61", false, -1, -1},
        MakeUpCase{"StoredMinus5", "-5", false, 0, -1}),
    casenames::caseName);

struct FrameCase {
    const char* name;
    std::optional<QMargins> extents; // the frame the desktop says it draws
    // Decides where the window is placed: a window that exists natively is placed by its inside,
    // one not yet created by its outer edge.
    bool createsWindow; // asking made the native window
    int height; // the window's own height; 0: the style's title bar as a guess
    QPoint inside; // where the window's inside goes before it is shown
    bool wholeFrameConfig; // false: the frame's lower edge is cut (a tall title bar)
};

class CompactWindow : public ::testing::TestWithParam<FrameCase> { };

// 1280 x 720 pixels at 96 DPI, 15 twips a pixel. Outside, the window is
// Frame1's 1215 twips + 3875 high: 5090 twips, 339 pixels.
TEST_P(CompactWindow, Is5090TwipsHighOutsideAndCentresTheFrameOnTheScreen)
{
    const FrameCase& c = GetParam();
    FakePlatform fake;
    fake.frame.extents = c.extents;
    fake.frame.createsWindow = c.createsWindow;
    FrmConfig window(fake.platform);
    ASSERT_EQ(loaded(window), FrmConfig::LoadOutcome::ShowWindow);
    // One question per load: the answer is used for both the height and the position.
    EXPECT_EQ(fake.frame.asked, 1);
    EXPECT_EQ(window.FrameConfig->geometry(), QRect(2, 84, 567, 225));
    EXPECT_EQ(window.width(), 570);
    const int height
        = c.height ? c.height : 339 - window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    EXPECT_EQ(window.height(), height);
    EXPECT_LE(window.height(), 5090 / 15);
    if (c.wholeFrameConfig) {
        // The group box ends at 84 + 225 - 1 = 308. A height of 318 keeps it whole, while 305 cuts
        // its lower edge; that case is exempt here, but the buttons must fit in every case.
        EXPECT_GE(window.height(), window.FrameConfig->geometry().bottom());
    }
    for (const QWidget* button : {window.Cmd_shutdown, window.Cmd_config, window.Cmd_exit})
        EXPECT_LE(button->mapTo(&window, QPoint(0, button->height())).y(), window.height()) << "a button is cut";
    // The outer edge at (19200 - 8505) / 2 and (10800 - 3375) / 2 twips.
    // (Where the inside is: the offscreen platform's own frame is no
    // window manager's.)
    const QPoint inside = window.geometry().topLeft();
    EXPECT_EQ(inside, c.inside);
    // Taking the frame off again gives the same outer corner on every desktop: 5347.5 twips are
    // 356.5 pixels, rounded to 357, and 3712.5 are 247.5, rounded to 248. The extents are read
    // only where createsWindow is true, so the case without an answer never dereferences an empty
    // optional.
    EXPECT_EQ(inside - QPoint(c.createsWindow ? c.extents->left() : 0, c.createsWindow ? c.extents->top() : 0),
        QPoint(357, 248));
    window.show();
    // The frame has to be known before the window is visible, or the user would see it change
    // size.
    EXPECT_FALSE(fake.frame.askedWhileShown);
}

// Openbox: 339 - 20 - 1 = 318 high, inside at 357 + 1 and 248 + 20. Xfwm4: 339 - 29 - 5 = 305
// high, inside at 357 + 5 and 248 + 29. With no frame all 339 pixels are the window's own.
INSTANTIATE_TEST_SUITE_P(Desktops, CompactWindow,
    ::testing::Values(FrameCase{"NoWindowManager", QMargins(), false, 339, {357, 248}, true},
        // Frames as openbox and xfwm4 draw them around this window.
        FrameCase{"Openbox", QMargins(1, 20, 1, 1), true, 318, {358, 268}, true},
        FrameCase{"Xfwm4", QMargins(5, 29, 5, 5), true, 305, {362, 277}, false},
        // A window not created yet is placed by its outer edge.
        FrameCase{"FrameKnownBeforeTheWindowExists", QMargins(1, 20, 1, 1), false, 318, {357, 248}, true},
        FrameCase{"NoAnswer", std::nullopt, false, 0, {357, 248}, true}),
    casenames::caseName);

// A window manager that takes its time over the frame: the settings window
// waits for its word, unseen, while the event loop goes on, and shows laid
// out in that frame.
TEST(CompactWindow, AtTheStartShowsOnlyOnceTheDesktopHasToldItsFrame)
{
    Program program;
    program.fake.frame.answersLater = true;
    program.fake.frame.extents = QMargins(5, 29, 5, 5);
    program.fake.frame.createsWindow = true;
    program.fake.writeIni("[config]\nfilename=" + program.fake.dir.filePath("gone.avi").toUtf8() + "\n");
    program.start();
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(program.fake.frame.asked, 1);
    bool loopTurned = false;
    // A zero timer fires only if the event loop turns, so it proves that the start returned
    // instead of blocking until the desktop answered.
    QTimer::singleShot(0, [&] { loopTurned = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return loopTurned; }, 1000));
    EXPECT_FALSE(window->isVisible()) << "shown before its frame was known";

    program.fake.frame.answerNow();
    // No event processing comes between the answer and this check: the window is laid out and
    // shown within the answer itself.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->height(), 305);
    EXPECT_EQ(window->geometry().topLeft(), QPoint(362, 277));
    EXPECT_FALSE(program.fake.frame.askedWhileShown);
}

TEST(SettingsWindowFonts, ControlsGivenNoSizeUseTheWindowsSongFaceAt9Points)
{
    FakePlatform fake;
    FrmConfig window(fake.platform);
    window.load();
    window.show(); // style sheets resolve fonts when shown
    // The families in order of preference; the whole list is compared, so a changed order fails as
    // well.
    const std::string song = "SimSun, 宋体, Noto Serif CJK SC";
    EXPECT_EQ(window.font().families().join(", ").toStdString(), song);
    EXPECT_EQ(window.font().pointSizeF(), 9.0);
    for (const QWidget* control :
        std::initializer_list<const QWidget*>{window.Cmd_video1, window.Text_video1, window.Combo_Loop_Minute,
            window.Combo_Loop_Second, window.Combo_Loop_Minute->lineEdit(), window.Combo_Loop_Second->lineEdit()}) {
        // A list's text part may have no object name; its parent's name then tells in a failure
        // which list it belongs to.
        const std::string name = control->objectName().isEmpty()
            ? control->parentWidget()->objectName().toStdString() + "'s text part"
            : control->objectName().toStdString();
        EXPECT_EQ(control->font().families().join(", ").toStdString(), song) << name;
        EXPECT_EQ(control->font().pointSizeF(), 9.0) << name;
        EXPECT_FALSE(control->font().bold()) << name;
#ifndef Q_OS_WIN
        // What the desktop draws with: fonts-noto-cjk's Song face. (Qt's
        // offscreen platform has no fonts on Windows: there the screen test
        // looks at the text drawn.)
        EXPECT_EQ(QFontInfo(control->font()).family().toStdString(), "Noto Serif CJK SC") << name;
#endif
    }
}

TEST(SettingsWindowLayout, NoLabelCutsItsText)
{
    FakePlatform fake;
    FrmConfig window(fake.platform);
    window.load();
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    // Keeps the loop below from passing merely because no labels were found.
    ASSERT_GE(labels.size(), 8);
    for (const QLabel* label : labels) {
        if (label->text().isEmpty())
            continue; // the logo
        // The size hint is the width the text needs in the label's font. The second check catches
        // a label that is wide enough but runs out of its parent.
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->objectName().toStdString();
        EXPECT_LE(label->geometry().right(), label->parentWidget()->width()) << label->objectName().toStdString();
    }
}

TEST(SettingsWindowLayout, FocusStartsInTheSecondsListAndFollowsTheKeyboardOrder)
{
    FakePlatform fake;
    FrmConfig window(fake.platform);
    window.load();
    window.show();
    // Keyboard focus needs an active window, and a platform without a window manager does not
    // activate one by itself.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The expected order starts at the seconds list and not at the topmost control; each Tab moves
    // one step along it.
    const QList<QWidget*> order{window.Combo_Loop_Second, window.Combo_Loop_Minute, window.Text_video1,
        window.Cmd_config, window.Cmd_shutdown, window.Cmd_video1, window.Cmd_exit};
    for (QWidget* expected : order) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // Focus inside a list may lie in its text part, so a descendant of the expected control
        // counts too.
        EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
            << "expected " << expected->objectName().toStdString() << ", focus in "
            << focus->objectName().toStdString();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

TEST(SettingsWindowKeys, EscapeFromAnyControlEndsTheProgram)
{
    // Without a settings file the start ends in the settings window, which is the program's only
    // window.
    Program program;
    program.start();
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    // Sent to the innermost widget, the text part of a list: Escape has to work although that
    // widget gets the key first.
    QTest::keyClick(window->Combo_Loop_Minute->lineEdit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(program.ends(), 1);
    EXPECT_EQ(program.settings(), nullptr);
}

struct LoopTimeCase {
    const char* name;
    const char* stored;
    qint16 loopSeconds;
};

class PlayerLoad : public ::testing::TestWithParam<LoopTimeCase> { };

TEST_P(PlayerLoad, ReadsThePauseRoundedHalvesToEven)
{
    FakePlatform fake;
    // Section and key are in capitals here and in small letters elsewhere in these tests; the
    // lookup must find both.
    fake.writeIni(QByteArray("[CONFIG]\nLOOPTIME=") + GetParam().stored + "\n");
    Form1 player(fake.platform);
    player.load();
    EXPECT_EQ(player.loopSeconds(), GetParam().loopSeconds);
}

// The player keeps the pause in 16 bits: 40000 is above 32767 and becomes 0, while the settings
// window still splits the same value. 7.5 and 6.5 lie halfway and go to the even neighbours 8 and
// 6. A blank between digits is skipped, so "9 0" reads as 90.
INSTANTIATE_TEST_SUITE_P(Pauses, PlayerLoad,
    ::testing::Values(LoopTimeCase{"Whole", "90", 90}, LoopTimeCase{"Over16Bits", "40000", 0},
        LoopTimeCase{"HalfUpToEven", "7.5", 8}, LoopTimeCase{"HalfDownToEven", "6.5", 6}, LoopTimeCase{"Empty", "", 0},
        LoopTimeCase{"Negative", "-5", -5}, LoopTimeCase{"BlankBetweenDigits", "9 0", 90}),
    casenames::caseName);

TEST(PlayerLoad, CoversTheScreenAndHandsThePathToTheControl)
{
    FakePlatform fake;
    fake.writeIni("[config]\nfilename=/videos/hall.mp4\nlooptime=5\n");
    Form1 player(fake.platform);
    // The timer is enabled on a new player and switched off by load(), so both states are checked.
    ASSERT_TRUE(player.timerLoop().isEnabled());
    player.load();

    EXPECT_EQ(player.videoPath(), "/videos/hall.mp4");
    EXPECT_FALSE(player.timerLoop().isEnabled());
    // The comparison covers the order of the calls as well as their values, with the path handed
    // over first. Sizes are in twips: 1280 * 15 = 19200 and 720 * 15 = 10800.
    EXPECT_EQ(fake.lastMedia->calls,
        (QStringList{"URL=/videos/hall.mp4", "Width=19200", "Height=10800", "stretchToFit=1", "enableContextMenu=0",
            "fullScreen=1", "uiMode=None", "Top=0", "Left=0", "member:EnableFullScreenControls"}));
    EXPECT_EQ(player.geometry(), QRect(0, 0, 1280, 720));
    EXPECT_TRUE(player.windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(player.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(player.windowTitle(), "Form1");
    EXPECT_EQ(player.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(player.cursor().shape(), Qt::BlankCursor);
}

TEST(PlayerLoad, NoSettingsFileGivesAnEmptyPathAndNoPause)
{
    FakePlatform fake;
    Form1 player(fake.platform);
    player.load();
    EXPECT_EQ(player.loopSeconds(), 0);
    EXPECT_EQ(player.videoPath(), "");
    // value(0) gives an empty string if no call was made, so that failure is reported instead of
    // crashing. The empty path is still handed to the control.
    EXPECT_EQ(fake.lastMedia->calls.value(0), "URL=");
}

TEST(PlayerKeys, EscapeUnloadsFromTheWindowAndItsChildren)
{
    FakePlatform fake;
    Form1 player(fake.platform);
    player.load();
    // Stands for a window the media control may create inside its own; its parent deletes it.
    auto* child = new QWidget(fake.lastMedia->widget());
    for (QWidget* target : {static_cast<QWidget*>(&player), fake.lastMedia->widget(), child}) {
        // A new spy for each target starts at zero, so every Escape must bring exactly one signal
        // of its own.
        QSignalSpy unloaded(&player, &Form1::unloaded);
        QTest::keyClick(target, Qt::Key_A);
        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(unloaded.count(), 0);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(unloaded.count(), 1) << target->metaObject()->className();
    }
}

TEST(PlayerKeys, EscapeOnTheLastWindowEndsTheProgram)
{
    Program program;
    // The file exists, so the start goes straight to the player and leaves it as the only window.
    program.fake.writeIni("[config]\nfilename=" + program.fake.makeFile("clip.mp4").toUtf8() + "\n");
    program.start();
    ASSERT_NE(program.player(), nullptr);
    EXPECT_EQ(program.ends(), 0);
    QTest::keyClick(program.player(), Qt::Key_Escape);
    // Lets the unloading that Escape set off run to its end before the windows and the count of
    // ends are looked at.
    QCoreApplication::processEvents();
    EXPECT_EQ(program.player(), nullptr);
    EXPECT_EQ(program.ends(), 1);
}

} // namespace
