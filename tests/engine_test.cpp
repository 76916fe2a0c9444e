// The media control on the real engine, with null video and audio outputs,
// on clips made here with ffmpeg; and the repeat cycle driving it.

#include "fakes.h"
#include "form1.h"
#include "mpvmediacontrol.h"
#include "settings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_clips = new QTemporaryDir;
        makeClip("clip.mp4", 1);
        makeClip("long.mp4", 3);
        QFile text(clip("notes.avi"));
        text.open(QIODevice::WriteOnly);
        text.write("this is a text file, not a video\n");
        QFile empty(clip("empty.avi"));
        empty.open(QIODevice::WriteOnly);
        QDir().mkdir(clip("folder.avi"));
    }
    static void TearDownTestSuite()
    {
        delete s_clips;
        s_clips = nullptr;
    }
    static void makeClip(const QString& name, int seconds)
    {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("testsrc2=size=320x240:rate=25:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-shortest", clip(name)});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }
    static QString clip(const QString& name) { return s_clips->filePath(name); }

    static std::unique_ptr<MediaControl> nullEngine(QWidget* parent)
    {
        MpvConfig config;
        config.vo = QStringLiteral("null");
        config.ao = QStringLiteral("null");
        return std::make_unique<MpvMediaControl>(parent, config);
    }

    // The states reported until one of `until` arrives or time runs out.
    static QList<int> statesUntil(MediaControl& media, std::initializer_list<int> until, int timeoutMs = 15000)
    {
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
        QObject::disconnect(c);
        EXPECT_TRUE(arrived) << "no awaited state within " << timeoutMs << " ms";
        return states;
    }

    static inline QTemporaryDir* s_clips = nullptr;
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

TEST_F(Engine, WhatCannotBePlayedArrivesAsStopped)
{
    for (const char* name : {"missing.avi", "notes.avi", "empty.avi", "folder.avi", ""}) {
        QWidget window;
        auto media = nullEngine(&window);
        media->setURL(*name ? clip(name) : QString());
        const QList<int> states = statesUntil(*media, {PlayState::MediaEnded, PlayState::Stopped});
        EXPECT_EQ(states, QList<int>{PlayState::Stopped}) << name;
    }
}

TEST_F(Engine, ReloadingWhilePlayingReportsNoStopForTheReplacedFile)
{
    QWidget window;
    auto media = nullEngine(&window);
    media->setURL(clip("clip.mp4"));
    ASSERT_TRUE(statesUntil(*media, {PlayState::Playing}).contains(PlayState::Playing));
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
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0].first, PlayState::Playing);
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
        EXPECT_TRUE(states.isEmpty()) << name;
        media->setURL(clip(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, 15000)) << name;
        QTest::qWait(500);
        EXPECT_EQ(states, QList<int>{PlayState::Stopped}) << name;
        EXPECT_FALSE(media->widget()->isHidden()) << name;
    }
}

// The player window on the real engine: each play runs the whole clip.
class Loop : public Engine {
protected:
    void SetUp() override { fake.platform.createMediaControl = &Engine::nullEngine; }
    void writeSettings(const QString& video, int pause)
    {
        fake.writeIni("[config]\nfilename=" + video.toUtf8() + "\nlooptime=" + QByteArray::number(pause) + "\n");
    }
    FakePlatform fake;
};

TEST_F(Loop, PlaysAgainFromTheBeginningAfterThePause)
{
    for (int pause : {0, 2}) {
        writeSettings(clip("clip.mp4"), pause);
        Form1 player(fake.platform);
        QList<std::pair<int, qint64>> states;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
            states.push_back({s, clock.elapsed()});
        });
        player.load();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::count_if(states.begin(), states.end(), [](auto s) {
                    return s.first == PlayState::MediaEnded;
                }) >= 2;
            },
            20000));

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
        QFile::remove(video);
        ASSERT_TRUE(QFile::copy(clip("clip.mp4"), video));
        writeSettings(video, c.pause);
        Form1 player(fake.platform);
        QList<std::pair<int, qint64>> states;
        QElapsedTimer clock;
        clock.start();
        bool replaced = false;
        auto replace = [&] {
            QFile longer(clip("long.mp4"));
            ASSERT_TRUE(longer.open(QIODevice::ReadOnly));
            const QByteArray bytes = longer.readAll();
            const QString target = c.inPlace ? video : video + ".new";
            QFile out(target);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
            out.close();
            if (!c.inPlace)
                std::filesystem::rename(target.toStdString(), video.toStdString());
            replaced = true;
        };
        // The file is hinted at the ending without a pause, else one tick
        // before the restart; these run after the cycle's own handlers.
        // Half a second later the engine has opened the old file, and the
        // restart is another half second away.
        bool scheduled = false;
        auto replaceOnceHinted = [&] {
            if (scheduled || states.isEmpty() || !player.timerLoop().isEnabled()
                || player.cycle().elapsedSeconds() != std::max(c.pause, 1) - 1)
                return;
            scheduled = true;
            QTimer::singleShot(500, &player, replace);
        };
        QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
            states.push_back({s, clock.elapsed()});
            if (s == PlayState::MediaEnded)
                replaceOnceHinted();
        });
        QObject::connect(&dynamic_cast<QtLoopTimer&>(player.timerLoop()).timer(), &QTimer::timeout, replaceOnceHinted);
        player.load();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::count_if(states.begin(), states.end(), [](auto s) {
                    return s.first == PlayState::MediaEnded;
                }) >= 2;
            },
            20000))
            << "pause " << c.pause;
        ASSERT_TRUE(replaced) << "pause " << c.pause;

        // The second play: a start and an end, nothing from the file it
        // replaced, and the whole 3 s of the new one.
        const auto firstEnd
            = std::find_if(states.begin(), states.end(), [](auto s) { return s.first == PlayState::MediaEnded; });
        const QList<std::pair<int, qint64>> second(firstEnd + 1, states.end());
        ASSERT_EQ(second.size(), 2) << "pause " << c.pause;
        EXPECT_EQ(second[0].first, PlayState::Playing) << "pause " << c.pause;
        EXPECT_EQ(second[1].first, PlayState::MediaEnded) << "pause " << c.pause;
        EXPECT_GE(second[1].second - second[0].second, 2500) << "pause " << c.pause;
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

    QFile::remove(video);
    states.clear();
    // At each restart the missing file is reported as stopped, and the
    // cycle keeps going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.count(PlayState::Stopped) >= 2; }, 15000));
    EXPECT_FALSE(states.contains(PlayState::Playing));

    ASSERT_TRUE(QFile::copy(clip("clip.mp4"), video));
    states.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.contains(PlayState::MediaEnded); }, 15000));
    EXPECT_TRUE(states.contains(PlayState::Playing));
}

} // namespace
