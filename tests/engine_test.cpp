// The media control on the real engine, with null video and audio outputs,
// on clips made here with ffmpeg; and the repeat cycle driving it.

#include "engineclips.h"
#include "fakes.h"
#include "filewatch.h"
#include "form1.h"
#include "logcapture.h"
#include "mpvmediacontrol.h"
#include "settings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using filewatch::OpenWatch;
using filewatch::threadNames;

// Looks at the thread names of the whole process, so an engine left over from elsewhere counts
// too. A test that waits for this to turn false must have no other engine alive.
bool engineThreadsRunning()
{
    // "mpv/core" and the like up to 0.35; plain "core", "demux", "vo" later
    // (re-check the names on an mpv upgrade: a new one goes unseen here).
    const QStringList names = threadNames();
    // The bare names are compared whole, because a prefix match on something as short as "vo"
    // would also catch unrelated threads. Only the "mpv/" form is distinctive enough for a prefix.
    return std::any_of(names.begin(), names.end(), [](const QString& n) {
        return n.startsWith("mpv/") || n == QLatin1String("core") || n == QLatin1String("demux")
            || n == QLatin1String("vo");
    });
}

// Gives its tests one shared folder of clips, while each test builds its own window and engine.
// The tests must leave the shared clips as they found them, and put files they change under names
// of their own.
class Engine : public ::testing::Test {
protected:
    // The clips are made by the first test: a set-up that fails there fails
    // every test (googletest would skip them all after a failed suite set-up).
    void SetUp() override
    {
        // The pointer is set before the clips are made, so a failed attempt is not repeated by the
        // next test; the flag below carries the failure on to it instead.
        if (!s_clips) {
            s_clips = new QTemporaryDir;
            makeClips();
            // The helpers are void functions, so an ASSERT in one of them leaves only that helper
            // and the remaining clips are still attempted. Asking the running test for failures
            // here gathers whatever went wrong in any of them.
            s_clipsFailed = HasFailure();
        }
        ASSERT_FALSE(s_clipsFailed) << "the clips could not be made";
    }
    // clip.mp4 has to come first: the copies further down, and those in makeReferringFiles, are
    // taken from it.
    static void makeClips()
    {
        // The lengths matter to the timing checks. One second keeps whole plays short, and three
        // seconds can be told apart from it by the time between start and end.
        makeClip("clip.mp4", 1);
        makeClip("long.mp4", 3);
        QFile text(clip("notes.avi"));
        text.open(QIODevice::WriteOnly);
        text.write("this is a text file, not a video\n");
        QFile empty(clip("empty.avi"));
        empty.open(QIODevice::WriteOnly);
        QDir().mkdir(clip("folder.avi"));
        makeReferringFiles();
        // A video with subtitle, sound and cover files beside it.
        QDir().mkdir(clip("beside"));
        QFile::copy(clip("clip.mp4"), clip("beside/clip.mp4"));
        const QByteArray subtitle = "1\n00:00:00,000 --> 00:00:05,000\nText that must not show\n";
        // The names share the video's stem, with and without a language code, which is how players
        // commonly find subtitles by themselves.
        for (const char* name : {"beside/clip.srt", "beside/clip.zh.srt", "beside/clip.en.srt"})
            write(name, subtitle);
        write("beside/clip.ass",
            "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
            "Dialogue: 0,0:00:00.00,0:00:05.00,Default,Text that must not show\n");
        // Both are plain copies of the video under another extension. The test looks at whether
        // they are opened, so their content need not match their names.
        QFile::copy(clip("clip.mp4"), clip("beside/clip.mka"));
        QFile::copy(clip("clip.mp4"), clip("beside/cover.jpg"));
    }

