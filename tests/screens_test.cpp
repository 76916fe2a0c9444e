// Which screen the video plays on, the black covers over the others, how
// the player follows screens that come, go or change size, and when it
// takes the focus back.

#include "casenames.h"
#include "desktop.h"
#include "fakes.h"
#include "focusreclaim.h"
#include "form1.h"
#include "logcapture.h"
#include "screens.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to sit in the
// namespace of the Qt types. The macro opens that namespace when Qt is built with one and expands
// to nothing otherwise.
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}
// Gives position, then size: kRight prints as "1280,0 1024x768".
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}
QT_END_NAMESPACE

namespace {

using casenames::PrintTo;

// Three screens side by side without a gap: the first is 1280 wide, so the second starts at x
// 1280, and 1280 + 1024 puts the third at 2304. Only kLeft carries the primary flag, and the
// fallback rows depend on that.
const ScreenInfo kLeft{"DUMMY0", QRect(0, 0, 1280, 720), true};
const ScreenInfo kRight{"HDMI-1", QRect(1280, 0, 1024, 768), false};
const ScreenInfo kThird{"DP-2", QRect(2304, 0, 800, 600), false};

// index is the expected position in screens, not in any fixed order of screens, and is -1 when
// there is no screen to choose.
struct ChoiceCase {
    const char* name;
    QList<ScreenInfo> screens;
    QString wanted;
    qsizetype index;
};

class VideoScreenChoice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(VideoScreenChoice, NamedElsePrimaryElseFirst)
{
    EXPECT_EQ(videoScreenIndex(GetParam().screens, GetParam().wanted), GetParam().index);
}

// Two fallback rows list the primary second, so "the primary" (1) and "the first" (0) give
// different answers. With {kLeft, kRight} a wrong fallback to the first entry would go unnoticed.
// In case_matters, "hdmi-1" does not match HDMI-1, so the primary at 0 is chosen.
INSTANTIATE_TEST_SUITE_P(Cases, VideoScreenChoice,
    ::testing::Values(ChoiceCase{"named", {kLeft, kRight}, "HDMI-1", 1},
        ChoiceCase{"named_primary", {kLeft, kRight}, "DUMMY0", 0},
        ChoiceCase{"unknown_gives_primary", {kRight, kLeft}, "VGA-9", 1},
        ChoiceCase{"absent_gives_primary", {kRight, kLeft}, "", 1},
        ChoiceCase{"case_matters", {kLeft, kRight}, "hdmi-1", 0},
        ChoiceCase{"no_primary_gives_first", {kRight, kThird}, "", 0}, ChoiceCase{"none", {}, "HDMI-1", -1}),
    casenames::caseName);

// video and covered are positions in screens, while otherCopies holds screen names. The covered
// list is compared as a whole, so its order counts as well: ascending, as in {0, 2}.
struct CoverCase {
    const char* name;
    QList<ScreenInfo> screens;
    qsizetype video;
    QStringList otherCopies;
    QList<qsizetype> covered;
};

class ScreensToCover : public ::testing::TestWithParam<CoverCase> { };

TEST_P(ScreensToCover, EveryOtherScreenButAnotherCopysAndClones)
{
    const CoverCase& c = GetParam();
    EXPECT_EQ(screensToCover(c.screens, c.video, c.otherCopies), c.covered);
}

// Has the same rectangle as kLeft, so both show the same part of the desktop. A cover on it would
// lie over the video itself, which is why the clone row expects only index 2 to be covered.
const ScreenInfo kClone{"HDMI-2", QRect(0, 0, 1280, 720), false};

INSTANTIATE_TEST_SUITE_P(Cases, ScreensToCover,
    ::testing::Values(CoverCase{"alone", {kLeft}, 0, {}, {}}, CoverCase{"two", {kLeft, kRight}, 0, {}, {1}},
        CoverCase{"video_on_second", {kLeft, kRight, kThird}, 1, {}, {0, 2}},
        CoverCase{"another_copy_plays_there", {kLeft, kRight, kThird}, 0, {"HDMI-1"}, {2}},
        CoverCase{"another_copy_on_a_gone_screen", {kLeft, kRight}, 0, {"VGA-9"}, {1}},
        CoverCase{"clone_of_the_video_screen", {kLeft, kClone, kRight}, 0, {}, {2}},
        CoverCase{"no_video_screen", {}, -1, {}, {}}),
    casenames::caseName);

// Where a window manager puts a cover, and what the player does about it:
// put back where asked a few times; then left where it is if that is out
// of the video's way or behind the player, withdrawn if it lies over the
// video's screen in front of the player.
struct PlacementStep {
    QRect liesAt;
    bool inFront;
    CoverPlacement::Action action;
};

struct CoverPlacementCase {
    const char* name;
    std::vector<PlacementStep> steps;
};

class CoverPlacementTable : public ::testing::TestWithParam<CoverPlacementCase> { };

TEST_P(CoverPlacementTable, PutBackThenOutOfTheVideosWay)
{
    CoverPlacement placement;
    placement.ask(kRight.geometry, kLeft.geometry);
    const std::vector<PlacementStep>& steps = GetParam().steps;
    for (std::size_t step = 0; step < steps.size(); ++step)
        EXPECT_EQ(placement.liesAt(steps[step].liesAt, steps[step].inFront), steps[step].action) << "step " << step;
}

using Cover = CoverPlacement::Action;
const QRect kOverVideo(0, 0, 1280, 720); // where xfwm4 put it
const QRect kShifted(1280, 30, 1024, 738); // below a panel, say
const QRect kClamped(1251, 0, 1024, 768); // by xfwm4, into the desktop it knows of

INSTANTIATE_TEST_SUITE_P(Cases, CoverPlacementTable,
    ::testing::Values(CoverPlacementCase{"where_asked",
                          {{kRight.geometry, true, Cover::Stay}, {kRight.geometry, false, Cover::Stay}}},
        CoverPlacementCase{"put_back_once", {{kOverVideo, true, Cover::PutBack}, {kRight.geometry, true, Cover::Stay}}},
        CoverPlacementCase{"kept_over_the_video_in_front_is_withdrawn",
            {{kOverVideo, true, Cover::PutBack}, {kOverVideo, true, Cover::PutBack}, {kOverVideo, true, Cover::PutBack},
                {kOverVideo, true, Cover::Withdraw}}},
        CoverPlacementCase{"kept_over_the_video_behind_the_player_stays",
            {{kClamped, false, Cover::PutBack}, {kClamped, false, Cover::PutBack}, {kClamped, false, Cover::PutBack},
                {kClamped, false, Cover::Stay}, {kClamped, true, Cover::Withdraw}}},
        CoverPlacementCase{"kept_elsewhere_is_left",
            {{kShifted, true, Cover::PutBack}, {kShifted, true, Cover::PutBack}, {kShifted, true, Cover::PutBack},
                {kShifted, true, Cover::Stay}, {kShifted, true, Cover::Stay}}}),
    casenames::caseName);

// Asked again (the screen changed), the put-backs start over.
TEST(CoverPlacement, AskedAgainItsPutBacksStartOver)
{
    CoverPlacement placement;
    placement.ask(kRight.geometry, kLeft.geometry);
    for (int i = 0; i < CoverPlacement::kPutBacks; ++i)
        EXPECT_EQ(placement.liesAt(kOverVideo, true), Cover::PutBack);
    const QRect bigger(1280, 0, 1920, 1080);
    placement.ask(bigger, kLeft.geometry);
    EXPECT_EQ(placement.liesAt(kOverVideo, true), Cover::PutBack);
    EXPECT_EQ(placement.liesAt(bigger, true), Cover::Stay);
}

// Who has the focus, in short: a foreign window (by id) over the video's
// screen, on another screen, or a desktop prompt over the video; nobody;
// this process; another copy.
FocusHolder over(quint64 id)
{
    // After the kind of holder and the window id come two flags: whether the window is over the
    // video's screen, and whether it is a desktop prompt. The three helpers differ in these flags
    // alone.
    return {ActiveWindow::Foreign, id, true, false};
}
FocusHolder elsewhere(quint64 id)
{
    return {ActiveWindow::Foreign, id, false, false};
}
FocusHolder prompt(quint64 id)
{
    return {ActiveWindow::Foreign, id, true, true};
}
const FocusHolder kNobody{ActiveWindow::Nobody, 0, false, false};
const FocusHolder kOurs{ActiveWindow::Ours, 1, true, false};
const FocusHolder kOtherCopy{ActiveWindow::SameProgram, 2, false, false};

// What the policy says at a step: ask (a first request, or one made again
// for want of an answer), give way, and when to look again.
struct Says {
    // The defaults describe a step at which nothing is to be done. An empty againAtMs means that
    // no later look is wanted, which differs from a look at time 0.
    bool reclaim = false;
    bool repeated = false;
    bool gaveWay = false;
    std::optional<qint64> againAtMs = std::nullopt;
};
constexpr Says kNothing{};
// A request sets the next look to the moment its answer is due. The rows write later times out as
// numbers, such as waitTill(1000) after ask(0), so they hold for an answer time of 1000 ms and
// must change along with kAnswerMs.
constexpr Says ask(qint64 atMs)
{
    return {true, false, false, atMs + FocusReclaim::kAnswerMs};
}
constexpr Says askAgain(qint64 atMs)
{
    return {true, true, false, atMs + FocusReclaim::kAnswerMs};
}
// No new request, but an earlier one or a pause still runs until atMs, so the caller has to look
// again then.
constexpr Says waitTill(qint64 atMs)
{
    return {false, false, false, atMs};
}
// gaveWay is set only at the step where the policy stops trying. Steps later in the same pause
// expect waitTill with the same time, so giving way is reported once.
constexpr Says giveWayTill(qint64 atMs)
{
    return {false, false, true, atMs};
}

struct ReclaimStep {
    FocusHolder holder;
    qint64 atMs;
    Says says;
    bool holderGoneFirst = false; // the window that had the focus closed just before
};

struct ReclaimCase {
    const char* name;
    std::vector<ReclaimStep> steps;
};

class FocusReclaimTable : public ::testing::TestWithParam<ReclaimCase> { };

TEST_P(FocusReclaimTable, TakesItBackWhereTheVideoIsButNotForever)
{
    FocusReclaim policy;
    const std::vector<ReclaimStep>& steps = GetParam().steps;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        if (steps[step].holderGoneFirst)
            policy.holderGone();
        const FocusReclaim::Decision decision = policy.focusIs(steps[step].holder, steps[step].atMs);
        const Says& says = steps[step].says;
        EXPECT_EQ(decision.reclaim, says.reclaim) << "step " << step;
        EXPECT_EQ(decision.repeated, says.repeated) << "step " << step;
        EXPECT_EQ(decision.gaveWay, says.gaveWay) << "step " << step;
        EXPECT_EQ(decision.againAtMs, says.againAtMs) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusReclaimTable,
    ::testing::Values(ReclaimCase{"ours_and_other_copies_are_left", {{kOurs, 0, kNothing}, {kOtherCopy, 10, kNothing}}},
        ReclaimCase{"foreign_over_the_video_and_nobody", {{over(7), 0, ask(0)}, {kNobody, 300, ask(300)}}},
        // However often the focus is told to be there.
        ReclaimCase{"a_window_on_another_screen_keeps_it",
            {{elsewhere(7), 0, kNothing}, {elsewhere(7), 1, kNothing}, {kOurs, 2, kNothing},
                {elsewhere(8), 3, kNothing}}},
        ReclaimCase{"the_desktops_prompts_keep_it", {{prompt(7), 0, kNothing}, {prompt(7), 5000, kNothing}}},
        // marco tells of one activation five times.
        ReclaimCase{"one_change_told_many_times_counts_once",
            {{over(7), 0, ask(0)}, {over(7), 1, waitTill(1000)}, {over(7), 2, waitTill(1000)},
                {over(7), 3, waitTill(1000)}, {over(7), 4, waitTill(1000)}, {kOurs, 5, kNothing},
                {over(7), 300, ask(300)}, {kNobody, 400, askAgain(400)}, {kNobody, 401, waitTill(1400)}}},
        // openbox and xfwm4 tell one activation as nobody and the window
        // (or the other way round) within a moment: five of them are five
        // tries, not ten, and the giving way is told of the window.
        ReclaimCase{"one_activation_told_as_several_changes_is_one_try",
            {{kNobody, 0, ask(0)}, {over(7), 1, askAgain(1)}, {kOurs, 2, kNothing}, {over(7), 300, ask(300)},
                {kNobody, 301, askAgain(301)}, {kOurs, 302, kNothing}, {kNobody, 600, ask(600)},
                {over(7), 601, askAgain(601)}, {kOurs, 602, kNothing}, {kNobody, 900, ask(900)},
                {over(7), 901, askAgain(901)}, {kOurs, 902, kNothing}, {kNobody, 1200, ask(1200)},
                {over(7), 1201, askAgain(1201)}, {kOurs, 1202, kNothing}, {kNobody, 1500, giveWayTill(10000)},
                {over(7), 1501, giveWayTill(10000)}, {over(7), 1502, waitTill(10000)},
                {kNobody, 1900, waitTill(10000)}}},
        // The window manager did not answer (nor change anything): asked
        // again a second later, and so on, five times in ten seconds.
        ReclaimCase{"unanswered_requests_are_made_again",
            {{kNobody, 0, ask(0)}, {kNobody, 999, waitTill(1000)}, {kNobody, 1000, askAgain(1000)},
                {kNobody, 2000, askAgain(2000)}, {kNobody, 3000, askAgain(3000)}, {kNobody, 4000, askAgain(4000)},
                {kNobody, 5000, giveWayTill(10000)}, {kNobody, 10000, askAgain(10000)}}},
        // A window that keeps taking the focus wins after five tries in
        // ten seconds, until the oldest try is ten seconds old: then the
        // player looks again, though nothing has changed.
        ReclaimCase{"gives_way_then_tries_again_when_the_tries_are_back",
            {{over(7), 0, ask(0)}, {kOurs, 1, kNothing}, {over(8), 300, ask(300)}, {kOurs, 301, kNothing},
                {kNobody, 600, ask(600)}, {kOurs, 601, kNothing}, {over(7), 900, ask(900)}, {kOurs, 901, kNothing},
                {over(8), 1200, ask(1200)}, {kOurs, 1201, kNothing}, {over(7), 1500, giveWayTill(10000)},
                {over(7), 9999, waitTill(10000)}, {over(7), 10000, askAgain(10000)}, {over(7), 10001, waitTill(11000)},
                {kOurs, 10002, kNothing}, {over(8), 10300, ask(10300)}}},
        // A window that fights without pause still runs out of tries, one
        // per moment.
        ReclaimCase{"a_fight_without_pause_runs_out_of_tries",
            {{over(7), 0, ask(0)}, {kOurs, 1, kNothing}, {over(7), 100, askAgain(100)}, {kOurs, 101, kNothing},
                {over(7), 250, ask(250)}, {kOurs, 251, kNothing}, {over(7), 500, ask(500)}, {kOurs, 501, kNothing},
                {over(7), 750, ask(750)}, {kOurs, 751, kNothing}, {over(7), 1000, ask(1000)}, {kOurs, 1001, kNothing},
                {over(7), 1250, giveWayTill(10000)}}},
        // The window it gave way to closes: the focus is taken back at
        // once, and the tries are back.
        ReclaimCase{"the_window_it_gave_way_to_closes",
            {{over(7), 0, ask(0)}, {kOurs, 1, kNothing}, {over(7), 300, ask(300)}, {kOurs, 301, kNothing},
                {over(7), 600, ask(600)}, {kOurs, 601, kNothing}, {over(7), 900, ask(900)}, {kOurs, 901, kNothing},
                {over(7), 1200, ask(1200)}, {kOurs, 1201, kNothing}, {over(7), 1500, giveWayTill(10000)},
                {kNobody, 2000, ask(2000), true}, {kOurs, 2001, kNothing}, {over(8), 2300, ask(2300)},
                {kOurs, 2301, kNothing}, {over(8), 2600, ask(2600)}}},
        // Giving way to a window it should not take the focus from ends
        // the wait.
        ReclaimCase{"no_wait_once_the_focus_is_where_it_may_stay",
            {{over(7), 0, ask(0)}, {over(8), 300, ask(300)}, {over(7), 600, ask(600)}, {over(8), 900, ask(900)},
                {over(7), 1200, ask(1200)}, {over(8), 1500, giveWayTill(10000)}, {elsewhere(9), 1600, kNothing},
                {elsewhere(9), 10000, kNothing}}},
        // Refusals do not count as tries.
        ReclaimCase{"refusals_do_not_use_up_tries",
            {{kOurs, 0, kNothing}, {elsewhere(3), 1, kNothing}, {prompt(4), 2, kNothing}, {kOtherCopy, 3, kNothing},
                {elsewhere(5), 4, kNothing}, {over(6), 5, ask(5)}, {over(7), 300, ask(300)}, {over(6), 600, ask(600)},
                {over(7), 900, ask(900)}, {over(6), 1200, ask(1200)}}}),
    casenames::caseName);

struct PromptCase {
    const char* name;
    const char* instanceName;
    const char* className;
    bool prompt;
};

class DesktopPrompts : public ::testing::TestWithParam<PromptCase> { };

TEST_P(DesktopPrompts, AreKnownByTheirClass)
{
    const PromptCase& c = GetParam();
    EXPECT_EQ(isDesktopPrompt(QString::fromLatin1(c.instanceName), QString::fromLatin1(c.className)), c.prompt);
}

// The agents' rows hold class names both with and without a leading capital, and both forms must
// be recognised. The last four rows guard the other side: ordinary programs, and a window without
// any class, do not count as prompts.
INSTANTIATE_TEST_SUITE_P(Windows, DesktopPrompts,
    ::testing::Values(
        PromptCase{"polkit_gnome", "polkit-gnome-authentication-agent-1", "Polkit-gnome-authentication-agent-1", true},
        PromptCase{"polkit_kde", "polkit-kde-authentication-agent-1", "polkit-kde-authentication-agent-1", true},
        PromptCase{"polkit_mate", "polkit-mate-authentication-agent-1", "Polkit-mate-authentication-agent-1", true},
        PromptCase{"lxpolkit", "lxpolkit", "Lxpolkit", true},
        PromptCase{"lxqt_policykit", "lxqt-policykit-agent", "lxqt-policykit-agent", true},
        PromptCase{"network_manager_applet", "nm-applet", "Nm-applet", true},
        PromptCase{"vpn_log_in", "nm-openconnect-auth-dialog", "Nm-openconnect-auth-dialog", true},
        PromptCase{"gnome_keyring", "gcr-prompter", "Gcr-prompter", true},
        PromptCase{"ssh_askpass", "ssh-askpass", "Ssh-askpass", true},
        PromptCase{"pinentry", "pinentry-gtk-2", "Pinentry-gtk-2", true},
        PromptCase{"kwallet", "kwalletd5", "kwalletd5", true},
        PromptCase{"xfce_locker", "xfce4-screensaver-dialog", "Xfce4-screensaver-dialog", true},
        PromptCase{"kde_locker", "kscreenlocker_greet", "kscreenlocker_greet", true},
        PromptCase{"browser", "chromium", "Chromium", false}, PromptCase{"terminal", "xterm", "XTerm", false},
        PromptCase{"form", "firefox-esr", "firefox-esr", false}, PromptCase{"no_class", "", "", false}),
    casenames::caseName);

class FakeScreens final : public Screens {
public:
    QList<ScreenInfo> screens() const override { return list; }
    // The list is replaced before the signal goes out, because a receiver that calls screens() in
    // its slot has to see the new state. Writing to list directly, as Player does before the
    // window exists, tells nobody.
    void set(const QList<ScreenInfo>& screens)
    {
        list = screens;
        emit changed();
    }
    QList<ScreenInfo> list;
};

class FakePlayerDesktop final : public PlayerDesktop {
public:
    void shown() override { ++shownCount; }
    void playOn(const QString& screenName) override { playedOn << screenName; }
    QStringList screensOfOtherCopies() const override { return others; }
    bool coversLieBelow() const override { return below; }
    void setOthers(const QStringList& screens)
    {
        others = screens;
        emit otherCopiesChanged();
    }
    int shownCount = 0;
    QStringList playedOn;
    QStringList others;
    bool below = false;
};

// A player with the fakes, on the screens given and with the setting
// `screen` given (none for nullptr).
struct Player {
    Player(const QList<ScreenInfo>& screens, const char* screenSetting)
    {
        // The fakes have to be filled in before Form1 is built, since the window is handed this
        // platform. Screens set here count as present from the start, not as a change.
        fake.screens.list = screens;
        fake.platform.platform.screens = &fake.screens;
        fake.platform.platform.createPlayerDesktop = [this](QWidget*) -> std::unique_ptr<PlayerDesktop> {
            auto d = std::make_unique<FakePlayerDesktop>();
            // Ownership goes to the caller with the returned unique_ptr. This plain pointer is
            // only for looking at the fake and stays null until the factory has been called.
            desktop = d.get();
            return d;
        };
        QByteArray ini = "[config]\nfilename=/videos/hall.mp4\n";
        // With nullptr the file has no screen line at all, so the default is tested with an absent
        // key and not with an empty value.
        if (screenSetting)
            ini += QByteArray("screen=") + screenSetting + "\n";
        fake.platform.writeIni(ini);
        window = std::make_unique<Form1>(fake.platform.platform);
        window->load();
    }

