// The toolkit's real adapters, where they can be asked without a
// desktop: the existence test on real file-system objects, what the open
// dialog makes of the window's filter string, and the interval timer.

#include "casenames.h"
#include "qtplatform.h"
#include "intervaltimer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include "winehost.h"

#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <functional>

namespace {

using casenames::PrintTo;

struct ExistenceCase {
    const char* name;
    std::function<QString(const QDir&)> make; // makes the object, returns the path asked about
    bool exists;
};

class RealExistenceTest : public ::testing::TestWithParam<ExistenceCase> { };

QString file(const QDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QString folder(const QDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("clips"));
    EXPECT_TRUE(dir.mkdir(QStringLiteral("clips")));
    return path;
}

// A symbolic link (on Windows QFile::link makes a shortcut file instead).
std::function<QString(const QDir&)> linkTo(std::function<QString(const QDir&)> target)
{
    return [target](const QDir& dir) {
        const QString path = dir.filePath(QStringLiteral("link"));
        const QString to = target(dir);
#ifdef Q_OS_WIN
        // Wine makes none: there the link is the host's own, which it follows.
        if (winehost::underWine()) {
            EXPECT_EQ(winehost::run({QStringLiteral("ln"), QStringLiteral("-s"), winehost::unixPath(to).value_or(to),
                          winehost::unixPath(path).value_or(path)}),
                0);
            return path;
        }
        const DWORD kind = QFileInfo(to).isDir() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
        EXPECT_TRUE(CreateSymbolicLinkW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
            kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
#else
        EXPECT_TRUE(QFile::link(to, path));
#endif
        return path;
    };
}

// Something whose reads wait for a writer that never comes: a FIFO, on
// Windows a named pipe with nobody at its other end.
QString pipe(const QDir& dir)
{
#ifdef Q_OS_WIN
    static int count = 0;
    const QString path = QStringLiteral("\\\\.\\pipe\\loopplayer-test-%1-%2").arg(GetCurrentProcessId()).arg(++count);
    const HANDLE server = CreateNamedPipeW(reinterpret_cast<const wchar_t*>(path.utf16()), PIPE_ACCESS_DUPLEX,
        PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    EXPECT_NE(server, INVALID_HANDLE_VALUE);
    Q_UNUSED(dir);
    return path; // the pipe lasts as long as the test process
#else
    const QString path = dir.filePath(QStringLiteral("pipe.mp4"));
    EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
#endif
}

TEST_P(RealExistenceTest, SaysYesOnlyForARegularFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString path = GetParam().make(QDir(temp.path()));
    EXPECT_EQ(QtExistenceTest().fileExists(path), GetParam().exists) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Objects, RealExistenceTest,
    ::testing::Values(ExistenceCase{"File", file, true}, ExistenceCase{"Folder", folder, false},
        ExistenceCase{"SymlinkToAFile", linkTo(file), true}, ExistenceCase{"SymlinkToAFolder", linkTo(folder), false},
        // The player would wait on it for ever.
        ExistenceCase{"Fifo", pipe, false},
        ExistenceCase{"Missing", [](const QDir& dir) { return dir.filePath(QStringLiteral("gone.mp4")); }, false},
        ExistenceCase{
            "DanglingSymlink", linkTo([](const QDir& dir) { return dir.filePath(QStringLiteral("gone.mp4")); }), false},
        ExistenceCase{"EmptyPath", [](const QDir&) { return QString(); }, false}),
    casenames::caseName);

// What Open hands the dialog.
const QString kVideoFilter = QStringLiteral("All Files (*.*)|*.*|AVI Files (*.avi)|*.avi|mov Files(*.mov)|*.mov|"
                                            "mpg Files (*.mpg)|*.mpg|vob Files (*.vob)|*.vob");
const QStringList kVideoNameFilters{QStringLiteral("All Files (*.*)"), QStringLiteral("AVI Files (*.avi)"),
    QStringLiteral("mov Files(*.mov)"), QStringLiteral("mpg Files (*.mpg)"), QStringLiteral("vob Files (*.vob)")};

struct FilterCase {
    const char* name;
    QString filter;
    int index;
    QStringList filters;
    QString selected;
};

class DialogFilter : public ::testing::TestWithParam<FilterCase> { };

TEST_P(DialogFilter, BecomesNameFiltersAndTheSelectedOne)
{
    const FilterCase& c = GetParam();
    const NameFilters translated = nameFilters(c.filter, c.index);
    EXPECT_EQ(translated.filters, c.filters);
    EXPECT_EQ(translated.selected, c.selected);
}

INSTANTIATE_TEST_SUITE_P(Filters, DialogFilter,
    ::testing::Values(FilterCase{"VideosOpenOnAvi", kVideoFilter, 2, kVideoNameFilters, "AVI Files (*.avi)"},
        FilterCase{"VideosOpenOnTheFirst", kVideoFilter, 1, kVideoNameFilters, "All Files (*.*)"},
        FilterCase{"VideosOpenOnTheLast", kVideoFilter, 5, kVideoNameFilters, "vob Files (*.vob)"},
        FilterCase{"IndexZero", kVideoFilter, 0, kVideoNameFilters, ""},
        FilterCase{"IndexPastTheEnd", kVideoFilter, 6, kVideoNameFilters, ""},
        FilterCase{"DescriptionWithoutItsPattern", "Videos|*.mp4|Everything|*", 1, {"Videos (*.mp4)", "Everything (*)"},
            "Videos (*.mp4)"},
        FilterCase{"UnpairedLastPieceDropped", "Videos (*.mp4)|*.mp4|Orphan", 2, {"Videos (*.mp4)"}, ""},
        FilterCase{"Empty", "", 1, {}, ""}),
    casenames::caseName);

// The toolkit's dialog takes the translation as it is, unshown: every
// filter is one of its own and it opens on the AVI one.
TEST(DialogFilter, TheToolkitsDialogOpensOnTheAviFilter)
{
    const NameFilters translated = nameFilters(kVideoFilter, 2);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(translated.filters);
    dialog.selectNameFilter(translated.selected);
    EXPECT_EQ(dialog.nameFilters(), kVideoNameFilters);
    EXPECT_EQ(dialog.selectedNameFilter(), "AVI Files (*.avi)");
}

// Ticks from the event loop until a tick of its own stops it; its clock
// runs from the start, and a new start starts it afresh.
TEST(RealIntervalTimer, TicksUntilItsOwnTickStopsItAndTellsHowLongItRan)
{
    QtIntervalTimer timer;
    int ticks = 0;
    timer.start(20, [&] {
        if (++ticks == 3)
            timer.stop();
    });
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.isActive(); }, 5000)) << ticks << " ticks";
    EXPECT_EQ(ticks, 3);
    const qint64 ran = timer.elapsedMs();
    EXPECT_GE(ran, 50);
    timer.start(1000, [] {});
    EXPECT_LT(timer.elapsedMs(), ran);
    timer.stop();
}

} // namespace
