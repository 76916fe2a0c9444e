// What the log says about plays on the real engine (null outputs), a
// missing file, the start-up decision and Apply: the words an operator
// looks for, one line per event and none per tick; the engine's messages
// only through the log.

#include "casenames.h"
#include "engineclips.h"
#include "fakes.h"
#include "form1.h"
#include "frmconfig.h"
#include "logcapture.h"
#include "logging.h"
#include "mediacontrol.h"
#include "mpvmediacontrol.h"
#include "program.h"
#include "qtplatform.h"
#include "settings.h"
#include "standarderror.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#undef MessageBox
#endif

namespace {

using casenames::PrintTo;

// What is written to this process's standard output and error while it
// lives, bypassing the log.
class TerminalCapture {
public:
    // Swaps descriptors 1 and 2 for a temporary file, keeping duplicates of the old ones so that
    // restore() can put them back. Working at descriptor level also catches code that writes
    // without going through stdio or the log.
    TerminalCapture()
    {
        m_file.open();
        // Text still buffered from before the capture has to go out to the old streams now;
        // flushed later, it would land in the file and count as written during the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = dup(1);
        m_err = dup(2);
#ifdef Q_OS_WIN
        // A descriptor of its own (the file's own handle stays the file's),
        // and the system's standard handles too, which Windows code writes to.
        m_file.close();
        const int fd = _wopen(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(m_file.fileName()).utf16()),
            _O_WRONLY | _O_BINARY);
        dup2(fd, 1);
        dup2(fd, 2);
        // Descriptors 1 and 2 hold the file open by themselves, so the extra one can go.
        close(fd);
        // Kept so that restore() can give the system's handles back along with the descriptors.
        m_outHandle = GetStdHandle(STD_OUTPUT_HANDLE);
        m_errHandle = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
#else
        dup2(m_file.handle(), 1);
        dup2(m_file.handle(), 2);
#endif
    }
    // Puts the streams back even when a failed ASSERT leaves the test early. After text() it has
    // nothing left to do.
    ~TerminalCapture()
    {
        restore();
    }
    TerminalCapture(const TerminalCapture&) = delete;
    TerminalCapture& operator=(const TerminalCapture&) = delete;

    // Ends the capture as well as reading it: the streams are restored first, which flushes what
    // stdio still holds into the file. What is written after the call goes to the real streams and
    // is not in the result.
    QByteArray text()
    {
        restore();
        QFile written(m_file.fileName());
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    // Runs from both text() and the destructor; m_out below zero marks that the streams are
    // already back, so a second call does not close the saved descriptors twice.
    void restore()
    {
        if (m_out < 0)
            return;
        // Must come before the dup2 calls, while 1 and 2 still lead to the file, or the buffered
        // end of the captured text would appear on the real streams.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_out, 1);
        dup2(m_err, 2);
        close(m_out);
        close(m_err);
        m_out = m_err = -1;
#ifdef Q_OS_WIN
        SetStdHandle(STD_OUTPUT_HANDLE, m_outHandle);
        SetStdHandle(STD_ERROR_HANDLE, m_errHandle);
#endif
    }

#ifdef Q_OS_WIN
    HANDLE m_outHandle = nullptr;
    HANDLE m_errHandle = nullptr;
#endif
    // Removed from disk when the object goes, so text() has to be called while the capture lives.
    QTemporaryFile m_file;
    // Duplicates of the original standard output and error, owned here; -1 when there is nothing
    // to restore.
    int m_out = -1;
    int m_err = -1;
};

// Each test gets a fake platform of its own, with the real engine behind it, while the directory
// of clips is made once and shared by the suite.
class Log : public ::testing::Test {
protected:
    // The clips are made by the first test: a set-up that fails there fails
    // every test (googletest would skip them all after a failed suite set-up).
    void SetUp() override
    {
        if (!s_clips) {
            s_clips = new QTemporaryDir;
            engineclips::makeClip(clip("clip.mp4"), 1);
            QFile text(s_clips->filePath("notes.avi"));
            if (!text.open(QIODevice::WriteOnly))
                ADD_FAILURE() << "cannot write " << text.fileName().toStdString();
            // A video's extension on plain text, so that the refusal has to come from the content
            // and not from the name.
            text.write("this is a text file, not a video\n");
            // Kept for the whole run, because the later tests find s_clips set and skip this
            // block: without the flag they would go on with clips that do not exist.
            s_clipsFailed = HasFailure();
        }
        ASSERT_FALSE(s_clipsFailed) << "the clips could not be made";
        fake.platform.createMediaControl = &engineclips::nullEngine;
    }
    // Deleting the QTemporaryDir removes the clips from disk. The null pointer makes the next
    // SetUp() build them again if the suite is repeated in one process.
    static void TearDownTestSuite()
    {
        delete s_clips;
        s_clips = nullptr;
    }
    // Filter rules hold for the whole process, so they are reset here, where a test that stopped
    // at a failed ASSERT still passes.
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
    // Dereferences s_clips, so it can be used only once SetUp() has made the directory.
    static QString clip(const QString& name) { return s_clips->filePath(name); }
    // The pause is in seconds. Values that are not plain numbers of this kind, or that must reach
    // the file as exact text, are written with fake.writeIni() directly.
    void writeSettings(const QString& video, int pause)
    {
        fake.writeIni("[config]\nfilename=" + video.toUtf8() + "\nlooptime=" + QByteArray::number(pause) + "\n");
    }

