// The settings window's actions: Open, the lists, Apply, Shut down, Exit,
// Escape and the logo, on fakes of the platform.

#include "casenames.h"
#include "fakes.h"
#include "form1.h"
#include "frmconfig.h"
#include "launcher.h"
#include "program.h"
#include "qtplatform.h"
#include "settings.h"
#include "unprivileged.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using casenames::PrintTo;

// The fake message box records each message as title, bar and text, and the tests compare whole
// entries.
const QString kTitle = QStringLiteral("温馨提示：");
const QString kMissingVideo = kTitle + QStringLiteral("|视频文件不存在！请重新设置正确！");
const QString kNotSaved = kTitle
    + QStringLiteral("|设置无法保存！请检查程序所在的文件夹和其中的 videoconfig.ini 是否可以写入，以及磁盘是否已满。");
// %1 takes the full path of the account's own settings file; the message above speaks of the
// program's folder instead.
const QString kNotSavedOwn
    = kTitle + QStringLiteral("|设置无法保存！请检查 %1 及其所在的文件夹是否可以写入，以及磁盘是否已满。");

// A settings window on fakes, loaded from the program folder, with a clip,
// a clip whose name differs only in case, one with a Chinese name, and a
// folder beside it.
struct Window {
    // With nullptr no settings file is made. The file has to be written before load, so that the
    // window starts from it.
    explicit Window(const char* settings = nullptr)
    {
        if (settings)
            fake.writeIni(inDir(settings));
        clip = fake.makeFile(QStringLiteral("clip.mp4"));
        fake.makeFile(QStringLiteral("Clip.mp4"));
        fake.makeFile(QStringLiteral("展厅.mp4"));
        // Exists, but is no video: the path for the case in which Apply must refuse a folder.
        QDir().mkdir(fake.dir.filePath(QStringLiteral("folder")));
        window.load();
    }

    // "%DIR" stands for the program folder.
    QByteArray inDir(const char* text) const { return QByteArray(text).replace("%DIR", fake.dir.path().toUtf8()); }

    // An ASSERT that fails in here leaves only this helper; the failure is recorded, but the
    // calling test goes on.
    void showActive()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Declared before the window, which is built on its platform, and therefore destroyed after
    // it.
    FakePlatform fake;
    FrmConfig window{fake.platform};
    QString clip;
};

// ---- Open -----------------------------------------------------------------

struct OpenCase {
    const char* name;
    std::optional<QString> answer; // nullopt: the operator cancels
    const char* box; // the path box afterwards
};

class OpenButton : public ::testing::TestWithParam<OpenCase> { };

// Cancelling counts as well: the path box then keeps its old text, but Apply is enabled all the
// same. Apply is switched off beforehand, so that finding it on shows that Open did it.
TEST_P(OpenButton, AsksForAVideoAndEnablesApply)
{
    const OpenCase& c = GetParam();
    Window w;
    w.showActive();
    w.window.Text_video1->setText(QStringLiteral("/old/hall.mp4"));
    w.window.Cmd_config->setEnabled(false);
    w.fake.dialog.answer = c.answer;

    QTest::mouseClick(w.window.Cmd_video1, Qt::LeftButton);

    // What the window asks of the dialog is the same whether the operator then chooses or cancels.
    EXPECT_EQ(w.fake.dialog.shown, 1);
    EXPECT_TRUE(w.fake.dialog.cancelError);
    EXPECT_EQ(w.fake.dialog.flags, 4);
    EXPECT_EQ(w.fake.dialog.filter,
        "All Files (*.*)|*.*|AVI Files (*.avi)|*.avi|mov Files(*.mov)|*.mov|mpg Files (*.mpg)|*.mpg|"
        "vob Files (*.vob)|*.vob");
    EXPECT_EQ(w.fake.dialog.filterIndex, 2);
    EXPECT_EQ(w.window.Text_video1->text(), c.box);
    EXPECT_TRUE(w.window.Cmd_config->isEnabled());
    EXPECT_TRUE(w.fake.messages.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, OpenButton,
    ::testing::Values(OpenCase{"chosen", QStringLiteral("/media/new clip.mp4"), "/media/new clip.mp4"},
        OpenCase{"cancelled", std::nullopt, "/old/hall.mp4"}),
    casenames::caseName);

// ---- The lists ------------------------------------------------------------

struct ListCase {
    const char* name;
    bool minutes; // which list
    std::function<void(QComboBox*)> act;
};

class ListChange : public ::testing::TestWithParam<ListCase> { };

// Three ways of touching a list, each tried on both: a key that moves the selection, choosing the
// selected entry again, and typing.
TEST_P(ListChange, EnablesApply)
{
    const ListCase& c = GetParam();
    Window w;
    w.showActive();
    QComboBox* list = c.minutes ? w.window.Combo_Loop_Minute : w.window.Combo_Loop_Second;
    list->setFocus();
    // Switched off only after the list has the focus, so that nothing but the action itself can
    // switch it on again.
    w.window.Cmd_config->setEnabled(false);
    c.act(list);
    EXPECT_TRUE(w.window.Cmd_config->isEnabled());
}

// Relies on the list starting at its first entry: one press moves it from position 0 to 1, which
// also shows that the key arrived.
void pressDown(QComboBox* list)
{
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), 1);
}
// Choosing the entry already selected from the open list changes nothing
// but is still a click on the list.
void chooseSameFromPopup(QComboBox* list)
{
    list->showPopup();
    ASSERT_TRUE(list->view()->isVisible());
    // The key goes to the open list's view, where Return chooses the current entry and closes the
    // list. The position stays 0, so a handler that listened only for changed selections would
    // miss this.
    QTest::keyClick(list->view(), Qt::Key_Return);
    EXPECT_FALSE(list->view()->isVisible());
    EXPECT_EQ(list->currentIndex(), 0);
}
// The digit goes into the list's text field and is not confirmed: typing alone must be enough to
// enable Apply.
void typeDigit(QComboBox* list)
{
    QTest::keyClicks(list->lineEdit(), QStringLiteral("7"));
}