    // Files that only name others, all of which are in others/: playlists,
    // archives, reference lists.
    static void makeReferringFiles()
    {
        // The files referred to have a folder of their own so that a watch on it sees only them,
        // and not the opening of the playlist or archive itself.
        QDir().mkdir(clip("others"));
        QFile::copy(clip("clip.mp4"), clip("others/a.mp4"));
        QFile::copy(clip("clip.mp4"), clip("others/b.mp4"));
        // Repackaged without re-encoding, as the segment that stream.m3u8 names; the other lists
        // name the mp4 copies.
        run("ffmpeg", {"-v", "error", "-y", "-i", clip("clip.mp4"), "-c", "copy", "-f", "mpegts", clip("others/a.ts")});
        const QByteArray a = clip("others/a.mp4").toUtf8();
        write("one.m3u", "others/a.mp4\n");
        // One entry is an absolute path and the other a relative one, so both ways of resolving an
        // entry are covered.
        write("two.m3u", "#EXTM3U\n#EXTINF:1,a\n" + a + "\n#EXTINF:1,b\nothers/b.mp4\n");
        // A playlist under a video's extension: refusing by file name alone would let it through,
        // so the content has to be judged. The ffconcat and zip files named .mp4 below do the same
        // for their formats.
        write("m3u-named.mp4", "#EXTM3U\nothers/a.mp4\n");
        write("list.pls", "[playlist]\nFile1=others/a.mp4\nTitle1=a\nNumberOfEntries=1\nVersion=2\n");
        write("stream.m3u8",
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n"
            "others/a.ts\n#EXT-X-ENDLIST\n");
        write("v.edl", "# mpv EDL v0\nothers/a.mp4,0,1\n");
        write("v.cue", "FILE \"others/a.mp4\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        write("list.ffconcat", "ffconcat version 1.0\nfile others/a.mp4\nfile others/b.mp4\n");
        write("ffconcat-named.mp4", "ffconcat version 1.0\nfile others/a.mp4\n");
        // Archives store paths relative to where zip runs.
        run("zip", {"-q", "-j", clip("one.zip"), clip("others/a.mp4")});
        run("zip", {"-q", "-j", clip("two.zip"), clip("others/a.mp4"), clip("others/b.mp4")});
        QFile::copy(clip("two.zip"), clip("zip-named.mp4"));
    }
    // The folder in the name must exist already, since opening a file does not create it. A failed
    // open ends only this call; SetUp notices it afterwards.
    static void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(clip(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        f.write(bytes);
    }
    static void run(const QString& program, const QStringList& args) { engineclips::runProgram(program, args); }
    static void TearDownTestSuite()
    {
        // Deleting the object removes the folder from disk. Loop inherits this function, so it
        // runs after each of the two suites, and the null pointer makes the first test of the next
        // suite build the clips afresh.
        delete s_clips;
        s_clips = nullptr;
    }
    static void makeClip(const QString& name, int seconds) { engineclips::makeClip(clip(name), seconds); }
    // Only joins the name to the folder, whether or not such a file exists; the tests use that for
    // missing.avi. It needs the folder made by SetUp.
    static QString clip(const QString& name) { return s_clips->filePath(name); }

    static std::unique_ptr<MediaControl> nullEngine(QWidget* parent) { return engineclips::nullEngine(parent); }

    // The states reported until one of `until` arrives or time runs out.
    static QList<int> statesUntil(MediaControl& media, std::initializer_list<int> until, int timeoutMs = 15000)
    {
        // Listening starts with this call, so earlier reports are not in the list. It returns
        // everything heard up to the awaited state, which lets callers also check what came before
        // it.
        QList<int> states;
        QMetaObject::Connection c
            = QObject::connect(&media, &MediaControl::playStateChange, [&](int s) { states << s; });
        const bool arrived = QTest::qWaitFor(
            [&] {
                for (int s : until) {
                    if (states.contains(s))
                        return true;
                }
                return false;
            },
            timeoutMs);
        // The lambda writes to a local list and is tied to no context object, so left connected it
        // would write to a dead list at the next report.
        QObject::disconnect(c);
        // A timeout is recorded without aborting, and the caller gets what arrived, possibly an
        // empty list.
        EXPECT_TRUE(arrived) << "no awaited state within " << timeoutMs << " ms";
        return states;
    }

    static inline QTemporaryDir* s_clips = nullptr;
    static inline bool s_clipsFailed = false;
};

TEST_F(Engine, AClipPlaysToItsEndAndEndsWithMediaEnded)
{
    QWidget window;
    auto media = nullEngine(&window);
    media->setURL(clip("clip.mp4"));
    const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped});
    EXPECT_TRUE(states.contains(PlayState::Playing));
    EXPECT_EQ(states.value(states.size() - 1), PlayState::MediaEnded);
    EXPECT_FALSE(states.contains(PlayState::Stopped));
}