    FakePlatform fake;
    static inline QTemporaryDir* s_clips = nullptr;
    static inline bool s_clipsFailed = false;
};

TEST_F(Log, EachPlaySaysWhenItStartsAndHowLongItPlayedAndNothingDuringThePause)
{
    writeSettings(clip("clip.mp4"), 2);
    LogCapture log;
    TerminalCapture terminal;
    {
        // The inner scope destroys the player before the terminal is read, so what the engine
        // writes while shutting down is checked too.
        Form1 player(fake.platform);
        player.load();
        // Two ends are needed to have one whole pause between plays in the log.
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.matching("ended after").size() >= 2; }, 20000)) << log.all();
    }
    const QByteArray written = terminal.text();
    EXPECT_TRUE(written.isEmpty()) << "written past the log: " << written.toStdString();

    // The path goes into a regular expression, so it is escaped: its dots and, on Windows, its
    // backslashes would otherwise act as pattern characters.
    EXPECT_EQ(log.matching(QStringLiteral("^loopplayer\\.player: video \"%1\", pause 2 s$")
                               .arg(QRegularExpression::escape(clip("clip.mp4"))))
                  .size(),
        1)
        << log.all();
    const QStringList plays = log.matching("^loopplayer\\.media: ");
    // At least four and not exactly four, since a third play may begin before the player is
    // destroyed.
    ASSERT_GE(plays.size(), 4) << log.all();
    // Start, end, start, end: the pause of two ticks in between is silent.
    EXPECT_EQ(plays[0], QStringLiteral("loopplayer.media: playing \"%1\"").arg(clip("clip.mp4")));
    EXPECT_TRUE(plays[1].contains(QRegularExpression("^loopplayer\\.media: play ended after [0-9]+\\.[0-9] s$")))
        << plays[1].toStdString();
    EXPECT_EQ(plays[2], plays[0]);
    const qsizetype firstEnd = log.lines().indexOf(plays[1]);
    // The search starts at the first end because both starts have the same text; from the top it
    // would find the first play again.
    const qsizetype secondStart = log.lines().indexOf(plays[2], firstEnd);
    // Neighbouring positions in the full list prove that no line of any category was logged during
    // the pause.
    EXPECT_EQ(secondStart, firstEnd + 1) << log.all();
}

