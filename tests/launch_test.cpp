// The settings window's load handler, the start-up decision and the player
// window's load, on fakes of the platform.

#include "fakes.h"
#include "form1.h"
#include "frmconfig.h"
#include "launcher.h"
#include "settings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts every time a settings window is shown, wherever it is created.
class ShowWatcher final : public QObject {
public:
    ShowWatcher() { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<FrmConfig*>(watched))
            ++settingsShown;
        return false;
    }
    int settingsShown = 0;
};

struct PauseCase {
    const char* stored; // nullptr: no settings file at all
    int minutes; // selected positions, -1 for none
    int seconds;
};

class SettingsWindowLoad : public ::testing::TestWithParam<PauseCase> { };

TEST_P(SettingsWindowLoad, SelectsTheStoredPauseInTheLists)
{
    const PauseCase c = GetParam();
    FakePlatform fake;
    if (c.stored)
        fake.writeIni(QByteArray("[config]\nfilename=/nowhere/clip.avi\nlooptime=") + c.stored + "\n");
    FrmConfig window(fake.platform);
    EXPECT_EQ(window.load(), FrmConfig::LoadOutcome::ShowWindow);
    EXPECT_EQ(window.Combo_Loop_Minute->currentIndex(), c.minutes);
    EXPECT_EQ(window.Combo_Loop_Second->currentIndex(), c.seconds);
    EXPECT_EQ(window.Combo_Loop_Minute->count(), 31);
    EXPECT_EQ(window.Combo_Loop_Second->count(), 61);
}

INSTANTIATE_TEST_SUITE_P(Pauses, SettingsWindowLoad,
    ::testing::Values(PauseCase{nullptr, 0, 0}, PauseCase{"90", 1, 30}, PauseCase{"1860", -1, 0},
        PauseCase{"-61", -1, -1}, PauseCase{"-5", 0, -1}, PauseCase{"abc", 0, 0}, PauseCase{"40000", -1, 40},
        PauseCase{"88.5", 1, 28}, PauseCase{"3000000000", -1, -1}));

TEST(SettingsWindowLoad, ListsStartWithNothingSelected)
{
    FakePlatform fake;
    FrmConfig window(fake.platform);
    EXPECT_EQ(window.Combo_Loop_Minute->currentIndex(), -1);
    EXPECT_EQ(window.Combo_Loop_Second->currentIndex(), -1);
}

struct DecisionCase {
    const char* name;
    enum { Existing, Missing, Empty, Folder } video;
    FrmConfig::LoadOutcome outcome;
};

class StartDecision : public ::testing::TestWithParam<DecisionCase> { };