    void show()
    {
        window->show();
        // Delivers the events that showing the window has queued, so that the checks that follow
        // see the state after them.
        QCoreApplication::processEvents();
    }
    QStringList covers() const { return window->coveredScreens(); }
    QStringList mediaSizes() const
    {
        // Keeps the order of the calls, so the comparisons also require Width before Height. What
        // comes back is everything since the list was last cleared.
        return fake.platform.lastMedia->calls.filter(QRegularExpression(QStringLiteral("^(Width|Height)=")));
    }

    struct {
        FakePlatform platform;
        FakeScreens screens;
    } fake;
    FakePlayerDesktop* desktop = nullptr;
    // Declared after the fakes and therefore destroyed before them: the window holds pointers into
    // fake, which must still be there while it is torn down.
    std::unique_ptr<Form1> window;
};

struct PlacementCase {
    const char* name;
    QList<ScreenInfo> screens;
    const char* setting;
    QString videoScreen;
    QRect geometry; // as the window asks for it, before it is shown
    QStringList covers;
    QStringList mediaSizes; // twips, at 15 per pixel
    QStringList warnings; // once shown
};

class PlayerPlacement : public ::testing::TestWithParam<PlacementCase> { };

TEST_P(PlayerPlacement, PlaysOnItsScreenAndBlacksOutTheOthers)
{
    const PlacementCase& c = GetParam();
    // Stands before the player, so that warnings given while it is built and loaded are collected
    // as well.
    LogCapture log;
    Player player(c.screens, c.setting);
    EXPECT_EQ(player.window->geometry(), c.geometry);
    EXPECT_TRUE(player.window->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(player.mediaSizes(), c.mediaSizes);
    EXPECT_EQ(player.covers(), QStringList()) << "covers before the player is shown";

    player.show();
    EXPECT_EQ(player.window->videoScreen(), c.videoScreen);
    // value(0) yields an empty string when playOn was never called, which makes the check fail
    // instead of reading past the end of the list.
    EXPECT_EQ(player.desktop->playedOn.value(0), c.videoScreen);
    EXPECT_EQ(player.desktop->shownCount, 1);
    EXPECT_EQ(player.covers(), c.covers);
    EXPECT_EQ(log.warnings(), c.warnings) << log.all();
}

// Media sizes are pixels times 15: 1280 x 720 gives 19200 and 10800, 1024 x 768 gives 15360 and
// 11520. Covers are expected in alphabetical order, not in screen order, hence DP-2 before DUMMY0
// in named_second. The warning, by contrast, lists the screens in the order in which they were
// given.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerPlacement,
    ::testing::Values(PlacementCase{"one_screen", {kLeft}, nullptr, "DUMMY0", kLeft.geometry, {},
                          {"Width=19200", "Height=10800"}, {}},
        PlacementCase{"primary_by_default", {kLeft, kRight}, nullptr, "DUMMY0", kLeft.geometry, {"HDMI-1"},
            {"Width=19200", "Height=10800"}, {}},
        PlacementCase{"named_second", {kLeft, kRight, kThird}, "HDMI-1", "HDMI-1", kRight.geometry, {"DP-2", "DUMMY0"},
            {"Width=15360", "Height=11520"}, {}},
        PlacementCase{"unknown_name_gives_primary", {kRight, kLeft}, "VGA-9", "DUMMY0", kLeft.geometry, {"HDMI-1"},
            {"Width=19200", "Height=10800"},
            {"loopplayer.player: screen \"VGA-9\" is not there (the screens are HDMI-1, DUMMY0): the video plays on "
             "DUMMY0"}}),
    casenames::caseName);

// Where the windows end up on a real screen is for the screen tests (the
// offscreen platform puts every full-screen window on its one screen);
// here, what the window asks of the media control and which screens it
// covers.
TEST(PlayerScreens, ThePictureFollowsModeChangesAtOnce)
{
    Player player({kLeft}, nullptr);
    player.show();
    for (const QRect& mode : {QRect(0, 0, 1024, 768), QRect(0, 0, 1920, 1080)}) {
        // Drops the sizes set so far, so only those caused by this mode change are compared. No
        // events are processed between the change and the check: the new size must be set within
        // the signal itself. For 1920 x 1080 that is 28800 and 16200.
        player.fake.platform.lastMedia->calls.clear();
        player.fake.screens.set({{"DUMMY0", mode, true}});
        EXPECT_EQ(player.mediaSizes(),
            (QStringList{QStringLiteral("Width=%1").arg(mode.width() * 15),
                QStringLiteral("Height=%1").arg(mode.height() * 15)}));
        EXPECT_TRUE(player.window->isFullScreen());
    }
}

// Where the desktop keeps covers below other programs' windows (X11) a
// cover is a plain window of its screen's size, neither on top nor full
// screen (either would lie over those windows); elsewhere it is both.
TEST(PlayerScreens, CoversFollowScreensThatComeAndGo)
{
    for (const bool below : {true, false}) {
        Player player({kLeft}, nullptr);
        player.desktop->below = below;
        player.show();
        EXPECT_EQ(player.covers(), QStringList());

        player.fake.screens.set({kLeft, kRight});
        ASSERT_EQ(player.covers(), QStringList{"HDMI-1"});
        QWidget* cover = player.window->cover("HDMI-1");
        EXPECT_TRUE(cover->isVisible());
        EXPECT_EQ(cover->isFullScreen(), !below);
        EXPECT_EQ(bool(cover->windowFlags() & Qt::WindowStaysOnTopHint), !below);
        if (below) {
            EXPECT_EQ(cover->geometry(), kRight.geometry);
        }
        EXPECT_TRUE(cover->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(cover->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(cover->palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_EQ(cover->cursor().shape(), Qt::BlankCursor);

        // The same screen at another size keeps its cover.
        player.fake.screens.set({kLeft, {"HDMI-1", QRect(1280, 0, 1920, 1080), false}});
        EXPECT_EQ(player.window->cover("HDMI-1"), cover);
        if (below) {
            EXPECT_EQ(cover->geometry(), QRect(1280, 0, 1920, 1080));
        }

        player.fake.screens.set({kLeft});
        EXPECT_EQ(player.covers(), QStringList());
        EXPECT_EQ(player.window->videoScreen(), "DUMMY0");
    }
}

TEST(PlayerScreens, MovesToThePrimaryWhileItsScreenIsAwayAndBack)
{
    LogCapture log;
    Player player({kLeft, kRight}, "HDMI-1");
    player.show();
    EXPECT_EQ(player.covers(), QStringList{"DUMMY0"});

    player.fake.platform.lastMedia->calls.clear();
    player.fake.screens.set({kLeft});
    EXPECT_EQ(player.window->videoScreen(), "DUMMY0");
    EXPECT_EQ(player.mediaSizes(), (QStringList{"Width=19200", "Height=10800"}));
    EXPECT_TRUE(player.window->isFullScreen());
    EXPECT_EQ(player.covers(), QStringList());
    // Told once while it is away, however often the screens change meanwhile.
    player.fake.screens.set({kLeft});
    // The screen list was announced twice without HDMI-1, yet there is one warning.
    EXPECT_EQ(log.warnings().size(), 1) << log.all();

    player.fake.screens.set({kLeft, kRight});
    EXPECT_EQ(player.window->videoScreen(), "HDMI-1");
    EXPECT_EQ(player.covers(), QStringList{"DUMMY0"});
    // One entry for showing the window and one for each of the three changes since. The second
    // DUMMY0 comes from the repeated {kLeft}: the screen is announced again even when it stays the
    // same.
    EXPECT_EQ(player.desktop->playedOn, (QStringList{"HDMI-1", "DUMMY0", "DUMMY0", "HDMI-1"}));
    player.fake.screens.set({kLeft});
    // The return of HDMI-1 ended the first absence, so a second one is worth a warning of its own,
    // which makes two in all.
    EXPECT_EQ(log.warnings().size(), 2) << log.all();
}

TEST(PlayerScreens, LeavesTheScreenOfAnotherCopyUncovered)
{
    Player player({kLeft, kRight, kThird}, nullptr);
    player.show();
    EXPECT_EQ(player.covers(), (QStringList{"DP-2", "HDMI-1"}));
    // Only the other copy's list changes here, not the screens, so the covers have to follow this
    // signal too.
    player.desktop->setOthers({"HDMI-1"});
    EXPECT_EQ(player.covers(), QStringList{"DP-2"});
    player.desktop->setOthers({});
    EXPECT_EQ(player.covers(), (QStringList{"DP-2", "HDMI-1"}));
}

TEST(PlayerScreens, EscapeOnACoverUnloadsThePlayer)
{
    Player player({kLeft, kRight}, nullptr);
    player.show();
    QWidget* cover = player.window->cover("HDMI-1");
    ASSERT_NE(cover, nullptr);
    QSignalSpy unloaded(player.window.get(), &Form1::unloaded);
    // An ordinary key first, to show that it is Escape and not just any key on the cover that
    // unloads the player.
    QTest::keyClick(cover, Qt::Key_A);
    EXPECT_EQ(unloaded.count(), 0);
    QTest::keyClick(cover, Qt::Key_Escape);
    EXPECT_EQ(unloaded.count(), 1);
}

} // namespace