#ifdef LOOPPLAYER_HANGINGFS
// The video on a file system whose reads stop returning, as a network share
// that stalls: from its first byte, or half way through. The play is
// stopped within its deadline (5 s for a first frame; 3 s of the engine
// waiting for data, once what it read ahead has played), reported as
// stopped, and the log says what it was judged by.
TEST_F(Engine, APlayWhoseReadsStopReturningIsStoppedWithinItsDeadline)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        GTEST_SKIP() << "no /dev/fuse on this machine";
    // Red, at a steady 2 Mbit/s, so that half the file is half its length.
    const QString video = clip("steady.mp4");
    if (!QFileInfo::exists(video)) {
        engineclips::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=10", "-c:v", "libx264",
            "-pix_fmt", "yuv420p", "-b:v", "2M", "-minrate", "2M", "-maxrate", "2M", "-bufsize", "1M", "-x264-params",
            "nal-hrd=cbr", "-movflags", "+faststart", video});
        ASSERT_FALSE(HasFatalFailure());
    }
    struct Case {
        const char* name;
        qint64 hangAt;
        const char* logged; // the stop's line
        int withinMs; // from the open
    };
    const qint64 size = QFileInfo(video).size();
    for (const Case& c : {Case{"atOpen", 0, "cannot play .*: nothing of it showed within 5\\.0 s of its opening", 7000},
             // 5 s read ahead, 3 s waiting, and a loaded machine's lateness.
             Case{"halfWay", size / 2,
                 "play stopped after .*, at [0-9.]+ s of 10\\.0 s: the engine has waited [0-9.]+ s for data from the "
                 "file, which does not come",
                 11000}}) {
        QTemporaryDir mount;
        Spawned fs(QStringLiteral(LOOPPLAYER_HANGINGFS), {video, "v.mp4", QString::number(c.hangAt), mount.path()});
        const QString hanging = mount.filePath("v.mp4");
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(hanging); }, 5000))
            << c.name << ": the file system did not come up (its errors above)";
        LogCapture log;
        {
            QWidget window;
            auto media = nullEngine(&window);
            QElapsedTimer clock;
            clock.start();
            media->setURL(hanging);
            const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped}, 20000);
            const qint64 stoppedAfter = clock.elapsed();
            EXPECT_EQ(states.value(states.size() - 1), PlayState::Stopped) << c.name;
            EXPECT_LE(stoppedAfter, c.withinMs) << c.name;
            EXPECT_EQ(log.matching(QStringLiteral("^loopplayer\\.media: ") + QLatin1String(c.logged)).size(), 1)
                << c.name << "\n"
                << log.all();
            // Unmounted, the reads fail and the engine can let the file go.
            fs.terminate();
            EXPECT_TRUE(fs.waitForExit(5000)) << c.name;
        }
    }
}
#endif

