// The screens other copies play on, told through lock files: seen at once,
// gone when the copy lets go or is killed, taken over by a copy that waits
// for the same screen; copies on other displays and a folder open to
// others count for nothing.

#include "screenclaims.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QStringList kScreens{"DUMMY0", "HDMI-1", "DP-2"};

struct Folder {
    QTemporaryDir tmp;
    QString path = tmp.path() + "/claims";
};

TEST(ScreenClaims, AnotherCopysScreenIsSeenUntilItLetsGo)
{
    Folder folder;
    auto first = std::make_unique<ScreenClaims>(":0", folder.path);
    ScreenClaims second(":0", folder.path);
    QSignalSpy told(&second, &ScreenClaims::changed);

    first->claim("HDMI-1");
    EXPECT_TRUE(first->holds());
    EXPECT_EQ(second.claimedByOthers(kScreens), QStringList{"HDMI-1"});
    EXPECT_EQ(first->claimedByOthers(kScreens), QStringList()) << "its own claim counts as another's";
    ASSERT_TRUE(told.wait(2000)) << "the claim was not told";

    // Moving on lets the first screen go.
    first->claim("DP-2");
    EXPECT_EQ(second.claimedByOthers(kScreens), QStringList{"DP-2"});

    // The second wants the same screen: it gets it once the first is gone.
    second.claim("DP-2");
    EXPECT_FALSE(second.holds());
    EXPECT_EQ(second.claimedByOthers(kScreens), QStringList{"DP-2"});
    EXPECT_EQ(first->claimedByOthers(kScreens), QStringList());
    told.clear();
    first.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.holds(); }, 2000)) << "the freed screen was not taken";
    EXPECT_GE(told.count(), 1);
    EXPECT_EQ(second.claimedByOthers(kScreens), QStringList());
    EXPECT_EQ(ScreenClaims(":0", folder.path).claimedByOthers(kScreens), QStringList{"DP-2"});
}

TEST(ScreenClaims, AKilledCopysScreenIsFreedAndTold)
{
    Folder folder;
    ScreenClaims ours(":0", folder.path);
    ours.claim("DUMMY0");
    QProcess other;
    other.start(CLAIM_HOLDER, {folder.path, ":0", "HDMI-1"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.canReadLine() || other.waitForReadyRead(10); }, 5000));
    ASSERT_EQ(other.readLine().trimmed(), "held");
    EXPECT_EQ(ours.claimedByOthers(kScreens), QStringList{"HDMI-1"});

    QSignalSpy told(&ours, &ScreenClaims::changed);
    other.kill();
    other.waitForFinished();
    ASSERT_TRUE(told.wait(2000)) << "the end of the other copy was not told";
    EXPECT_EQ(ours.claimedByOthers(kScreens), QStringList());
    EXPECT_TRUE(ours.holds());
}

TEST(ScreenClaims, OtherDisplaysAndOpenFoldersCountForNothing)
{
    Folder folder;
    ScreenClaims onZero(":0", folder.path);
    onZero.claim("HDMI-1");
    EXPECT_EQ(ScreenClaims(":1", folder.path).claimedByOthers(kScreens), QStringList());
    EXPECT_EQ(ScreenClaims("wayland-0", folder.path).claimedByOthers(kScreens), QStringList());

    // A folder that another account may write could hold planted claims.
    QTemporaryDir open;
    const QString shared = open.path() + "/claims";
    ASSERT_TRUE(QDir().mkdir(shared));
    QFile::setPermissions(shared, QFileDevice::Permissions(0x7777));
    ScreenClaims planted(":0", shared);
    planted.claim("HDMI-1");
    EXPECT_FALSE(planted.holds());
    EXPECT_EQ(ScreenClaims(":0", shared).claimedByOthers(kScreens), QStringList());
    EXPECT_TRUE(QDir(shared).entryList(QDir::Files).isEmpty());
}

} // namespace
