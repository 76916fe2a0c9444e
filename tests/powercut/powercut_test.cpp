// Kills a process in the middle of its settings writes, over and over, and
// checks after each kill that the settings file holds either what it held
// before the write under way or what that write stored, byte for byte.
//
// LOOPPLAYER_POWERCUT_TRIALS sets the number of kills (default below).

#include "settings.h"
#include "writesequence.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int defaultTrials = 400;

int trialCount()
{
    const char* text = std::getenv("LOOPPLAYER_POWERCUT_TRIALS");
    return text ? std::atoi(text) : defaultTrials;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Writer {
public:
    explicit Writer(const QString& folder)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_output = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string program = SETTINGS_WRITER;
        const std::string argument = folder.toStdString();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }

    ~Writer()
    {
        if (m_pid > 0)
            kill();
        if (m_output >= 0)
            ::close(m_output);
    }

    bool started() const { return m_pid > 0 && m_output >= 0; }

    // Whether it announced its first write within the time given.
    bool waitForFirstStep(int timeoutMs)
    {
        pollfd ready{m_output, POLLIN, 0};
        return ::poll(&ready, 1, timeoutMs) == 1;
    }

    // True when it was still running, so that the kill is what stopped it.
    bool kill()
    {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The last step it announced; 0 when none.
    std::uint64_t lastStep()
    {
        std::string output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_output, buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = output.rfind('\n');
        if (end == std::string::npos)
            return 0;
        const std::size_t begin = output.rfind('\n', end - 1);
        return std::stoull(output.substr(begin == std::string::npos ? 0 : begin + 1, end));
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

class PowerCutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = configPathIn(m_dir.path());
    }

    // Back to the file the writer starts from, through the store itself, so
    // that whatever a killed writer left next to the file is put to the test.
    void reset()
    {
        if (fileBytes(m_path) == writesequence::contentsAfter(0))
            return;
        ASSERT_EQ(
            WriteIniString(writesequence::section, writesequence::fileKey, writesequence::fileName(false), m_path),
            QStringLiteral("1"));
        ASSERT_EQ(
            WriteIniString(writesequence::section, writesequence::loopKey, writesequence::loopTime(false), m_path),
            QStringLiteral("1"));
        ASSERT_EQ(fileBytes(m_path), writesequence::contentsAfter(0));
    }

    QStringList leftovers() const
    {
        QStringList entries = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        entries.removeAll(QStringLiteral("videoconfig.ini"));
        return entries;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(PowerCutTest, KilledWriterLeavesOldOrNewFile)
{
    // How long the writer takes to start, and to make one write, here.
    ASSERT_NO_FATAL_FAILURE(reset());
    Micros startup{};
    Micros perStep{};
    {
        const auto begin = Clock::now();
        Writer writer(m_dir.path());
        ASSERT_TRUE(writer.started());
        ASSERT_TRUE(writer.waitForFirstStep(10000));
        startup = std::chrono::duration_cast<Micros>(Clock::now() - begin);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(writer.kill()) << "the writer stopped by itself";
        const std::uint64_t steps = writer.lastStep();
        ASSERT_GT(steps, 1u);
        perStep = Micros(200'000 / steps);
    }

    // A few kills land anywhere from the start of the process; the others
    // spread evenly over its first four writes.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::int64_t> duringStartup(0, startup.count() * 3 / 2);
    std::uniform_int_distribution<std::int64_t> duringWrites(0, std::max<std::int64_t>(perStep.count() * 4, 1));
    const int trials = trialCount();
    int beforeFirstWrite = 0;
    int old = 0;
    int stored = 0;
    // Where the file system offers O_TMPFILE, QSaveFile names its temporary
    // file only just before the rename (else from the start): one more such
    // file shows a kill in that window. They stay, and the writes and reads
    // of the later trials go on beside them.
    int betweenLinkAndRename = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        ASSERT_NO_FATAL_FAILURE(reset());
        const qsizetype leftoversBefore = leftovers().size();
        Writer writer(m_dir.path());
        ASSERT_TRUE(writer.started());
        if (trial % 8 == 0) {
            std::this_thread::sleep_for(Micros(duringStartup(random)));
        } else {
            ASSERT_TRUE(writer.waitForFirstStep(10000));
            std::this_thread::sleep_for(Micros(duringWrites(random)));
        }
        ASSERT_TRUE(writer.kill()) << "the writer stopped by itself";
        const std::uint64_t step = writer.lastStep();

        const QByteArray now = fileBytes(m_path);
        const std::optional<std::uint64_t> state = now == writesequence::contentsAfter(step) ? step
            : step > 0 && now == writesequence::contentsAfter(step - 1)                      ? std::optional(step - 1)
                                                                                             : std::nullopt;
        ASSERT_TRUE(state) << "killed during step " << step << ", the file holds:\n" << now.toStdString();
        // Reads as that state too, whatever the writer left beside it.
        EXPECT_EQ(ReadIniString(writesequence::section, writesequence::fileKey, m_path),
            writesequence::fileName(writesequence::secondFileAfter(*state)));
        EXPECT_EQ(ReadIniString(writesequence::section, writesequence::loopKey, m_path),
            writesequence::loopTime(writesequence::secondLoopAfter(*state)));

        if (step == 0)
            ++beforeFirstWrite;
        else if (*state == step)
            ++stored;
        else
            ++old;
        if (leftovers().size() > leftoversBefore)
            ++betweenLinkAndRename;
    }
    ASSERT_NO_FATAL_FAILURE(reset());

    std::printf("%d kills (writer start %lld us, one write %lld us): %d before the first write, %d old, %d new, "
                "%d leaving a temporary file beside the settings file\n",
        trials, static_cast<long long>(startup.count()), static_cast<long long>(perStep.count()), beforeFirstWrite, old,
        stored, betweenLinkAndRename);
    RecordProperty("old", old);
    RecordProperty("new", stored);
}

} // namespace