// An option the engine must take and refuses (a version that renamed it,
// a value it does not accept) ends the start with a message naming it; one
// it may lack, or that is only wanted, does not.
TEST_F(Engine, ARefusedOptionEndsTheStartOnlyWhereItIsNeeded)
{
    struct Case {
        const char* name;
        EngineOption option;
        const char* refusal; // how the start's error begins; null: it starts, and plays
    };
    const QByteArray unknown = "loopplayer-no-such-option";
    for (const Case& c : {
             Case{"unknownRequired", {unknown, "no", OptionNeed::Required, "nothing opens beside it"},
                 "the engine refused the option loopplayer-no-such-option=no ("},
             Case{"badValueRequired", {"keep-open", "perhaps", OptionNeed::Required, "the end holds"},
                 "the engine refused the option keep-open=perhaps ("},
             Case{"badValueWhereKnown", {"keep-open", "perhaps", OptionNeed::WhereKnown, "the end holds"},
                 "the engine refused the option keep-open=perhaps ("},
             Case{"unknownWhereKnown", {unknown, "no", OptionNeed::WhereKnown, "a script off"}, nullptr},
             Case{"unknownBestEffort", {unknown, "no", OptionNeed::BestEffort, "comfort"}, nullptr},
             Case{"formerNameWhereTheNewIsUnknown", {unknown, "perhaps", OptionNeed::Required, "off", "keep-open"},
                 "the engine refused the option keep-open=perhaps ("},
         }) {
        LogCapture log;
        QWidget window;
        MpvConfig config;
        config.vo = QStringLiteral("null");
        config.ao = QStringLiteral("null");
        config.moreOptions = {c.option};
        std::unique_ptr<MediaControl> media;
        std::string error;
        try {
            media = std::make_unique<MpvMediaControl>(&window, config);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        if (c.refusal) {
            EXPECT_EQ(media, nullptr) << c.name;
            // Our words around the engine's reason, whose words are its own.
            EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << c.name << ": " << error;
            EXPECT_NE(error.find(std::string("), which it must take: ") + c.option.why), std::string::npos)
                << c.name << ": " << error;
            continue;
        }
        ASSERT_NE(media, nullptr) << c.name << ": " << error;
        media->setURL(clip("clip.mp4"));
        const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped});
        EXPECT_EQ(states.value(states.size() - 1), PlayState::MediaEnded) << c.name;
        EXPECT_EQ(log.matching(QStringLiteral("^loopplayer\\.media: the engine refused the option")).size(),
            c.option.need == OptionNeed::BestEffort ? 1 : 0)
            << c.name << "\n"
            << log.all();
    }
}

TEST_F(Engine, WhatCannotBePlayedArrivesAsStopped)
{
    for (const char* name : {"missing.avi", "notes.avi", "empty.avi", "folder.avi", ""}) {
        QWidget window;
        auto media = nullEngine(&window);
        media->setURL(*name ? clip(name) : QString());
        const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped});
        // The whole list is compared, so a Playing reported ahead of the Stopped fails too.
        EXPECT_EQ(states, QList<int>{PlayState::Stopped}) << name;
    }
}

TEST_F(Engine, AFileThatOnlyRefersToOthersIsStoppedAndNoneOfThemIsOpened)
{
    for (const char* name : {"one.m3u", "two.m3u", "m3u-named.mp4", "list.pls", "stream.m3u8", "one.zip", "two.zip",
             "zip-named.mp4", "v.edl", "v.cue", "list.ffconcat", "ffconcat-named.mp4"}) {
        QWidget window;
        // Set up before the engine exists, so that no opening can come ahead of the watch.
        OpenWatch others(clip("others"));
        auto media = nullEngine(&window);
        QList<int> states;
        // Connected by hand instead of through statesUntil, which would stop listening at the
        // first Stopped; reports during the extra second must count as well.
        QObject::connect(media.get(), &MediaControl::playStateChange, [&](int s) { states << s; });
        media->setURL(clip(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, 15000)) << name;
        // Time for whatever it refers to to be opened, were it to be.
        QTest::qWait(1000);
        EXPECT_EQ(states, QList<int>{PlayState::Stopped}) << name;
        EXPECT_TRUE(others.opened().isEmpty())
            << name << " opened " << others.opened().values().join(' ').toStdString();
    }
}

TEST_F(Engine, FilesBesideTheVideoAreNeverOpened)
{
    QWidget window;
    OpenWatch beside(clip("beside"));
    auto media = nullEngine(&window);
    media->setURL(clip("beside/clip.mp4"));
    const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped});
    EXPECT_EQ(states.value(states.size() - 1), PlayState::MediaEnded);
    QStringList opened = beside.opened().values();
    opened.sort();
    // The video itself must be in the list. That also shows the watch works, since one that saw
    // nothing would give an empty string and fail.
    EXPECT_EQ(opened.join(' ').toStdString(), "clip.mp4");
}

