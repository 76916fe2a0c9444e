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
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

#ifdef Q_OS_WIN
// Under wine a process takes a tenth of a second or more to start.
constexpr int defaultTrials = 120;
#else
constexpr int defaultTrials = 400;
#endif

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
        m_process.setProgram(QStringLiteral(SETTINGS_WRITER));
        m_process.setArguments({folder});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_WIN
        // No console of its own: wine gives a console program one, and a
        // program killed early leaves it behind, holding this process's
        // output open.
        m_process.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= DETACHED_PROCESS; });
#endif
        m_process.start();
        m_started = m_process.waitForStarted(10000);
    }

    ~Writer()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

    bool started() const
    {
        return m_started;
    }

    // Whether it announced its first write within the time given.
    bool waitForFirstStep(int timeoutMs)
    {
        return m_process.bytesAvailable() > 0 || m_process.waitForReadyRead(timeoutMs);
    }

    // True when it was still running, so that the kill is what stopped it.
    bool kill()
    {
        const bool running = m_process.state() == QProcess::Running;
        m_process.kill();
        m_process.waitForFinished(10000);
        return running && m_process.exitStatus() == QProcess::CrashExit;
    }

    // The last step it announced; 0 when none.
    std::uint64_t lastStep()
    {
        const std::string output = m_process.readAllStandardOutput().toStdString();
        const std::size_t end = output.rfind('\n');
        if (end == std::string::npos)
            return 0;
        const std::size_t begin = output.rfind('\n', end - 1);
        return std::stoull(output.substr(begin == std::string::npos ? 0 : begin + 1, end));
    }

private:
    QProcess m_process;
    bool m_started = false;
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