TEST_F(Log, AMissingFileIsToldOnceAndHowOftenWhenItIsBack)
{
    const QString video = clip("coming.mp4");
    // With no pause between tries, the failures that the test counts follow each other quickly.
    writeSettings(video, 0);
    LogCapture log;
    Form1 player(fake.platform);
    QList<int> states;
    // Connected before load() so that the first failure is counted as well.
    QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) { states << s; });
    player.load();
    // Three stops stand for three failed tries, yet the log may hold a single line about them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.count(PlayState::Stopped) >= 3; }, 15000));
    EXPECT_EQ(log.matching(QStringLiteral("^loopplayer\\.media: cannot play \"%1\": file missing$")
                               .arg(QRegularExpression::escape(video)))
                  .size(),
        1)
        << log.all();

    // The file appears while the player is still trying, so a later try succeeds without a new
    // load(). That first success is where the held-back count is told.
    ASSERT_TRUE(QFile::copy(clip("clip.mp4"), video));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.matching("playing").isEmpty(); }, 15000)) << log.all();
    const QStringList repeated = log.matching("^loopplayer\\.media: \\(the failure before came [0-9]+ more times\\)$");
    EXPECT_EQ(repeated.size(), 1) << log.all();
    // The directory is shared with the other tests, so the file is taken out again.
    QFile::remove(video);
}

// Drives the media control without a Form1, so each case is one setURL() and the stop that follows
// it.
TEST_F(Log, WhatCannotBePlayedIsToldInPlainWordsWithTheEnginesOwnMessage)
{
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case c : {Case{"notes.avi", "not a video"}, Case{"", "no video file is set"}}) {
        LogCapture log;
        TerminalCapture terminal;
        QWidget window;
        auto media = fake.platform.createMediaControl(&window);
        // Follows the latest state, so it turns true when the control reports Stopped and false
        // again on another state.
        bool stopped = false;
        QObject::connect(
            media.get(), &MediaControl::playStateChange, [&](int s) { stopped = s == PlayState::Stopped; });
        // The unset case needs an empty path; clip("") would give the path of the directory
        // instead.
        const QString path = *c.name ? clip(c.name) : QString();
        media->setURL(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, 15000)) << c.name;
        // The pattern has no end anchor, so more detail may follow the plain reason on the line.
        EXPECT_EQ(log.matching(QStringLiteral("^loopplayer\\.media: cannot play \"%1\": %2")
                                   .arg(QRegularExpression::escape(path), c.reason))
                      .size(),
            1)
            << log.all();
        // Only the file case requires a message from mpv; for the empty path the control's own
        // line is enough.
        if (*c.name) {
            EXPECT_FALSE(log.matching("^loopplayer\\.mpv: mpv (error|warn|fatal) \\[").isEmpty()) << log.all();
        }
        // Destroyed before the terminal is read, so that output from the engine's shutdown counts,
        // and before the window it was given.
        media.reset();
        const QByteArray written = terminal.text();
        EXPECT_TRUE(written.isEmpty()) << "written past the log: " << written.toStdString();
    }
}

TEST_F(Log, TheStartSaysWhichSettingsFileVideoAndPause)
{
    const QString video = clip("clip.mp4");
    writeSettings(video, 90);
    LogCapture log;
    FrmConfig window(fake.platform);
    ASSERT_EQ(loaded(window), FrmConfig::LoadOutcome::StartPlayer);
    // One line has to carry all of it: the settings file, the video, that it was found, and the
    // pause.
    EXPECT_EQ(log.matching(QStringLiteral("^loopplayer\\.launch: settings file \"%1\": video \"%2\" \\(found, playing "
                                          "it\\), pause \"90\" s$")
                               .arg(QRegularExpression::escape(fake.iniPath()), QRegularExpression::escape(video)))
                  .size(),
        1)
        << log.all();
}