TEST_F(Engine, ARelativePathThatLooksLikeAProtocolOrStandardInputPlaysTheFile)
{
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    // The paths are relative, so they lead to files only from inside this folder. The current
    // folder belongs to the whole process and is put back at the end, before the temporary one is
    // removed.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    for (const char* path : {"av://x", "http://x", "edl://x", "-"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromLatin1(path)).path())) << path;
        ASSERT_TRUE(QFile::copy(clip("clip.mp4"), QString::fromLatin1(path))) << path;
        QWidget window;
        auto media = nullEngine(&window);
        media->setURL(QString::fromLatin1(path));
        const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped});
        EXPECT_TRUE(states.contains(PlayState::Playing)) << path;
        EXPECT_EQ(states.value(states.size() - 1), PlayState::MediaEnded) << path;
        // The control must give back the path as it was set, not a form adapted for the engine.
        EXPECT_EQ(media->URL(), QString::fromLatin1(path));
    }
    QDir::setCurrent(before);
}

TEST_F(Engine, NoneOfTheEnginesScriptsRuns)
{
    QWidget window;
    auto media = nullEngine(&window);
    media->setURL(clip("clip.mp4"));
    ASSERT_TRUE(statesUntil(*media, {PlayState::Playing}).contains(PlayState::Playing));
    const QStringList threads = threadNames();
    // Without this check the loop below could pass for the wrong reason: if the engine's threads
    // could not be seen by name, a script's thread could not be either.
    ASSERT_TRUE(engineThreadsRunning()) << threads.join(", ").toStdString();
    for (const QString& thread : threads)
        EXPECT_FALSE(thread.contains("lua", Qt::CaseInsensitive)) << thread.toStdString();
}

// The picture's widget belongs to the window alone; whichever of the two
// goes first, nothing is freed twice and the engine is stopped.
TEST_F(Engine, TheWindowOrTheControlMayGoFirst)
{
    for (const bool windowFirst : {true, false}) {
        auto window = std::make_unique<QWidget>();
        auto media = nullEngine(window.get());
        // A QPointer turns null when its widget is deleted, so it can be asked safely in both
        // orders who freed the picture.
        const QPointer<QWidget> picture = media->widget();
        ASSERT_EQ(picture->parent(), window.get());
        // The longer clip makes sure the engine is still playing when one side is destroyed.
        media->setURL(clip("long.mp4"));
        ASSERT_TRUE(statesUntil(*media, {PlayState::Playing}).contains(PlayState::Playing));
        if (windowFirst) {
            window.reset();
            EXPECT_TRUE(picture.isNull());
            EXPECT_EQ(media->widget(), nullptr);
            // The threads are polled for up to five seconds, as they need not be gone the moment
            // the window is.
            EXPECT_TRUE(QTest::qWaitFor([] { return !engineThreadsRunning(); }, 5000)) << "the engine still runs";
            // What is asked of it now goes nowhere.
            media->setURL(clip("clip.mp4"));
            media->setVisible(true);
            media->setWidth(1000);
            media.reset();
        } else {
            media.reset();
            EXPECT_FALSE(picture.isNull()) << "the control freed the window's widget";
            EXPECT_TRUE(QTest::qWaitFor([] { return !engineThreadsRunning(); }, 5000)) << "the engine still runs";
            window.reset();
            EXPECT_TRUE(picture.isNull());
        }
    }
}

TEST_F(Engine, ReloadingWhilePlayingReportsNoStopForTheReplacedFile)
{
    QWidget window;
    auto media = nullEngine(&window);
    media->setURL(clip("clip.mp4"));
    ASSERT_TRUE(statesUntil(*media, {PlayState::Playing}).contains(PlayState::Playing));
    // Loaded while the first copy still plays. A Stopped for the replaced file would end the wait
    // below early and fail both checks.
    media->setURL(clip("clip.mp4"));
    const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped});
    EXPECT_EQ(states.value(states.size() - 1), PlayState::MediaEnded);
    EXPECT_FALSE(states.contains(PlayState::Stopped));
}

