// The log's file: lines in order, the folder made on first need, one old
// file at the size, a place that cannot be written taken again later, and
// a disk that does not answer never holding up the one who logs.

#include "casenames.h"
#include "logfile.h"
#include "logging.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;
using casenames::PrintTo;

#ifdef Q_OS_WIN
const QByteArray eol = "\r\n";
#else
const QByteArray eol = "\n";
#endif

// Far longer than a writer takes for a few lines on a loaded machine.
constexpr auto kFlush = 20s;

std::optional<QByteArray> fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray all;
    for (const QByteArray& line : lines)
        all += line + eol;
    return all;
}

TEST(LogFile, LinesInOrderInAFolderMadeForTheFirstOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("local/loopplayer/loopplayer.log"));
    LogFile log(path, 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path())) << "made before any line";
    const QList<QByteArray> lines = {"2027-01-03 19:00:00.000 loopplayer.launch: loopplayer 3.0 starts",
        QStringLiteral(u"视频 \"C:\\视频\\宣传片.mp4\"").toUtf8(), ""};
    for (const QByteArray& line : lines)
        log.append(line);
    ASSERT_TRUE(log.flush(kFlush));
    EXPECT_EQ(fileBytes(path), joined(lines));
    EXPECT_FALSE(QFileInfo::exists(LogFile::oldPath(path)));
}

TEST(LogFile, OldFileNameKeepsTheExtension)
{
    EXPECT_EQ(LogFile::oldPath(QStringLiteral("C:/a.b/loopplayer.log")), QStringLiteral("C:/a.b/loopplayer.old.log"));
    EXPECT_EQ(LogFile::oldPath(QStringLiteral("/var/log/loopplayer")), QStringLiteral("/var/log/loopplayer.old"));
}

// ---- the size ----

struct RotationCase {
    const char* name = "";
    std::optional<QByteArray> before; // the file there at the start
    std::optional<QByteArray> oldBefore; // the old file there at the start
    QList<QByteArray> lines;
    QByteArray after;
    std::optional<QByteArray> oldAfter;
};

class LogFileRotation : public ::testing::TestWithParam<RotationCase> { };

// Lines of ten bytes with their end (nine and LF, eight and CRLF).
QByteArray line10(char c)
{
    return QByteArray(10 - eol.size(), c);
}

TEST_P(LogFileRotation, OneOldFileAtTheSize)
{
    const RotationCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("loopplayer.log"));
    if (c.before) {
        ASSERT_NO_FATAL_FAILURE(writeFile(path, *c.before));
    }
    if (c.oldBefore) {
        ASSERT_NO_FATAL_FAILURE(writeFile(LogFile::oldPath(path), *c.oldBefore));
    }
    {
        LogFile log(path, 30);
        for (const QByteArray& line : c.lines)
            log.append(line);
        ASSERT_TRUE(log.flush(kFlush));
    }
    EXPECT_EQ(fileBytes(path), c.after);
    EXPECT_EQ(fileBytes(LogFile::oldPath(path)), c.oldAfter);
}

INSTANTIATE_TEST_SUITE_P(LogFile, LogFileRotation,
    ::testing::Values(
        RotationCase{"up_to_the_size_in_one_file", std::nullopt, std::nullopt, {line10('a'), line10('b'), line10('c')},
            joined({line10('a'), line10('b'), line10('c')}), std::nullopt},
        RotationCase{"the_line_past_it_starts_a_new_file", std::nullopt, std::nullopt,
            {line10('a'), line10('b'), line10('c'), line10('d')}, joined({line10('d')}),
            joined({line10('a'), line10('b'), line10('c')})},
        RotationCase{"an_old_file_replaced_by_the_next", std::nullopt, QByteArray("older\n"),
            {line10('a'), line10('b'), line10('c'), line10('d'), line10('e'), line10('f'), line10('g')},
            joined({line10('g')}), joined({line10('d'), line10('e'), line10('f')})},
        RotationCase{"a_file_from_before_is_continued", QByteArray("0123456789"), std::nullopt,
            {line10('a'), line10('b')}, "0123456789" + joined({line10('a'), line10('b')}), std::nullopt},
        RotationCase{"a_full_file_from_before_becomes_the_old_one", QByteArray(29, 'x'), std::nullopt, {line10('a')},
            joined({line10('a')}), QByteArray(29, 'x')},
        // Longer than the size by itself: a file of its own, never cut.
        RotationCase{"a_line_longer_than_the_size", std::nullopt, std::nullopt, {line10('a'), QByteArray(40, 'L')},
            QByteArray(40, 'L') + eol, joined({line10('a')})}),
    casenames::caseName);