// Checks go by silently; the video's coming is one line with its time, and
// the start then runs as an unattended one, with the same lines.
TEST_F(Log, AVideoThatComesLateIsToldWithItsTimeAndNothingPerCheck)
{
    Program program;
    const QString video = program.fake.dir.filePath(QStringLiteral("late.mp4"));
    program.fake.writeIni("[config]\nfilename=" + video.toUtf8() + "\nlooptime=90\n");
    LogCapture log;
    program.start();
    // The quotation marks are part of the escaped text, so the patterns below match the whole
    // quoted path and not just the end of a longer one.
    const QString quoted = QRegularExpression::escape(QStringLiteral("\"%1\"").arg(video));
    EXPECT_EQ(log.matching("^loopplayer\\.launch: waiting for " + quoted).size(), 1) << log.all();
    const qsizetype beforeChecks = log.lines().size();
    // The fake timer moves without real waiting: 5000 ms gives five ticks, one for each second.
    program.fake.watchTimer.advance(5000);
    QCoreApplication::processEvents();
    // Shows that the checks really ran; without it the silence below could also mean that nothing
    // was checked.
    EXPECT_EQ(program.fake.watchTimer.ticks, 5);
    EXPECT_EQ(log.lines().size(), beforeChecks) << log.all();

    program.fake.makeFile(QStringLiteral("late.mp4"));
    // The sixth check is the first to find the file: 5000 ms and 1000 ms make the 6.0 s expected
    // in the log.
    program.fake.watchTimer.advance(1000);
    QCoreApplication::processEvents();
    ASSERT_NE(program.player(), nullptr) << log.all();
    EXPECT_EQ(log.matching("^loopplayer\\.launch: video " + quoted + " appeared 6\\.0 s after the start").size(), 1)
        << log.all();
    EXPECT_EQ(log.matching("^loopplayer\\.launch: settings file .*: video " + quoted
                     + " \\(found, playing it\\), pause \"90\" s$")
                  .size(),
        1)
        << log.all();
}

// The line names just the values that changed: the first case starts from another path and expects
// both keys, the second starts from the same path and expects looptime alone.
TEST_F(Log, ApplySaysWhatItWrote)
{
    struct Case {
        bool pathChanged;
        QString expected;
    };
    const QString video = clip("clip.mp4");
    for (const Case& c : {Case{true, QStringLiteral("filename=\"%1\", looptime=75").arg(video)},
             Case{false, QStringLiteral("looptime=75")}}) {
        // The stored pause of 5 differs from the 75 chosen below, so looptime has to be written in
        // both cases.
        writeSettings(c.pathChanged ? QStringLiteral("/elsewhere.mp4") : video, 5);
        LogCapture log;
        FrmConfig window(fake.platform);
        window.load();
        window.Text_video1->setText(video);
        window.Combo_Loop_Minute->setCurrentIndex(1);
        // Index 1 for the minutes and 15 for the seconds give 1 * 60 + 15 = 75.
        window.Combo_Loop_Second->setCurrentIndex(15);
        window.applyClicked();
        EXPECT_EQ(
            log.matching(QStringLiteral("^loopplayer\\.launch: Apply wrote %1 to \"%2\"$")
                             .arg(QRegularExpression::escape(c.expected), QRegularExpression::escape(fake.iniPath())))
                .size(),
            1)
            << log.all();
    }
}

// The limit itself, 32767, is accepted silently. Size is judged before sign: -40000 is told as too
// large and read as 0, while -5 is within range and told as negative.
TEST_F(Log, APauseTheCycleCannotHonourIsToldWithWhatWillHappen)
{
    struct Case {
        const char* stored;
        const char* expected; // nullptr: nothing to tell
    };
    for (const Case c :
        {Case{"-5", "the pause of -5 s is negative: the video plays once and then the screen stays black"},
            Case{"40000", "the pause of 40000 s is more than the cycle can count (32767 s at most): read as 0"},
            Case{"-40000", "the pause of -40000 s is more than the cycle can count (32767 s at most): read as 0"},
            Case{"32767", nullptr}, Case{"0", nullptr}, Case{"90", nullptr}}) {
        // Written as raw text so that each stored value reaches the file as it stands. The video
        // is missing on purpose, as the pause is told by load() whether or not anything can play.
        fake.writeIni(
            QByteArray("[config]\nfilename=") + clip("missing.mp4").toUtf8() + "\nlooptime=" + c.stored + "\n");
        LogCapture log;
        Form1 player(fake.platform);
        player.load();
        // The list holds every line that begins this way, so comparing it whole also rules out a
        // second one.
        const QStringList told = log.matching("^loopplayer\\.player: the pause of ");
        if (c.expected)
            EXPECT_EQ(told, QStringList{QStringLiteral("loopplayer.player: ") + c.expected}) << c.stored;
        else
            EXPECT_TRUE(told.isEmpty()) << c.stored << ": " << log.all();
    }
}