INSTANTIATE_TEST_SUITE_P(Actions, ListChange,
    ::testing::Values(ListCase{"MinutesDownKey", true, pressDown}, ListCase{"SecondsDownKey", false, pressDown},
        ListCase{"MinutesChosenAgain", true, chooseSameFromPopup},
        ListCase{"SecondsChosenAgain", false, chooseSameFromPopup}, ListCase{"MinutesTyping", true, typeDigit},
        ListCase{"SecondsTyping", false, typeDigit}),
    casenames::caseName);

struct TypedCase {
    const char* name;
    bool minutes;
    Qt::Key finish; // Tab leaves the list, Return confirms the text
    // The default, position 1, stands for one minute; -1 leaves the minutes list without a
    // selection.
    int minute = 1; // selected in the minutes list
    // Position 1 in the minutes and 30 in the seconds give 1 * 60 + 30 = 90. Without a minute only
    // the seconds count, hence the "30" of the unselected cases.
    const char* stored = "90"; // looptime after Apply
};

class TypedNumber : public ::testing::TestWithParam<TypedCase> { };

// "12" is an entry of both lists, so a list that picked an entry matching
// its text would change its selection here. Once the list is left, and at
// Apply, it shows its entry again: what is stored.
TEST_P(TypedNumber, NeverChangesTheSelectionOrIsStoredAndGoesBackToTheEntry)
{
    const TypedCase& c = GetParam();
    Window w;
    w.showActive();
    w.window.Text_video1->setText(w.clip);
    w.window.Combo_Loop_Minute->setCurrentIndex(c.minute);
    w.window.Combo_Loop_Second->setCurrentIndex(30);
    QComboBox* list = c.minutes ? w.window.Combo_Loop_Minute : w.window.Combo_Loop_Second;
    const int selected = list->currentIndex();
    // With nothing selected there is no entry to go back to, so the text has to end up empty.
    const QString entry = selected < 0 ? QString() : list->itemText(selected);
    // An editable combo box can add confirmed text as a new entry; an unchanged count shows that
    // this one does not.
    const int count = list->count();
    list->setFocus();

    // Selected first so that the typed digits replace the shown entry instead of being added to
    // it.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), QStringLiteral("12"));
    ASSERT_EQ(list->lineEdit()->text(), "12");
    QTest::keyClick(list->lineEdit(), c.finish);
    // Only Tab takes the focus away, and with it the typed text. After Return the list still has
    // the focus, and the text may stand until Apply.
    if (c.finish == Qt::Key_Tab) {
        EXPECT_FALSE(list->hasFocus()) << "the text never lost the focus";
        EXPECT_EQ(list->lineEdit()->text(), entry) << "on leaving the list";
    } else {
        EXPECT_EQ(list->lineEdit()->text(), "12") << "the text went while the list had the focus";
    }

    EXPECT_EQ(list->currentIndex(), selected);
    EXPECT_EQ(list->count(), count);
    // Called directly, because a click on the button could itself take the focus from the list;
    // here Apply alone has to bring the entry back.
    w.window.applyClicked();
    EXPECT_EQ(list->lineEdit()->text(), entry) << "after Apply";
    // The typed 12 must not show up in the pause: a minutes list that took it would store 12 * 60
    // + 30 = 750.
    EXPECT_EQ(ReadIniString("config", "looptime", w.fake.iniPath()).toStdString(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Lists, TypedNumber,
    ::testing::Values(TypedCase{"MinutesThenTab", true, Qt::Key_Tab},
        TypedCase{"MinutesThenReturn", true, Qt::Key_Return}, TypedCase{"SecondsThenTab", false, Qt::Key_Tab},
        TypedCase{"SecondsThenReturn", false, Qt::Key_Return},
        TypedCase{"UnselectedMinutesThenTab", true, Qt::Key_Tab, -1, "30"},
        TypedCase{"UnselectedMinutesThenReturn", true, Qt::Key_Return, -1, "30"}),
    casenames::caseName);

// ---- Apply ----------------------------------------------------------------

struct ApplyCase {
    const char* name;
    const char* before; // the settings file, nullptr: none
    const char* box;
    int minute; // selected positions, -1 for none
    int second;
    const char* after; // nullptr: refused, the file as it was (or still absent)
};

class ApplyButton : public ::testing::TestWithParam<ApplyCase> { };

// A refused path leaves everything as it was, with one message and Apply still enabled. An
// accepted one is stored, announced once through applied, and switches Apply off. The settings
// file is compared byte for byte in both cases.
TEST_P(ApplyButton, StoresThePathAndThePause)
{
    const ApplyCase& c = GetParam();
    Window w(c.before);
    // Read after the window has loaded, so that the comparison below covers only what Apply does.
    const QByteArray before = w.fake.readIni();
    w.showActive();
    w.window.Text_video1->setText(QString::fromUtf8(w.inDir(c.box)));
    w.window.Combo_Loop_Minute->setCurrentIndex(c.minute);
    w.window.Combo_Loop_Second->setCurrentIndex(c.second);
    QSignalSpy applied(&w.window, &FrmConfig::applied);

    QTest::mouseClick(w.window.Cmd_config, Qt::LeftButton);

    if (!c.after) {
        EXPECT_EQ(w.fake.messages.shown, QStringList{kMissingVideo});
        EXPECT_EQ(applied.count(), 0);
        EXPECT_TRUE(w.window.Cmd_config->isEnabled());
        EXPECT_EQ(w.fake.readIni(), before);
        // Checked apart from the contents, so that an empty file made by a refused Apply would be
        // noticed too.
        EXPECT_EQ(QFileInfo::exists(w.fake.iniPath()), c.before != nullptr);
        return;
    }
    EXPECT_TRUE(w.fake.messages.shown.isEmpty()) << w.fake.messages.shown.join('\n').toStdString();
    EXPECT_EQ(applied.count(), 1);
    EXPECT_FALSE(w.window.Cmd_config->isEnabled());
    QByteArray after = w.inDir(c.after);
#ifdef Q_OS_WIN
    // A file made from nothing has Windows' line ends.
    if (!c.before)
        after.replace("\n", "\r\n");
#endif
    EXPECT_EQ(w.fake.readIni().toStdString(), after.toStdString());
}

// The pause is the minute position times 60 plus the second position: 30 and 60 give 1860, 2 and
// none give 120, none and 45 give 45. In UnchangedPath only the 5 under [Config] becomes 9; the
// comment, the spacing, the spelling of the keys, the line ends and the looptime under [other]
// must all survive.
INSTANTIATE_TEST_SUITE_P(Cases, ApplyButton,
    ::testing::Values(ApplyCase{"MissingFile", "[config]\r\nfilename=%DIR/old.mp4\r\nlooptime=5\r\n", "%DIR/gone.mp4",
                          1, 30, nullptr},
        ApplyCase{"Folder", nullptr, "%DIR/folder", 1, 30, nullptr},
        ApplyCase{"OnlyBlanks", nullptr, " \t ", 0, 5, nullptr},
        ApplyCase{"BlanksAroundAnExistingPath", nullptr, " \t%DIR/clip.mp4  ", 1, 30,
            "[config]\nfilename=%DIR/clip.mp4\nlooptime=90\n"},
        ApplyCase{"UnchangedPath",
            "; hall 2\r\n[Config]\r\nFileName = %DIR/clip.mp4  \r\nLoopTime=5\r\n\r\n[other]\r\nlooptime=7\r\n",
            "%DIR/clip.mp4", 0, 9,
            "; hall 2\r\n[Config]\r\nFileName = %DIR/clip.mp4  \r\nLoopTime=9\r\n\r\n[other]\r\nlooptime=7\r\n"},
        ApplyCase{"PathDifferingOnlyInCase", "[config]\nfilename=%DIR/Clip.mp4\nlooptime=5\n", "%DIR/clip.mp4", 0, 5,
            "[config]\nfilename=%DIR/clip.mp4\nlooptime=5\n"},
        // A file from a Chinese Windows machine ("大厅" in GB18030) keeps its
        // encoding, so the player reads back the new name.
        ApplyCase{"ChineseNameIntoAGb18030File", "; \xB4\xF3\xCC\xFC\n[config]\nfilename=%DIR/clip.mp4\nlooptime=5\n",
            "%DIR/展厅.mp4", 0, 5, "; \xB4\xF3\xCC\xFC\n[config]\nfilename=%DIR/\xD5\xB9\xCC\xFC.mp4\nlooptime=5\n"},
        ApplyCase{
            "LongestPause", nullptr, "%DIR/clip.mp4", 30, 60, "[config]\nfilename=%DIR/clip.mp4\nlooptime=1860\n"},
        ApplyCase{"SixtySeconds", nullptr, "%DIR/clip.mp4", 0, 60, "[config]\nfilename=%DIR/clip.mp4\nlooptime=60\n"},
        ApplyCase{
            "NoMinuteSelected", nullptr, "%DIR/clip.mp4", -1, 45, "[config]\nfilename=%DIR/clip.mp4\nlooptime=45\n"},
        ApplyCase{
            "NoSecondSelected", nullptr, "%DIR/clip.mp4", 2, -1, "[config]\nfilename=%DIR/clip.mp4\nlooptime=120\n"}),
    casenames::caseName);

// The video's file system answers Apply's question late, or never (a
// stalled share): the event loop goes on meanwhile; a second click while
// the question is under way adds nothing; no answer within the deadline is
// no video, and an answer after it changes nothing.
struct LateApplyCase {
    const char* name;
    FakeExistenceTest::Answers answers;
    bool exists; // the file in the box
    int answerAtMs; // -1: never
    bool stored; // else the missing video's message
};

class ApplyOnASlowShare : public ::testing::TestWithParam<LateApplyCase> { };

TEST_P(ApplyOnASlowShare, ActsOnceOnTheAnswerOrOnItsAbsenceAtTheDeadline)
{
    const LateApplyCase& c = GetParam();
    // The file starts with another path and pause, so that any write in a refused case would
    // change its bytes.
    Window w("[config]\nfilename=%DIR/old.mp4\nlooptime=5\n");
    const QByteArray before = w.fake.readIni();
    w.showActive();
    w.window.Text_video1->setText(c.exists ? w.clip : w.fake.dir.filePath(QStringLiteral("gone.mp4")));
    w.window.Combo_Loop_Second->setCurrentIndex(7);
    w.fake.existence.answers = c.answers;
    // Taken after the window has loaded, so that only Apply's own questions are counted.
    const int askedBefore = w.fake.existence.asked;
    QSignalSpy applied(&w.window, &FrmConfig::applied);

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w.window.Cmd_config, Qt::LeftButton);
    QTest::mouseClick(w.window.Cmd_config, Qt::LeftButton);
    EXPECT_EQ(w.fake.existence.asked, askedBefore + 1) << "asked again while the first question was under way";
    EXPECT_TRUE(w.fake.messages.shown.isEmpty()) << "acted before any answer";
    EXPECT_EQ(applied.count(), 0);
    if (c.answerAtMs >= 0) {
        QTest::qWait(c.answerAtMs);
        w.fake.existence.answerNow();
    }
    // Either outcome counts as acting; which of the two was right is checked further down.
    const auto acted = [&] { return applied.count() > 0 || !w.fake.messages.shown.isEmpty(); };
    ASSERT_TRUE(QTest::qWaitFor(acted, 3000)) << "nothing done 3 s after Apply";
    const qint64 actedAfter = clock.elapsed();
    // Late answers and further deadlines have their time to do more.
    QTest::qWait(300);
    w.fake.existence.answerNow();
    QTest::qWait(1200);

    if (c.answerAtMs < 0 || c.answerAtMs > 1000) {
        EXPECT_GE(actedAfter, 1000) << "counted as no answer before the deadline";
    }
    // With the lower bound above, this places the deadline between 1000 and 2000 ms after the
    // click. An answer that comes in time has to be acted on within the same upper bound.
    EXPECT_LE(actedAfter, 2000);
    if (c.stored) {
        EXPECT_TRUE(w.fake.messages.shown.isEmpty()) << w.fake.messages.shown.join('\n').toStdString();
        EXPECT_EQ(applied.count(), 1);
        EXPECT_EQ(ReadIniString("config", "filename", w.fake.iniPath()), w.clip);
        EXPECT_EQ(ReadIniString("config", "looptime", w.fake.iniPath()), "7");
        return;
    }
    // Exactly one message: neither the ignored second click nor an answer after the deadline may
    // add another.
    EXPECT_EQ(w.fake.messages.shown, QStringList{kMissingVideo});
    EXPECT_EQ(applied.count(), 0);
    EXPECT_EQ(w.fake.readIni(), before);
    EXPECT_TRUE(w.window.Cmd_config->isEnabled());
    // Once told, the operator may try again: a question of its own.
    QTest::mouseClick(w.window.Cmd_config, Qt::LeftButton);
    // Two questions in all, the first click's and this one's; the click made while the first was
    // under way never asked.
    EXPECT_EQ(w.fake.existence.asked, askedBefore + 2);
}

// 300 ms lies within the deadline and 1400 ms beyond it. In the two last cases the file does
// exist, yet it is refused, because no answer came in time.
INSTANTIATE_TEST_SUITE_P(Shares, ApplyOnASlowShare,
    ::testing::Values(LateApplyCase{"ThereAnsweredLate", FakeExistenceTest::Answers::WhenTold, true, 300, true},
        LateApplyCase{"MissingAnsweredLate", FakeExistenceTest::Answers::WhenTold, false, 300, false},
        LateApplyCase{"ThereAnsweredAfterTheDeadline", FakeExistenceTest::Answers::WhenTold, true, 1400, false},
        LateApplyCase{"ThereNeverAnswered", FakeExistenceTest::Answers::Never, true, -1, false}),
    casenames::caseName);

// Each failure mode fails the write even for root, who may write into a
// read-only folder.
struct WriteFailureCase {
    const char* name;
    // Makes the settings file impossible to write; runs before the program starts.
    std::function<void(FakePlatform&)> spoil;
    bool accountsOwnFile = false; // the file that could not be written; else the one beside the program
};

class ApplyWriteFailure : public ::testing::TestWithParam<WriteFailureCase> { };

// Where an account's own settings folder is made.
#ifdef Q_OS_WIN
constexpr const char* kConfigHomeVariable = "APPDATA";
#else
constexpr const char* kConfigHomeVariable = "XDG_CONFIG_HOME";
#endif

// As an ordinary account, which a read-only program folder stops, in a
// child of its own, which keeps the environment the case sets.
TEST_P(ApplyWriteFailure, KeepsTheWindowAndStartsNoPlayer)
{
    unprivileged::run({}, [] {
        Program program;
        const QString clip = program.fake.makeFile(QStringLiteral("clip.mp4"));
        // Comes after the clip is made, since some cases close the folder to writing, and before
        // the start, since the place of the settings is settled when a window loads.
        GetParam().spoil(program.fake);
        const QByteArray settingsBefore = program.fake.readIni();
        program.start();
        FrmConfig* window = program.settings();
        ASSERT_NE(window, nullptr);
        window->Text_video1->setText(clip);

        QTest::mouseClick(window->Cmd_config, Qt::LeftButton);
        QCoreApplication::processEvents();

        // The message has to name the file that could not be written. For an account's own file
        // the expected path is put together here from the same variable that the case has set.
        EXPECT_EQ(program.fake.messages.shown,
            QStringList{GetParam().accountsOwnFile ? kNotSavedOwn.arg(configPathIn(
                            QDir::toNativeSeparators(qEnvironmentVariable(kConfigHomeVariable) + "/loopplayer")))
                                                   : kNotSaved});
        // The same window as before, not a new one opened in its place; the checks below still use
        // the pointer.
        ASSERT_EQ(program.settings(), window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->Cmd_config->isEnabled());
        EXPECT_EQ(program.player(), nullptr);
        EXPECT_EQ(program.ends(), 0);
        EXPECT_EQ(program.fake.readIni(), settingsBefore);
        // Opened again at the end, because files in a read-only folder cannot be removed.
        unprivileged::setAccess(program.fake.dir.path(), unprivileged::Access::Full);
    });
}

// The first two cases need no permissions to fail: a folder cannot be replaced by a file, and
// nothing can be created below a plain file. The other two make the program folder read-only,
// which sends the write to the account's own file.
INSTANTIATE_TEST_SUITE_P(Modes, ApplyWriteFailure,
    ::testing::Values(WriteFailureCase{"FolderInPlaceOfTheFile", [](FakePlatform& f) { QDir().mkdir(f.iniPath()); }},
        WriteFailureCase{"ProgramFolderIsAFile",
            [](FakePlatform& f) { f.platform.programDir = f.makeFile(QStringLiteral("not-a-folder")); }},
        // An installed copy whose account cannot have a config folder.
        WriteFailureCase{"AccountConfigFolderCannotBeMade",
            [](FakePlatform& f) {
                f.writeIni("[config]\nfilename=/srv/admin.mp4\nlooptime=90\n");
                // The config home is a plain file, so no loopplayer folder can be made in it.
                qputenv(kConfigHomeVariable, f.makeFile(QStringLiteral("not-a-folder")).toLocal8Bit());
                unprivileged::setAccess(f.dir.path(), unprivileged::Access::ReadOnly);
            },
            true},
        // An installed copy whose account's own file is there but cannot be
        // replaced.
        WriteFailureCase{"AccountFileCannotBeReplaced",
            [](FakePlatform& f) {
                const QString own = f.dir.filePath(QStringLiteral("home/loopplayer"));
                QDir().mkpath(own);
                QFile file(own + QStringLiteral("/videoconfig.ini"));
                file.open(QIODevice::WriteOnly);
                file.write("[config]\nfilename=/srv/mine.mp4\nlooptime=5\n");
                file.close();
                // Replacing a file atomically needs write access to its folder, so closing the
                // folder is enough to stop it.
                unprivileged::setAccess(own, unprivileged::Access::ReadOnly);
                qputenv(kConfigHomeVariable, f.dir.filePath(QStringLiteral("home")).toLocal8Bit());
                // Closed last, because the account's home lies inside this folder and had to be
                // made first.
                unprivileged::setAccess(f.dir.path(), unprivileged::Access::ReadOnly);
            },
            true}),
    casenames::caseName);

// The whole way from Apply to the player: the path and the pause chosen here must be the ones the
// player runs with. The minutes stay at their first entry, so the pause is the 7 seconds alone.
TEST(ApplyHandOver, ShowsThePlayerAndUnloadsTheSettingsWindow)
{
    Program program;
    const QString clip = program.fake.makeFile(QStringLiteral("clip.mp4"));
    program.start();
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    window->Text_video1->setText(clip);
    window->Combo_Loop_Second->setCurrentIndex(7);

    QTest::mouseClick(window->Cmd_config, Qt::LeftButton);
    QCoreApplication::processEvents();

    // Asked through program again: once the settings window is unloaded, the window pointer may no
    // longer be used.
    EXPECT_EQ(program.settings(), nullptr);
    ASSERT_NE(program.player(), nullptr);
    EXPECT_TRUE(program.player()->isVisible());
    EXPECT_EQ(program.player()->videoPath(), clip);
    EXPECT_EQ(program.player()->loopSeconds(), 7);
    EXPECT_EQ(program.ends(), 0);
}

// ---- Shut down and the logo -----------------------------------------------

struct ShutdownCase {
    const char* name;
    const char* setting; // nullptr: none
    QStringList started; // program, then its arguments
};

class ShutdownButton : public ::testing::TestWithParam<ShutdownCase> { };

// The button only starts the command. The program neither ends nor closes its window, but goes on
// until the system stops it.
TEST_P(ShutdownButton, StartsTheCommandWithoutAShellAndKeepsRunning)
{
    const ShutdownCase& c = GetParam();
    Program program;
    if (c.setting)
        program.fake.writeIni(QByteArray("[config]\nshutdowncommand=") + c.setting + "\n");
    program.start();
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);

    QTest::mouseClick(window->Cmd_shutdown, Qt::LeftButton);
    QCoreApplication::processEvents();

    // Compares the whole list, so that a second process, or a word split in the wrong place, fails
    // the test.
    EXPECT_EQ(program.fake.processes.started, QList<QStringList>{c.started});
    EXPECT_TRUE(program.fake.messages.shown.isEmpty());
    EXPECT_EQ(program.settings(), window);
    EXPECT_EQ(program.ends(), 0);
}

