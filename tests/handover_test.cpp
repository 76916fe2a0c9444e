// A step of a hand-over that throws (here: the media control cannot be
// made, or its engine refuses an option it must take) ends in the toolkit's standard error message and an orderly end:
// every window unloaded, the program finishing with a failure code, and no
// exception crossing the event loop.

#include "casenames.h"
#include "fakes.h"
#include "frmconfig.h"
#include "launcher.h"
#include "logcapture.h"
#include "mpvmediacontrol.h"
#include "program.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using casenames::PrintTo;

struct HandOverCase {
    const char* name;
    bool atStart; // the settings name a video: the player is made at start; else after Apply
    bool standardException;
};

class HandOverFailure : public ::testing::TestWithParam<HandOverCase> { };

TEST_P(HandOverFailure, ShowsTheErrorMessageAndEndsInOrder)
{
    const HandOverCase c = GetParam();
    Program program;
    FakePlatform& fake = program.fake;
    const QString clip = fake.makeFile(QStringLiteral("clip.mp4"));
    if (c.atStart)
        fake.writeIni("[config]\nfilename=" + clip.toUtf8() + "\nlooptime=5\n");
    fake.platform.createMediaControl = [&c](QWidget*) -> std::unique_ptr<MediaControl> {
        if (c.standardException)
            throw std::runtime_error("no media engine");
        throw 42;
    };
    program.start();
    if (!c.atStart) {
        ASSERT_NE(program.settings(), nullptr);
        EXPECT_TRUE(fake.messages.errors.isEmpty());
        program.settings()->Text_video1->setText(clip);
        QTest::mouseClick(program.settings()->Cmd_config, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.ends() > 0; }, 5000));

    ASSERT_EQ(fake.messages.errors.size(), 1) << fake.messages.errors.join('\n').toStdString();
    EXPECT_TRUE(fake.messages.errors[0].contains(QStringLiteral("运行时错误：")))
        << fake.messages.errors[0].toStdString();
    if (c.standardException) {
        EXPECT_TRUE(fake.messages.errors[0].contains(QStringLiteral("no media engine")));
    }
    EXPECT_EQ(program.settings(), nullptr);
    EXPECT_EQ(program.player(), nullptr);
    EXPECT_EQ(program.launcher->exitCode(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(program.ends(), 1);
    EXPECT_TRUE(fake.messages.shown.isEmpty()) << fake.messages.shown.join('\n').toStdString();
}

// The real engine refusing an option it must take (as a version that
// renamed it would) fails the start that way too: the message names the
// option, and nothing plays.
TEST(EngineRefusal, ARefusedRequiredOptionEndsTheStartWithItsMessage)
{
    LogCapture log;
    Program program;
    FakePlatform& fake = program.fake;
    const QString clip = fake.makeFile(QStringLiteral("clip.mp4"));
    fake.writeIni("[config]\nfilename=" + clip.toUtf8() + "\nlooptime=5\n");
    fake.platform.createMediaControl = [](QWidget* parent) -> std::unique_ptr<MediaControl> {
        MpvConfig config;
        config.vo = QStringLiteral("null");
        config.ao = QStringLiteral("null");
        config.moreOptions
            = {{"loopplayer-renamed-option", "no", OptionNeed::Required, "only the named file is opened"}};
        return std::make_unique<MpvMediaControl>(parent, config);
    };
    program.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.ends() > 0; }, 5000));

    const QString refusal = QStringLiteral("the engine refused the option loopplayer-renamed-option=no");
    ASSERT_EQ(fake.messages.errors.size(), 1) << fake.messages.errors.join('\n').toStdString();
    EXPECT_TRUE(fake.messages.errors[0].contains(refusal)) << fake.messages.errors[0].toStdString();
    EXPECT_EQ(log.matching(QStringLiteral("^loopplayer\\.launch: failure: ") + refusal).size(), 1) << log.all();
    EXPECT_EQ(program.player(), nullptr);
    EXPECT_EQ(program.launcher->exitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandOverFailure,
    ::testing::Values(HandOverCase{"AtStart", true, true}, HandOverCase{"AfterApply", false, true},
        HandOverCase{"AtStartNotAStandardException", true, false}),
    casenames::caseName);

} // namespace