TEST_F(Log, SkippedStepsAreDebugLinesThatTheLoggingRulesSwitchOn)
{
    writeSettings(clip("missing.mp4"), 5);
    for (const bool on : {false, true}) {
        // Set before load(), which is where the step is skipped. The empty rules of the first
        // round leave the category at its default, which shows no debug lines.
        QLoggingCategory::setFilterRules(on ? QStringLiteral("loopplayer.steps.debug=true") : QString());
        LogCapture log;
        Form1 player(fake.platform);
        player.load();
        // The real control has no member of that name.
        const QStringList skipped
            = log.matching("^loopplayer\\.steps: step skipped: .*Form1::load.* - .*EnableFullScreenControls");
        EXPECT_EQ(skipped.size(), on ? 1 : 0) << log.all();
    }
}

// Under systemd the journal reads a priority from the start of each line
// on standard error, and stamps the time itself; anywhere else (a file, a
// terminal, a stream the variable does not name) each line has its time.
struct JournalCase {
    const char* name;
    const char* stream; // JOURNAL_STREAM; "%OURS" for standard error's own device:inode, nullptr: unset
    QStringList expected; // patterns, one per line
};

class LogFormat : public ::testing::TestWithParam<JournalCase> { };

// Logs one line at each of three levels into a captured standard error and compares them with the
// patterns in order.
TEST_P(LogFormat, PrioritiesForTheJournalTimeElsewhere)
{
    const JournalCase& c = GetParam();
    const QByteArray pattern = qgetenv("QT_MESSAGE_PATTERN");
    // Qt lets this variable override a pattern set in code, so a value from the tester's
    // environment would hide the format under test.
    qunsetenv("QT_MESSAGE_PATTERN");
    QByteArray written;
    {
        TerminalCapture terminal;
        struct stat st { };
        // Asked after the capture began, so the numbers are those of the temporary file that now
        // is standard error.
        ASSERT_EQ(fstat(STDERR_FILENO, &st), 0);
        const QByteArray ours = QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':'
            + QByteArray::number(static_cast<qulonglong>(st.st_ino));
        if (c.stream)
            qputenv("JOURNAL_STREAM", QByteArray(c.stream).replace("%OURS", ours));
        else
            qunsetenv("JOURNAL_STREAM");
        // Called after JOURNAL_STREAM and standard error are both in place, since the format is
        // chosen from the two together.
        useLogFormat();
        qCInfo(lcLaunch) << "starts";
        qCWarning(lcLaunch) << "careful";
        qCCritical(lcLaunch) << "broken";
        written = terminal.text();
    }
    // The pattern and the variable belong to the process and must not stay for the tests that
    // follow.
    qSetMessagePattern(QString());
    qunsetenv("JOURNAL_STREAM");
    // A null array means that the variable was not set, so there is nothing to put back.
    if (!pattern.isNull())
        qputenv("QT_MESSAGE_PATTERN", pattern);

    const QStringList lines = QString::fromUtf8(written).split('\n', Qt::SkipEmptyParts);
    // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), c.expected.size()) << written.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(QRegularExpression(c.expected[i]).match(lines[i]).hasMatch())
            << lines[i].toStdString() << " does not match " << c.expected[i].toStdString();
}

// Date, time to the millisecond and one space, anchored at the start of the line. It is a prefix
// for the patterns below and is also used to cut the time off lines.
const QString kTime = QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} ");
// In the order in which the test logs. Objects in one file are initialised from top to bottom, so
// kTime has to stand before this list.
const QStringList kTimed{kTime + "loopplayer\\.launch: starts$", kTime + "loopplayer\\.launch warning: careful$",
    kTime + "loopplayer\\.launch error: broken$"};