#ifdef Q_OS_WIN
const QStringList kSystemShutdown = {"shutdown", "-s", "-t", "0"};
#else
const QStringList kSystemShutdown = {"systemctl", "poweroff"};
#endif

// A blank setting counts as none. Quotes hold words together and are dropped, so "/opt/hall
// tools/off" stays one program name in spite of its blank. Shell characters have no meaning:
// "poweroff;" is the program's name with its semicolon, and $HOME is passed on unexpanded.
INSTANTIATE_TEST_SUITE_P(Commands, ShutdownButton,
    ::testing::Values(ShutdownCase{"Default", nullptr, kSystemShutdown}, ShutdownCase{"Blank", "   ", kSystemShutdown},
        ShutdownCase{"WithArguments", "/sbin/shutdown -h now", {"/sbin/shutdown", "-h", "now"}},
        ShutdownCase{"QuotedArguments", R"("/opt/hall tools/off" --reason "end of day")",
            {"/opt/hall tools/off", "--reason", "end of day"}},
        ShutdownCase{"ShellSyntaxStaysText", "poweroff; rm -rf $HOME > /dev/null",
            {"poweroff;", "rm", "-rf", "$HOME", ">", "/dev/null"}}),
    casenames::caseName);

struct LogoCase {
    const char* name;
    const char* setting; // nullptr: none
    const char* opened; // nullptr: ignored
};

