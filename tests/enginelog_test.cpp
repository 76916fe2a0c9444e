// The engine's own messages in the log, kept few: each line once, the first
// few of each file, the probes of absent hardware at the debug level only.

#include "casenames.h"
#include "enginelog.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using casenames::PrintTo;

struct Row {
    const char* name;
    std::function<void(EngineLog&)> messages;
    int warnings; // lines of loopplayer.mpv at warning level
    int leftOutNotes;
};

void distinct(EngineLog& log, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        log.take(QStringLiteral("error"), QStringLiteral("ffmpeg/video"), QStringLiteral("damaged frame %1\n").arg(i));
}

class EngineMessages : public ::testing::TestWithParam<Row> { };

TEST_P(EngineMessages, AreToldOnceAndOnlyTheFirstFewOfAFile)
{
    LogCapture capture;
    EngineLog log;
    GetParam().messages(log);
    const QStringList warnings = capture.warnings().filter(QStringLiteral("loopplayer.mpv: "));
    EXPECT_EQ(warnings.size(), GetParam().warnings) << capture.all();
    EXPECT_EQ(
        warnings.filter(QStringLiteral("more messages about this file are left out")).size(), GetParam().leftOutNotes)
        << capture.all();
}

INSTANTIATE_TEST_SUITE_P(Logs, EngineMessages,
    ::testing::Values(Row{"oneLine", [](EngineLog& log) { distinct(log, 0, 1); }, 1, 0},
        Row{"aRepeatedLineOnce",
            [](EngineLog& log) {
                distinct(log, 0, 1);
                distinct(log, 0, 1);
            },
            1, 0},
        // A damaged file with a message for every frame: twenty, and a note.
        Row{"manyOfOneFile", [](EngineLog& log) { distinct(log, 0, 100); }, 21, 1},
        // The next file is told again, but not what was told before.
        Row{"theNextFileAgain",
            [](EngineLog& log) {
                distinct(log, 0, 100);
                log.fileOpened();
                distinct(log, 0, 3);
                distinct(log, 100, 3);
            },
            24, 1},
        Row{"absentHardwareAtDebugOnly",
            [](EngineLog& log) {
                log.take(QStringLiteral("error"), QStringLiteral("vaapi"), QStringLiteral("vaInitialize failed"));
            },
            0, 0}),
    casenames::caseName);

} // namespace