#ifdef Q_OS_WIN
const QStringList kJournal = kTimed; // Windows has no journal
#else
// The numbers are syslog priorities: 6 informational, 4 warning, 3 error. The anchor right before
// them also proves that no time is printed.
const QStringList kJournal{"^<6>loopplayer\\.launch: starts$", "^<4>loopplayer\\.launch warning: careful$",
    "^<3>loopplayer\\.launch error: broken$"};
#endif

// "%OURS1" puts a 1 behind the real inode, so 8:123 becomes 8:1231: well formed, but another
// stream. "journal" has no device and inode at all.
INSTANTIATE_TEST_SUITE_P(Streams, LogFormat,
    ::testing::Values(JournalCase{"journal_is_standard_error", "%OURS", kJournal},
        JournalCase{"unset", nullptr, kTimed},
        // Inherited by a child whose standard error went elsewhere.
        JournalCase{"another_stream", "%OURS1", kTimed}, JournalCase{"not_a_stream", "journal", kTimed}),
    casenames::caseName);

// Libraries that write to standard error themselves: each of their lines
// comes out as one of the log's, with its time and category, the probes of
// decoders for hardware that is not there at the debug level; a child
// process writes to the stream standard error was, not to the pipe.
#ifndef Q_OS_WIN
TEST(StandardError, LibrariesLinesBecomeLogLinesAndChildrenGetTheRealStream)
{
    const QByteArray pattern = qgetenv("QT_MESSAGE_PATTERN");
    qunsetenv("QT_MESSAGE_PATTERN");
    // Without it a run under systemd could get priorities in place of the times checked below.
    qunsetenv("JOURNAL_STREAM");
    useLogFormat();
    QTemporaryDir dir;
    const QString childSaw = dir.filePath(QStringLiteral("fd2"));
    QByteArray written;
    QString realStream;
    {
        TerminalCapture terminal;
        // Read before StandardErrorCapture puts its pipe on descriptor 2; at this point it leads
        // to the file of TerminalCapture.
        realStream = QFileInfo(QStringLiteral("/proc/self/fd/2")).symLinkTarget();
        {
            // Its scope closes before terminal.text() is called, so that what is still in the
            // pipe, including the line without an end, is passed on first.
            const StandardErrorCapture capture;
            ASSERT_TRUE(capture.active());
            // Writes to the descriptor directly, as a library might, so the test decides where one
            // write ends and the next begins.
            const auto raw = [](const char* text) { ASSERT_GT(write(STDERR_FILENO, text, strlen(text)), 0); };
            // This message and the next are hardware probes: they go out at debug level, which is
            // off, and so are absent from the expected lines.
            raw("Cannot load libcuda.so.1\n");
            raw("Failed to open VDPAU backend libvdpau_nvidia.so: cannot open shared object file: No such file or "
                "directory\n");
            // Two lines in one write, and one in two writes.
            raw("a library's own line\nand a second\nhalf of ");
            raw("a line\n");
            // Standard error's stdio stream ends in the same descriptor, so it has to be caught in
            // the same way.
            std::fprintf(stderr, "through stdio\n");
            raw("a last line without its end");
            // The program's own line keeps its category and must not come back through the pipe as
            // one from the libraries.
            qCInfo(lcLaunch) << "ours";
            // As the program starts its children (the shutdown command, the
            // web page's opener).
            QtProcessStarter starter;
            // After -c and the script, sh takes the next argument as $0, here the file to write.
            // Only standard output is redirected, so descriptor 2 is still the inherited one when
            // readlink looks at it.
            ASSERT_TRUE(starter.startDetached(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("readlink /proc/self/fd/2 >\"$0\""), childSaw}));
            // A detached child cannot be waited for, so its file is polled, with a new QFileInfo
            // each time to get the current size.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(childSaw).size() > 0; }, 10000));
        }
        written = terminal.text();
    }
    qSetMessagePattern(QString());
    if (!pattern.isNull())
        qputenv("QT_MESSAGE_PATTERN", pattern);

    QStringList lines = QString::fromLocal8Bit(written).split('\n', Qt::SkipEmptyParts);
    for (QString& line : lines) {
        const QRegularExpressionMatch timed = QRegularExpression(kTime).match(line);
        EXPECT_TRUE(timed.hasMatch()) << "a line without its time: " << line.toStdString();
        line.remove(0, timed.capturedLength());
    }
    // Library lines travel through the pipe and the program's own do not, so their order relative
    // to each other is not fixed. The expected list is written in sorted order.
    std::sort(lines.begin(), lines.end());
    const QStringList expected{QStringLiteral("loopplayer.launch: ours"),
        QStringLiteral("loopplayer.libraries: a last line without its end"),
        QStringLiteral("loopplayer.libraries: a library's own line"),
        QStringLiteral("loopplayer.libraries: and a second"), QStringLiteral("loopplayer.libraries: half of a line"),
        QStringLiteral("loopplayer.libraries: through stdio")};
    // Compared as one text, so a missing, extra or wrongly split line fails, including a probe
    // that should have stayed hidden.
    EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString()) << written.toStdString();
    QFile saw(childSaw);
    ASSERT_TRUE(saw.open(QIODevice::ReadOnly));
    // Trimmed because readlink ends its output with a newline.
    EXPECT_EQ(QString::fromLocal8Bit(saw.readAll()).trimmed().toStdString(), realStream.toStdString());
    // Guards the comparison above: had the pipe been taken for the real stream, a child writing to
    // the pipe would match it.
    EXPECT_FALSE(realStream.startsWith(QStringLiteral("pipe:"))) << realStream.toStdString();
}
#endif