TEST_F(Engine, APreloadedFileStaysHiddenAndSilentUntilSetAndThenPlaysFromItsStart)
{
    QWidget window;
    auto media = nullEngine(&window);
    QList<std::pair<int, qint64>> states;
    QElapsedTimer clock;
    clock.start();
    // Times are kept with the states because the start of the second file's play can only be
    // proved by how long it lasted.
    QObject::connect(media.get(), &MediaControl::playStateChange, [&](int s) {
        states.push_back({s, clock.elapsed()});
    });
    media->preload(clip("long.mp4"));
    // Long enough for a file that was not held on its first frame to be
    // half played.
    QTest::qWait(1500);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(media->widget()->isHidden());

    media->setURL(clip("long.mp4"));
    media->controls().play();
    EXPECT_FALSE(media->widget()->isHidden());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !states.isEmpty() && states.back().first == PlayState::MediaEnded; }, 15000));
    // Exactly one start and one end: preloading and then setting the same file must not report
    // anything twice.
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0].first, PlayState::Playing);
    // Had the clip run on while hidden, about 1500 of its 3000 ms would be left after the wait.
    // The limit of 2500 lies between that and a full play, with some room for late reports.
    EXPECT_GE(states[1].second - states[0].second, 2500) << "the 3 s clip did not play from its start";
}

TEST_F(Engine, APreloadThatCannotPlayIsReportedOnceWhenSet)
{
    for (const char* name : {"notes.avi", "empty.avi"}) {
        QWidget window;
        auto media = nullEngine(&window);
        QList<int> states;
        QObject::connect(media.get(), &MediaControl::playStateChange, [&](int s) { states << s; });
        media->preload(clip(name));
        QTest::qWait(500);
        // The failure is already there to be found by now, but must be held back until the file is
        // set.
        EXPECT_TRUE(states.isEmpty()) << name;
        media->setURL(clip(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, 15000)) << name;
        // Gives a second report of the same failure time to arrive, which the comparison of the
        // whole list would then show.
        QTest::qWait(500);
        EXPECT_EQ(states, QList<int>{PlayState::Stopped}) << name;
        EXPECT_FALSE(media->widget()->isHidden()) << name;
    }
}

// The player window on the real engine: each play runs the whole clip.
class Loop : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        // Form1 gets its control through the platform, so this puts the real engine behind an
        // otherwise faked one. The fake is a member of the fixture and so outlives the players the
        // tests create as locals.
        fake.platform.createMediaControl = &Engine::nullEngine;
    }
    // The tests call this before they build the player, so that the settings are in place when it
    // loads.
    void writeSettings(const QString& video, int pause)
    {
        fake.writeIni("[config]\nfilename=" + video.toUtf8() + "\nlooptime=" + QByteArray::number(pause) + "\n");
    }
    // Reports as they came, each with its time in ms.
    using Reports = QList<std::pair<int, qint64>>;
    static qsizetype endsIn(const Reports& states)
    {
        return std::count_if(
            states.begin(), states.end(), [](const auto& s) { return s.first == PlayState::MediaEnded; });
    }
    FakePlatform fake;
};

TEST_F(Loop, PlaysAgainFromTheBeginningAfterThePause)
{
    for (int pause : {0, 2}) {
        writeSettings(clip("clip.mp4"), pause);
        Form1 player(fake.platform);
        Reports states;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
            states.push_back({s, clock.elapsed()});
        });
        player.load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return endsIn(states) >= 2; }, 20000));

        QList<qint64> started, ended;
        for (auto [s, at] : states) {
            if (s == PlayState::Playing)
                started << at;
            if (s == PlayState::MediaEnded)
                ended << at;
        }
        ASSERT_GE(ended.size(), 2) << "pause " << pause;
        ASSERT_GE(started.size(), 2) << "pause " << pause;
        // The second play starts after the pause (one tick for none) and
        // lasts the whole clip.
        const qint64 restart = *std::find_if(started.begin(), started.end(), [&](qint64 t) { return t > ended[0]; });
        const int ticks = std::max(pause, 1);
        // Pause 0 counts as one tick, so the restart must come 900 to 2500 ms after the end; pause
        // 2 gives 1900 to 3500 ms. The upper side is wider because opening a file takes time.
        EXPECT_GE(restart - ended[0], ticks * 1000 - 100) << "pause " << pause;
        EXPECT_LE(restart - ended[0], ticks * 1000 + 1500) << "pause " << pause;
        EXPECT_GE(ended[1] - restart, 700) << "pause " << pause;
    }
}