class LogoClick : public ::testing::TestWithParam<LogoCase> { };

TEST_P(LogoClick, OpensOnlyAWebPage)
{
    const LogoCase& c = GetParam();
    // The temporary string lives until the window is constructed, and the constructor makes its
    // own copy of the text, so the pointer is not needed afterwards.
    Window w(c.setting ? (std::string("[config]\nhomepage=") + c.setting + "\n").c_str() : nullptr);
    w.showActive();

    QTest::mouseClick(w.window.Image1, Qt::LeftButton);

    QStringList opened;
    for (const QUrl& url : w.fake.urls.opened)
        opened << url.toString();
    EXPECT_EQ(opened, c.opened ? QStringList{c.opened} : QStringList{});
    // An address that is turned down must not be run as a program either, as "/usr/bin/xterm"
    // could be.
    EXPECT_TRUE(w.fake.processes.started.isEmpty());
}

// Those that open have the scheme http or https and a host. The upper-case address comes back with
// scheme and host in lower case, as QUrl stores them. Other schemes, bare paths, a missing scheme
// and a missing host are ignored without a message.
INSTANTIATE_TEST_SUITE_P(Addresses, LogoClick,
    ::testing::Values(LogoCase{"BuildDefault", nullptr, LOOPPLAYER_HOMEPAGE},
        LogoCase{"Https", "https://hall.example.org/visit?x=1", "https://hall.example.org/visit?x=1"},
        LogoCase{"UpperCaseHttp", "HTTP://Hall.Example.org/", "http://hall.example.org/"},
        LogoCase{"File", "file:///etc/passwd", nullptr}, LogoCase{"Javascript", "javascript:alert(1)", nullptr},
        LogoCase{"PlainPath", "/usr/bin/xterm", nullptr}, LogoCase{"NoScheme", "www.example.org", nullptr},
        LogoCase{"NoHost", "http:///index.html", nullptr}, LogoCase{"Ftp", "ftp://example.org/", nullptr},
        LogoCase{"Garbage", "%%zz not an address", nullptr}),
    casenames::caseName);