#ifdef Q_OS_UNIX
// What a library writes just before it aborts (glibc's heap checks) is
// still in the pipe when the process dies: it must reach the real stream.
TEST(StandardErrorDeathTest, AnAbortsLastWordsReachTheRealStream)
{
    // The child process runs the test binary afresh instead of going on from a fork, which matters
    // when earlier tests may have left threads behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child dies with these words on its standard error. abort() runs no
    // destructors, so the capture's own end cannot deliver them. An inactive capture exits with 0
    // and a failed write does not abort, so both fail the test. The size less one leaves out the
    // closing zero byte.
    EXPECT_DEATH(
        {
            const StandardErrorCapture capture;
            if (!capture.active())
                std::_Exit(0);
            const char words[] = "free(): invalid pointer, the last words\n";
            if (write(STDERR_FILENO, words, sizeof words - 1) > 0)
                std::abort();
        },
        "free\\(\\): invalid pointer, the last words");
}
#endif

TEST(StandardError, TheProbesOfHardwareThatIsNotThereAreToldApart)
{
    struct Case {
        const char* message;
        bool probe;
    };
    // The wording of a failure is not enough to make a probe: "Failed to open VDPAU backend" is
    // one, while the MESA-LOADER line, which also failed to open a driver, is a fault to be shown.
    // An empty message is no probe.
    for (const Case c : {
             // As seen at a start on a machine without the hardware.
             Case{"Cannot load libcuda.so.1", true},
             Case{"AVHWDeviceContext: Could not dynamically load CUDA", true},
             Case{"Failed to open VDPAU backend libvdpau_nvidia.so: cannot open shared object file", true},
             Case{"libva: vaGetDriverNameByIndex() failed with unknown libva error, driver_name = (null)", true},
             Case{"Suspected software renderer or indirect context.", true},
             Case{"libva info: va_openDriver() returns -1", true},
             Case{"libva: vaGetDriverNames() failed with unknown libva error", true},
             Case{"AVHWDeviceContext: Instance creation failure: VK_ERROR_INCOMPATIBLE_DRIVER", true},
             // Faults of the video or of the machine stay what they are.
             Case{"Failed to recognize file format.", false},
             Case{"Invalid data found when processing input", false},
             Case{"Error decoding audio.", false},
             Case{"MESA-LOADER: failed to open iris: /usr/lib/dri/iris_dri.so", false},
             Case{"", false},
         }) {
        EXPECT_EQ(isAbsentHardwareProbe(QString::fromUtf8(c.message)), c.probe) << c.message;
    }
}

} // namespace