TEST_F(Loop, AFileReplacedDuringThePausePlaysItsNewContentFromTheStart)
{
    struct Case {
        int pause;
        bool inPlace; // rewritten in place, or another file renamed over it
    };
    for (const Case c : {Case{0, false}, Case{2, true}}) {
        const QString video = s_clips->filePath("replaced.mp4");
        // The earlier case leaves its longer file behind, and QFile::copy does not overwrite.
        QFile::remove(video);
        ASSERT_TRUE(QFile::copy(clip("clip.mp4"), video));
        writeSettings(video, c.pause);
        Form1 player(fake.platform);
        Reports states;
        QElapsedTimer clock;
        clock.start();
        bool replaced = false;
        // An ASSERT in here leaves only the lambda, with `replaced` still false, and the check
        // after the wait then fails the test.
        auto replace = [&] {
            QFile longer(clip("long.mp4"));
            ASSERT_TRUE(longer.open(QIODevice::ReadOnly));
            const QByteArray bytes = longer.readAll();
            const QString target = c.inPlace ? video : video + ".new";
            QFile out(target);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
            // Closed first so that all the bytes are written out before the file is renamed over
            // the video.
            out.close();
            if (!c.inPlace)
                engineclips::renameOver(target, video);
            replaced = true;
        };
        // The file is hinted at the ending without a pause, else one tick
        // before the restart; these run after the cycle's own handlers.
        // Half a second later the engine has opened the old file, and the
        // restart is another half second away.
        bool scheduled = false;
        auto replaceOnceHinted = [&] {
            // Lets through only the moment one tick before the restart, while the pause is
            // counting. Pause 0 gives max(0, 1) - 1 = 0, met at the ending itself; pause 2 gives
            // 1, met after the first tick.
            if (scheduled || states.isEmpty() || !player.timerLoop().isEnabled()
                || player.cycle().elapsedSeconds() != std::max(c.pause, 1) - 1)
                return;
            scheduled = true;
            // With the player as context, the call is dropped if the player is destroyed before it
            // is due.
            QTimer::singleShot(500, &player, replace);
        };
        QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
            states.push_back({s, clock.elapsed()});
            if (s == PlayState::MediaEnded)
                replaceOnceHinted();
        });
        // At the ending only pause 0 matches, so the longer pause needs this second trigger on the
        // ticks. The cast is to a reference and throws if the timer is of another type.
        QObject::connect(&dynamic_cast<QtLoopTimer&>(player.timerLoop()).timer(), &QTimer::timeout, replaceOnceHinted);
        player.load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return endsIn(states) >= 2; }, 20000)) << "pause " << c.pause;
        ASSERT_TRUE(replaced) << "pause " << c.pause;

        // The second play: a start and an end, nothing from the file it
        // replaced, and the whole 3 s of the new one.
        const auto firstEnd
            = std::find_if(states.begin(), states.end(), [](auto s) { return s.first == PlayState::MediaEnded; });
        const Reports second(firstEnd + 1, states.end());
        ASSERT_EQ(second.size(), 2) << "pause " << c.pause;
        EXPECT_EQ(second[0].first, PlayState::Playing) << "pause " << c.pause;
        EXPECT_EQ(second[1].first, PlayState::MediaEnded) << "pause " << c.pause;
        // The old content lasts one second and the new three, so 2500 ms can only come from the
        // new file played from its start.
        EXPECT_GE(second[1].second - second[0].second, 2500) << "pause " << c.pause;
    }
}