TEST_P(StartDecision, PlaysOnlyAnExistingFile)
{
    const DecisionCase c = GetParam();
    FakePlatform fake;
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
        FrmConfig window(fake.platform);
        EXPECT_EQ(window.load(), c.outcome);
        EXPECT_EQ(window.Text_video1->text(), path);
        EXPECT_EQ(ConfigPath, fake.iniPath());
    }

    ShowWatcher watcher;
    Launcher launcher(fake.platform);
    launcher.start();
    QCoreApplication::processEvents();
    if (c.outcome == FrmConfig::LoadOutcome::StartPlayer) {
        EXPECT_EQ(watcher.settingsShown, 0) << "the settings window must never be seen";
        EXPECT_EQ(launcher.settingsWindow(), nullptr);
        ASSERT_NE(launcher.playerWindow(), nullptr);
        EXPECT_TRUE(launcher.playerWindow()->isVisible());
    } else {
        EXPECT_EQ(watcher.settingsShown, 1);
        EXPECT_EQ(launcher.playerWindow(), nullptr);
        ASSERT_NE(launcher.settingsWindow(), nullptr);
        EXPECT_TRUE(launcher.settingsWindow()->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Videos, StartDecision,
    ::testing::Values(DecisionCase{"existing", DecisionCase::Existing, FrmConfig::LoadOutcome::StartPlayer},
        DecisionCase{"missing", DecisionCase::Missing, FrmConfig::LoadOutcome::ShowWindow},
        DecisionCase{"empty", DecisionCase::Empty, FrmConfig::LoadOutcome::ShowWindow},
        DecisionCase{"folder", DecisionCase::Folder, FrmConfig::LoadOutcome::ShowWindow}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SettingsWindowLayout, CompactWindowCentresTheFrameOnTheScreen)
{
    FakePlatform fake; // 1280 x 720 pixels at 96 DPI: 15 twips a pixel
    FrmConfig window(fake.platform);
    ASSERT_EQ(window.load(), FrmConfig::LoadOutcome::ShowWindow);
    EXPECT_EQ(window.FrameConfig->geometry(), QRect(2, 84, 567, 225));
    EXPECT_EQ(window.width(), 570);
    // (19200 - 8505) / 2 and (10800 - 3375) / 2 twips.
    EXPECT_EQ(window.pos(), QPoint(357, 248));
    EXPECT_LE(window.height(), 5090 / 15);
    EXPECT_GE(window.height(), window.FrameConfig->geometry().bottom());
}

TEST(SettingsWindowLayout, NoLabelCutsItsText)
{
    FakePlatform fake;
    FrmConfig window(fake.platform);
    window.load();
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    ASSERT_GE(labels.size(), 8);
    for (const QLabel* label : labels) {
        if (label->text().isEmpty())
            continue; // the logo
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
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QList<QWidget*> order{window.Combo_Loop_Second, window.Combo_Loop_Minute, window.Text_video1,
        window.Cmd_config, window.Cmd_shutdown, window.Cmd_video1, window.Cmd_exit};
    for (QWidget* expected : order) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
            << "expected " << expected->objectName().toStdString() << ", focus in "
            << focus->objectName().toStdString();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

TEST(SettingsWindowKeys, EscapeFromAnyControlEndsTheProgram)
{
    FakePlatform fake;
    Launcher launcher(fake.platform);
    launcher.start();
    FrmConfig* window = launcher.settingsWindow();
    ASSERT_NE(window, nullptr);
    QSignalSpy finished(&launcher, &Launcher::finished);
    QTest::keyClick(window->Combo_Loop_Minute->lineEdit(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(launcher.settingsWindow(), nullptr);
}

struct LoopTimeCase {
    const char* stored;
    qint16 loopSeconds;
};

class PlayerLoad : public ::testing::TestWithParam<LoopTimeCase> { };

TEST_P(PlayerLoad, ReadsThePauseRoundedHalvesToEven)
{
    FakePlatform fake;
    fake.writeIni(QByteArray("[CONFIG]\nLOOPTIME=") + GetParam().stored + "\n");
    Form1 player(fake.platform);
    player.load();
    EXPECT_EQ(player.loopSeconds(), GetParam().loopSeconds);
}

INSTANTIATE_TEST_SUITE_P(Pauses, PlayerLoad,
    ::testing::Values(LoopTimeCase{"90", 90}, LoopTimeCase{"40000", 0}, LoopTimeCase{"7.5", 8}, LoopTimeCase{"6.5", 6},
        LoopTimeCase{"", 0}, LoopTimeCase{"-5", -5}, LoopTimeCase{"9 0", 90}));

TEST(PlayerLoad, CoversTheScreenAndHandsThePathToTheControl)
{
    FakePlatform fake;
    fake.writeIni("[config]\nfilename=/videos/hall.mp4\nlooptime=5\n");
    Form1 player(fake.platform);
    ASSERT_TRUE(player.timerLoop().isEnabled());
    player.load();

    EXPECT_EQ(player.videoPath(), "/videos/hall.mp4");
    EXPECT_FALSE(player.timerLoop().isEnabled());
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
    EXPECT_EQ(fake.lastMedia->calls.value(0), "URL=");
}

TEST(PlayerKeys, EscapeUnloadsFromTheWindowAndItsChildren)
{
    FakePlatform fake;
    Form1 player(fake.platform);
    player.load();
    auto* child = new QWidget(fake.lastMedia->widget());
    for (QWidget* target : {static_cast<QWidget*>(&player), fake.lastMedia->widget(), child}) {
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
    FakePlatform fake;
    fake.writeIni("[config]\nfilename=" + fake.makeFile("clip.mp4").toUtf8() + "\n");
    Launcher launcher(fake.platform);
    launcher.start();
    ASSERT_NE(launcher.playerWindow(), nullptr);
    QSignalSpy finished(&launcher, &Launcher::finished);
    QTest::keyClick(launcher.playerWindow(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(launcher.playerWindow(), nullptr);
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