// ---- Ending the program ---------------------------------------------------

struct EndCase {
    const char* name;
    std::function<void(FrmConfig&)> act;
};

class ProgramEnd : public ::testing::TestWithParam<EndCase> { };

// Whatever way is taken, the program must end exactly once and leave neither window behind, and no
// player may be started on the way out.
TEST_P(ProgramEnd, EndsAtOnce)
{
    Program program;
    program.start();
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Still zero here, so that the end counted below can only come from the action.
    EXPECT_EQ(program.ends(), 0);

    GetParam().act(*window);
    QCoreApplication::processEvents();

    EXPECT_EQ(program.ends(), 1);
    EXPECT_EQ(program.settings(), nullptr);
    EXPECT_EQ(program.player(), nullptr);
}

// Escape goes to whichever widget has the focus.
std::function<void(FrmConfig&)> escapeIn(const char* control)
{
    return [control](FrmConfig& window) {
        auto* target = window.findChild<QWidget*>(QLatin1String(control));
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QWidget* focus = QApplication::focusWidget();
        // A control may pass the focus on to a widget inside it; the key is then sent to the
        // widget that really has it.
        ASSERT_TRUE(focus == target || target->isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Escape);
    };
}

// Takes a pointer to the member, not to a list, because the cases are set up before any window
// exists.
std::function<void(FrmConfig&)> escapeInOpenList(QComboBox* FrmConfig::*list)
{
    return [list](FrmConfig& window) {
        (window.*list)->showPopup();
        QAbstractItemView* view = (window.*list)->view();
        ASSERT_TRUE(view->isVisible());
        // The open list receives the key first. A single Escape has to end the program, not merely
        // close the list.
        QTest::keyClick(view, Qt::Key_Escape);
    };
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEnd,
    ::testing::Values(EndCase{"ExitButton", [](FrmConfig& w) { QTest::mouseClick(w.Cmd_exit, Qt::LeftButton); }},
        EndCase{"TitleBarClose", [](FrmConfig& w) { w.close(); }},
        EndCase{"EscapeInSeconds", escapeIn("Combo_Loop_Second")},
        EndCase{"EscapeInMinutes", escapeIn("Combo_Loop_Minute")}, EndCase{"EscapeInPath", escapeIn("Text_video1")},
        EndCase{"EscapeOnApply", escapeIn("Cmd_config")}, EndCase{"EscapeOnShutdown", escapeIn("Cmd_shutdown")},
        EndCase{"EscapeOnOpen", escapeIn("Cmd_video1")}, EndCase{"EscapeOnExit", escapeIn("Cmd_exit")},
        EndCase{"EscapeInOpenMinuteList", escapeInOpenList(&FrmConfig::Combo_Loop_Minute)},
        EndCase{"EscapeInOpenSecondList", escapeInOpenList(&FrmConfig::Combo_Loop_Second)}),
    casenames::caseName);