// ---- what cannot be written ----

TEST(LogFile, APlaceThatCannotBeWrittenIsTriedAgainWithTheNextLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file where the folder should be.
    const QString folder = dir.filePath(QStringLiteral("loopplayer"));
    ASSERT_NO_FATAL_FAILURE(writeFile(folder, "x"));
    const QString path = folder + QStringLiteral("/loopplayer.log");
    LogFile log(path, 1024);
    log.append("lost");
    ASSERT_TRUE(log.flush(kFlush));
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(QFile::remove(folder));
    log.append("kept");
    ASSERT_TRUE(log.flush(kFlush));
    EXPECT_EQ(fileBytes(path), "kept" + eol);
}

#ifndef Q_OS_WIN
// A FIFO that nobody reads: opening it for writing waits, as a disk that
// does not answer would.
TEST(LogFile, ADiskThatDoesNotAnswerHoldsUpNoOneAndLinesBeyondTheBoundAreCounted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("loopplayer.log"));
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    std::optional<LogFile> log(std::in_place, path, qint64(64) * 1024 * 1024);
    // Two megabytes: past what may wait in memory.
    const QByteArray line(1023, 'x');
    constexpr int kLines = 2048;
    for (int i = 0; i < kLines; ++i)
        log->append(line);
    EXPECT_FALSE(log->flush(100ms)) << "written into a FIFO that nobody reads";

    // Read it all, on a thread of its own, until the writer closes it.
    QByteArray read;
    std::thread reader([&] {
        const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            read.append(buffer, n);
        close(fd);
    });
    EXPECT_TRUE(log->flush(kFlush));
    log.reset();
    reader.join();
    const qsizetype kept = read.count(line + eol);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, kLines);
    // Told once, with the number lost, where the loss was seen: the writer
    // may have taken a first batch before the bound was reached, so the
    // lines after it follow the note.
    EXPECT_EQ(read.count(
                  "\n(log file: " + QByteArray::number(kLines - kept) + " lines dropped while the disk was slow)" + eol),
        1)
        << read.right(200).toStdString();
    EXPECT_EQ(read.count("lines dropped"), 1);
}
#endif

#ifdef Q_OS_WIN
// The program's own: under the account's local application data, and also
// to standard error when the process has one.
TEST(LogFile, TheProgramsLinesGoToLocalAppData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("LOCALAPPDATA", QDir::toNativeSeparators(dir.path()).toLocal8Bit());
    const QString path = dir.filePath(QStringLiteral("loopplayer/loopplayer.log"));
    EXPECT_EQ(QDir::fromNativeSeparators(logFilePath()), path);
    useLogFormat();
    useLogFile();
    qCInfo(lcLaunch).noquote() << QStringLiteral("视频 ok");
    flushLogFile(kFlush);
    const std::optional<QByteArray> bytes = fileBytes(path);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->endsWith(QStringLiteral(u" loopplayer.launch: 视频 ok").toUtf8() + eol)) << bytes->toStdString();
}
#else
TEST(LogFile, NoneWhereStandardErrorIsTheLog)
{
    EXPECT_EQ(logFilePath(), QString());
}
#endif

} // namespace