// A file that has not changed since its last play is not opened again: it
// stays open at its end, out of sight, and goes back to its start.
TEST_F(Loop, AnUnchangedFileIsPlayedAgainFromItsStartWithoutBeingOpenedAgain)
{
    for (int pause : {0, 2}) {
        QDir(s_clips->path()).mkpath(QStringLiteral("kept"));
        const QString video = clip("kept/clip.mp4");
        QFile::remove(video);
        ASSERT_TRUE(QFile::copy(clip("clip.mp4"), video));
        writeSettings(video, pause);
        // Created after the copy, so that writing the file is not counted as an opening.
        OpenWatch watch(clip("kept"));
        Form1 player(fake.platform);
        Reports states;
        QList<bool> pictureShown; // at each report, after the cycle's own handler
        QElapsedTimer clock;
        clock.start();
        int opensAtFirstEnd = -1;
        QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
            states.push_back({s, clock.elapsed()});
            // isVisibleTo asks whether the picture would show if the player did, so the answer
            // does not depend on the window being on screen.
            pictureShown << player.media().widget()->isVisibleTo(&player);
            // The first play may open the file more than once, so the count at its end is the
            // baseline, and later plays must leave it unchanged.
            if (s == PlayState::MediaEnded && opensAtFirstEnd < 0)
                opensAtFirstEnd = watch.timesOpened(QStringLiteral("clip.mp4"));
        });
        player.load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return endsIn(states) >= 3; }, 30000)) << "pause " << pause;

        EXPECT_GT(opensAtFirstEnd, 0) << "pause " << pause;
        EXPECT_EQ(watch.timesOpened(QStringLiteral("clip.mp4")), opensAtFirstEnd)
            << "opened again for the plays after the first, pause " << pause;
        // Three whole plays, each from its start, the picture shown only
        // while one plays.
        QList<int> codes;
        for (const auto& [s, at] : states)
            codes << s;
        EXPECT_EQ(codes.mid(0, 6),
            (QList<int>{PlayState::Playing, PlayState::MediaEnded, PlayState::Playing, PlayState::MediaEnded,
                PlayState::Playing, PlayState::MediaEnded}))
            << "pause " << pause;
        // Starts sit at even places and ends at the odd ones after them, so i takes 0, 2 and 4.
        // The bound keeps i + 1 inside the list should fewer reports have come.
        for (qsizetype i = 0; i + 1 < std::min<qsizetype>(states.size(), 6); i += 2) {
            EXPECT_GE(states[i + 1].second - states[i].second, 700) << "play " << i / 2 << ", pause " << pause;
            EXPECT_TRUE(pictureShown[i]) << "play " << i / 2 << ", pause " << pause;
            EXPECT_FALSE(pictureShown[i + 1]) << "end of play " << i / 2 << ", pause " << pause;
        }
    }
}

TEST_F(Loop, AFileThatOnlyRefersToOthersIsRetriedAtEveryPause)
{
    for (const char* name : {"two.m3u", "two.zip"}) {
        writeSettings(clip(name), 1);
        Form1 player(fake.platform);
        QList<int> states;
        QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) { states << s; });
        player.load();
        // Three stops are the first load and two retries, so one failure does not end the cycle.
        EXPECT_TRUE(QTest::qWaitFor([&] { return states.count(PlayState::Stopped) >= 3; }, 15000)) << name;
        EXPECT_FALSE(states.contains(PlayState::Playing)) << name;
    }
}

TEST_F(Loop, AFileGoneDuringThePauseIsRetriedAndPlaysWhenItIsBack)
{
    const QString video = s_clips->filePath("moving.mp4");
    ASSERT_TRUE(QFile::copy(clip("clip.mp4"), video));
    writeSettings(video, 1);
    Form1 player(fake.platform);
    QList<int> states;
    QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) { states << s; });
    player.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains(PlayState::MediaEnded); }, 15000));

    engineclips::removeFile(video);
    // Cleared so that the counts below cover only reports made after the file was removed.
    states.clear();
    // At each restart the missing file is reported as stopped, and the
    // cycle keeps going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.count(PlayState::Stopped) >= 2; }, 15000));
    EXPECT_FALSE(states.contains(PlayState::Playing));

    ASSERT_TRUE(QFile::copy(clip("clip.mp4"), video));
    // No events are handled between the copy and this line, so no report of the returned file can
    // be lost here.
    states.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains(PlayState::MediaEnded); }, 15000));
    EXPECT_TRUE(states.contains(PlayState::Playing));
}

} // namespace