// The desktop's own boxes, parented to the window: Escape in one of them is
// the box's, not the window's. Ending the program from inside the box would
// unload the window, and the box with it, while the box is still open.
struct ModalCase {
    const char* name;
    std::function<void(FrmConfig&)> open; // returns when the box is closed
};

class EscapeInModalBox : public ::testing::TestWithParam<ModalCase> { };

TEST_P(EscapeInModalBox, DismissesTheBoxAndKeepsTheProgram)
{
    // The real Qt boxes replace two of the fakes, since only they open a modal window. Declared
    // before the program, they outlive it.
    QtMessageBox messages;
    QtFileDialog dialog;
    Program program;
    program.fake.platform.messages = &messages;
    program.fake.platform.fileDialog = &dialog;
    program.start();
    FrmConfig* window = program.settings();
    ASSERT_NE(window, nullptr);
    // No such file exists, so Apply brings up its message. The Open case uses the same text to
    // show that a dismissed dialog leaves the path alone.
    window->Text_video1->setText(QStringLiteral("/nowhere/clip.mp4"));

    QObject timers; // ends the timers with the test
    QPointer<QWidget> box;
    bool forced = false;
    // Set before the box is opened, because the opening call returns only when the box is closed;
    // the timer fires in the event loop that runs meanwhile.
    QTimer::singleShot(0, &timers, [&] {
        box = QApplication::activeModalWidget();
        // Without a focused child the key goes to the box itself.
        if (box)
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.data(), Qt::Key_Escape);
    });
    // Should the Escape not close the box, it is closed so the test ends.
    QTimer::singleShot(2000, &timers, [&] {
        if (QWidget* open = QApplication::activeModalWidget()) {
            // Remembered so that a box which ignored Escape fails the test instead of holding it
            // up for ever.
            forced = true;
            open->close();
        }
    });
    GetParam().open(*window);
    QCoreApplication::processEvents();

    EXPECT_FALSE(forced) << "Escape did not close the box";
    EXPECT_EQ(program.ends(), 0);
    // The same window is still loaded, so Escape reached the box alone and was not taken as a wish
    // to end the program.
    ASSERT_EQ(program.settings(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Text_video1->text(), "/nowhere/clip.mp4");
}

INSTANTIATE_TEST_SUITE_P(Boxes, EscapeInModalBox,
    ::testing::Values(ModalCase{"MissingVideoMessage", [](FrmConfig& w) { w.applyClicked(); }},
        ModalCase{"OpenDialog", [](FrmConfig& w) { w.openClicked(); }}),
    casenames::caseName);

} // namespace
