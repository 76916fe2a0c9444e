// What the screen shows, play after play, of real files of every container
// our users bring, on the real engine: the player window and its cycle, the
// engine writing every frame it shows to a folder, and the picture's
// showing and hiding, put together into what was on screen while the
// picture was shown. Each play must show every frame of the file, from its
// first to its last, and nothing between plays.

#include "casenames.h"
#include "engineclips.h"
#include "fakes.h"
#include "filewatch.h"
#include "form1.h"
#include "logcapture.h"
#include "mediacontrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>

#ifdef Q_OS_WIN
#include <windows.h>
#undef MessageBox
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using casenames::PrintTo;

using filewatch::realtimeNs;

// The frames the engine showed, as the image output wrote them: each
// with its number and when it was written.
class FrameLog {
public:
    explicit FrameLog(const QString& folder)
        : m_written(folder, [this](const QString& path, long long writtenNs) {
            m_frames.push_back({writtenNs, engineclips::frameNumber(QImage(path))});
            QFile::remove(path);
        })
    {
    }

    struct Frame {
        long long writtenNs;
        int number;
    };
    const std::vector<Frame>& frames()
    {
        m_written.take();
        return m_frames;
    }

private:
    std::vector<Frame> m_frames;
    filewatch::WrittenFiles m_written; // after the frames it adds to
};

// When the picture was shown and hidden.
class PictureLog final : public QObject {
public:
    explicit PictureLog(QWidget* picture)
        : m_picture(picture)
    {
        if (!picture->isHidden())
            m_changes.push_back({realtimeNs(), true});
        picture->installEventFilter(this);
    }
    struct Change {
        long long atNs;
        bool shown;
    };
    const std::vector<Change>& changes() const { return m_changes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_picture || (event->type() != QEvent::ShowToParent && event->type() != QEvent::HideToParent))
            return false;
        const bool shown = event->type() == QEvent::ShowToParent;
        if (m_changes.empty() || m_changes.back().shown != shown)
            m_changes.push_back({realtimeNs(), shown});
        return false;
    }

private:
    QWidget* m_picture;
    std::vector<Change> m_changes;
};

// What was on screen during each time the picture was shown: the frame
// shown last before it came (still the engine's current one), then every
// frame written until it went; repeats of a frame (a redraw) count once.
std::vector<std::vector<int>> seenPerShowing(
    const std::vector<FrameLog::Frame>& frames, const std::vector<PictureLog::Change>& changes, long long untilNs)
{
    std::vector<std::vector<int>> showings;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!changes[i].shown)
            continue;
        const long long from = changes[i].atNs;
        const long long to = i + 1 < changes.size() ? changes[i + 1].atNs : untilNs;
        std::vector<int> seen;
        int current = -1;
        for (const auto& f : frames) {
            if (f.writtenNs <= from)
                current = f.number;
        }
        if (current >= 0)
            seen.push_back(current);
        for (const auto& f : frames) {
            if (f.writtenNs > from && f.writtenNs <= to && (seen.empty() || seen.back() != f.number))
                seen.push_back(f.number);
        }
        showings.push_back(seen);
    }
    return showings;
}

std::string describe(const std::vector<int>& frames)
{
    std::ostringstream out;
    for (int n : frames)
        out << n << ' ';
    return out.str();
}

struct ClipRow {
    const char* name;
    const char* file; // its name, which tells its container
    double seconds;
    bool sound;
    QStringList encoding; // ffmpeg's output options
    int rate = 25;
    const char* timing = nullptr; // a setpts expression: frames of their own durations
    int stillSeconds = 0; // each frame a still this long (a slideshow); 0: rate frames a second
    int plays = 3;
    qint64 zeros = 0; // bytes of zeros after its end (a recording cut off)
    bool joined = false; // two files of half its length, one after the other
    int lostAtEnd = 0; // its last frames, which the engine never gets
    int frames = 0; // how many it has, where the timing tells; 0: by its rate
};

// The clip of row, as ffmpeg makes it, at video.
void makeClip(const ClipRow& row, const QString& video)
{
    const int parts = row.joined ? 2 : 1;
    const double seconds = row.seconds / parts;
    QByteArray bytes;
    for (int part = 0; part < parts; ++part) {
        const int perFrame = std::max(row.stillSeconds, 1);
        const int rate = row.stillSeconds > 0 ? 1 : row.rate;
        const double videoSeconds = row.frames > 0 ? static_cast<double>(row.frames) / rate : seconds;
        QString frames = engineclips::numberedFrames(
            videoSeconds, rate, static_cast<int>(part * seconds * rate / perFrame), perFrame);
        if (row.timing)
            frames += QStringLiteral(",setpts='%1'").arg(QString::fromLatin1(row.timing));
        QStringList args{"-f", "lavfi", "-i", frames};
        if (row.sound)
            args << "-f"
                 << "lavfi"
                 << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
        const QString made
            = parts == 1 ? video : QStringLiteral("%1.%2.%3").arg(video).arg(part).arg(QFileInfo(video).suffix());
        engineclips::runFfmpeg(args + row.encoding + QStringList{made});
        if (::testing::Test::HasFatalFailure() || parts == 1)
            continue;
        QFile file(made);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << made.toStdString();
        bytes += file.readAll();
    }
    if (parts == 1 && row.zeros == 0)
        return;
    QFile out(video);
    ASSERT_TRUE(out.open(QIODevice::ReadWrite | (parts > 1 ? QIODevice::Truncate : QIODevice::Append)));
    out.write(bytes);
    out.write(QByteArray(row.zeros, '\0'));
}

class Containers : public ::testing::TestWithParam<ClipRow> { };

TEST_P(Containers, EveryPlayShowsEveryFrameFromItsFirstToItsLastWithBlackBetween)
{
    const ClipRow& row = GetParam();
    QTemporaryDir work;
    const QString video = work.filePath(QString::fromLatin1(row.file));
    makeClip(row, video);
    if (HasFatalFailure())
        return;
    const int frameCount = row.frames > 0 ? row.frames
        : row.stillSeconds > 0            ? static_cast<int>(row.seconds) / row.stillSeconds
                                          : static_cast<int>(row.seconds * row.rate + 0.5);
    std::vector<int> everyFrame;
    for (int n = 0; n < frameCount - row.lostAtEnd; ++n)
        everyFrame.push_back(n % 216);

    const QString shots = work.filePath("shots");
    ASSERT_TRUE(QDir().mkpath(shots));
    FakePlatform fake;
    fake.platform.createMediaControl = [&](QWidget* parent) { return engineclips::imageEngine(parent, shots); };
    fake.writeIni("[config]\nfilename=" + video.toUtf8() + "\nlooptime=0\n");
    FrameLog frameLog(shots);
    Form1 player(fake.platform);
    PictureLog pictureLog(player.media().widget());
    int ends = 0;
    int stops = 0;
    QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
        ends += s == PlayState::MediaEnded;
        stops += s == PlayState::Stopped;
    });
    player.load();
    const int plays = row.plays;
    const int timeoutMs = static_cast<int>(plays * (row.seconds + 1.0) * 1000.0) + 15000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends >= plays || stops > 0; }, timeoutMs)) << ends << " plays ended";
    EXPECT_EQ(stops, 0);

    const auto showings = seenPerShowing(frameLog.frames(), pictureLog.changes(), realtimeNs());
    ASSERT_GE(showings.size(), static_cast<std::size_t>(plays)) << "times the picture was shown";
    for (int play = 0; play < plays; ++play)
        EXPECT_EQ(showings[play], everyFrame) << "play " << play + 1 << " showed " << describe(showings[play]);
}

const QStringList h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
const QStringList vp9{"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p"};
// What ffmpeg writes to a pipe (a browser's or screen recorder's output):
// nothing written back at the end, so no length, no index.
const QStringList toAPipe{"-seekable", "0"};

INSTANTIATE_TEST_SUITE_P(Clips, Containers,
    ::testing::Values(ClipRow{"mp4WithSound", "clip.mp4", 1, true, h264 + QStringList{"-c:a", "aac"}},
        ClipRow{"mp4WithoutSound", "clip.mp4", 1, false, h264},
        ClipRow{"mkv", "clip.mkv", 1, true, h264 + QStringList{"-c:a", "libvorbis"}},
        ClipRow{"webmVp9", "clip.webm", 1, true, {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-c:a", "libopus"}},
        ClipRow{"mov", "clip.mov", 1, true, h264 + QStringList{"-c:a", "aac"}},
        ClipRow{"mpgMpeg2ProgramStream", "clip.mpg", 1, true,
            {"-c:v", "mpeg2video", "-q:v", "2", "-pix_fmt", "yuv420p", "-c:a", "mp2", "-f", "vob"}},
        ClipRow{"tsWithSound", "clip.ts", 1, true, h264 + QStringList{"-c:a", "aac"}},
        ClipRow{"tsWithoutSound", "clip.ts", 1, false, h264},
        ClipRow{"tsMpeg2WithoutSound", "clip.ts", 1, false, {"-c:v", "mpeg2video", "-q:v", "2", "-pix_fmt", "yuv420p"}},
        ClipRow{"m2ts", "clip.m2ts", 1, true, h264 + QStringList{"-c:a", "ac3", "-mpegts_m2ts_mode", "1"}},
        ClipRow{"rawH264", "clip.h264", 1, false, h264 + QStringList{"-f", "h264"}},
        ClipRow{"rawHevc", "clip.hevc", 1, false,
            {"-c:v", "libx265", "-pix_fmt", "yuv420p", "-x265-params", "log-level=error", "-f", "hevc"}},
        ClipRow{"ogvTheora", "clip.ogv", 1, true, {"-c:v", "libtheora", "-q:v", "8", "-c:a", "libvorbis"}},
        ClipRow{"flv", "clip.flv", 1, true, {"-c:v", "flv", "-q:v", "2", "-c:a", "aac"}},
        ClipRow{"ts5sGop25", "long.ts", 5, false, h264 + QStringList{"-g", "25"}},
        // The second half's frames last twice as long as the first half's.
        ClipRow{"variableFrameRate", "vfr.mkv", 1, false, h264 + QStringList{"-fps_mode", "passthrough"}, 25,
            "if(lt(N\\,12)\\,N*0.04\\,0.48+(N-12)*0.08)/TB"},
        // The rows below have sound: its output is the engine's clock, and
        // without it the image output shows frames as fast as they decode.
        // Slideshows: each picture held for its seconds, the position
        // standing still all that time.
        ClipRow{.name = "stills6sMp4",
            .file = "stills.mp4",
            .seconds = 12,
            .sound = true,
            .encoding = h264 + QStringList{"-c:a", "aac"},
            .stillSeconds = 6,
            .plays = 2},
        ClipRow{.name = "stills6sWebm",
            .file = "stills.webm",
            .seconds = 12,
            .sound = true,
            .encoding = vp9 + QStringList{"-c:a", "libopus"},
            .stillSeconds = 6,
            .plays = 2},
        // Its second picture 30 s in, its last 1 s later.
        ClipRow{.name = "still30sMp4",
            .file = "still.mp4",
            .seconds = 32,
            .sound = true,
            .encoding = h264 + QStringList{"-c:a", "aac", "-fps_mode", "passthrough"},
            .rate = 1,
            .timing = "if(eq(N\\,0)\\,0\\,29+N)/TB",
            .plays = 1,
            .frames = 3},
        // Files that store no length: the engine's length is its guess
        // from what it has read so far.
        ClipRow{.name = "webmToAPipe",
            .file = "piped.webm",
            .seconds = 6,
            .sound = true,
            .encoding = vp9 + QStringList{"-c:a", "libopus"} + toAPipe,
            .plays = 2},
        ClipRow{.name = "mkvToAPipe",
            .file = "piped.mkv",
            .seconds = 6,
            .sound = true,
            .encoding = h264 + QStringList{"-c:a", "aac"} + toAPipe,
            .plays = 2},
        ClipRow{.name = "webmLive",
            .file = "live.webm",
            .seconds = 6,
            .sound = true,
            .encoding = vp9 + QStringList{"-c:a", "libopus", "-live", "1"},
            .plays = 2},
        ClipRow{.name = "mkvLive",
            .file = "live.mkv",
            .seconds = 6,
            .sound = true,
            .encoding = h264 + QStringList{"-c:a", "libvorbis", "-live", "1"},
            .plays = 2},
        ClipRow{.name = "webm60sToAPipe",
            .file = "long.webm",
            .seconds = 60,
            .sound = true,
            .encoding = vp9 + QStringList{"-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"} + toAPipe,
            .plays = 1},
        // Its tail, where the demuxer looks for the last time stamp, all
        // zeros. The demuxer gives up in them without handing over its last
        // frame (as it does in mpv on its own).
        ClipRow{.name = "tsWithATailOfZeros",
            .file = "cut.ts",
            .seconds = 8,
            .sound = true,
            .encoding = h264 + QStringList{"-c:a", "aac"},
            .plays = 2,
            .zeros = 20000000,
            .lostAtEnd = 1},
        // Joined with cat: the second's times start again.
        ClipRow{.name = "twoTsJoined",
            .file = "joined.ts",
            .seconds = 8,
            .sound = true,
            .encoding = h264 + QStringList{"-c:a", "aac"},
            .plays = 2,
            .joined = true}),
    casenames::caseName);

// A file of sound and no pictures plays as the engine plays it: over black,
// its sound to its end, then the pause, every play; nothing of it is a
// failure, and nothing is told again at every play.
TEST(SoundOnly, PlaysOverBlackToItsEndAtEveryPlayAndNothingOfItIsAFailure)
{
    QTemporaryDir work;
    const QString sound = work.filePath("sound.m4a");
    engineclips::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac", sound});
    if (::testing::Test::HasFatalFailure())
        return;
    const QString shots = work.filePath("shots");
    ASSERT_TRUE(QDir().mkpath(shots));
    FakePlatform fake;
    fake.platform.createMediaControl = [&](QWidget* parent) { return engineclips::imageEngine(parent, shots); };
    fake.writeIni("[config]\nfilename=" + sound.toUtf8() + "\nlooptime=0\n");
    LogCapture log;
    FrameLog frameLog(shots);
    Form1 player(fake.platform);
    PictureLog pictureLog(player.media().widget());
    QElapsedTimer sincePlaying;
    QList<qint64> played;
    int stops = 0;
    QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
        if (s == PlayState::Playing)
            sincePlaying.start();
        else if (s == PlayState::MediaEnded)
            played << sincePlaying.elapsed();
        stops += s == PlayState::Stopped;
    });
    player.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return played.size() >= 3 || stops > 0; }, 30000)) << log.all();
    EXPECT_EQ(stops, 0) << log.all();
    // (The null sound output takes in its first few tenths of a second at
    // once.)
    for (const qint64 ms : played)
        EXPECT_GE(ms, 2400) << "a play ended before its sound did";
    EXPECT_TRUE(frameLog.frames().empty()) << "the engine showed a picture";
    for (const auto& showing : seenPerShowing(frameLog.frames(), pictureLog.changes(), realtimeNs()))
        EXPECT_TRUE(showing.empty()) << "the picture showed " << describe(showing);

    const QStringList media = log.matching("^loopplayer\\.media: ");
    EXPECT_TRUE(log.warnings().filter(QRegularExpression("^loopplayer\\.(media|player): ")).isEmpty()) << log.all();
    EXPECT_EQ(media.filter(QRegularExpression("has sound but no pictures")).size(), 1) << log.all();
    // Beyond each play's start and end, no line comes again.
    QStringList others = log.lines();
    others.removeIf([](const QString& line) {
        return line.contains(QRegularExpression("^loopplayer\\.media: (playing |play ended after )"));
    });
    for (const QString& line : others)
        EXPECT_EQ(others.count(line), 1) << line.toStdString();
}

// A file's last access and write times, and when its status last changed
// (the system sets that one itself), to the tick.
struct FileTimes {
    long long accessed = 0;
    long long written = 0;
    long long changed = 0;
    bool operator==(const FileTimes&) const = default;
};

#ifdef Q_OS_WIN
FileTimes timesOf(const QString& path)
{
    FileTimes times;
    const HANDLE file
        = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    FILE_BASIC_INFO basic{};
    if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        times = {basic.LastAccessTime.QuadPart, basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart};
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return times;
}

// Sets the access and write times (100 ns units since 1601).
bool setTimes(const QString& path, long long accessed, long long written)
{
    const HANDLE file
        = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), FILE_WRITE_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO basic{};
    basic.LastAccessTime.QuadPart = accessed;
    basic.LastWriteTime.QuadPart = written;
    const bool set = SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(file);
    return set;
}

constexpr long long someTime = 133444736000000000LL; // 100 ns units since 1601

// Gives the files someTime for their access and write times in one go, so
// that their status-change times come alike: under wine each open and
// close is a trip to the wine server, which on a loaded machine took the
// two touches one by one into different ticks of the status-change clock;
// the host's touch sets both back to back.
bool setSomeTimeOnAll(const QStringList& paths)
{
    QStringList command{QStringLiteral("touch"), QStringLiteral("-c"),
        QStringLiteral("-d@%1").arg((someTime - 116444736000000000LL) / 10000000LL)};
    for (const QString& path : paths) {
        const std::optional<QString> host = winehost::unixPath(path);
        if (!host)
            return std::all_of(
                paths.begin(), paths.end(), [](const QString& p) { return setTimes(p, someTime, someTime); });
        command << *host;
    }
    return winehost::run(command) == 0;
}
#else
FileTimes timesOf(const QString& path)
{
    struct stat status { };
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    return {ns(status.st_atim), ns(status.st_mtim), ns(status.st_ctim)};
}

// Sets the access and write times (nanoseconds since 1970).
bool setTimes(const QString& path, long long accessed, long long written)
{
    const timespec times[2]
        = {{accessed / 1000000000LL, accessed % 1000000000LL}, {written / 1000000000LL, written % 1000000000LL}};
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

constexpr long long someTime = 1700000000LL * 1000000000LL; // nanoseconds since 1970

// Gives the files someTime for their access and write times, back to back.
bool setSomeTimeOnAll(const QStringList& paths)
{
    return std::all_of(paths.begin(), paths.end(), [](const QString& p) { return setTimes(p, someTime, someTime); });
}
#endif

// The player looping on one path, pause 2 s, the engine writing what it
// shows; what the screen showed play by play.
class FileChanges : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(shots())); }
    QString path(const QString& name) const { return m_work.filePath(name); }
    QString shots() const { return m_work.filePath("shots"); }

    // A 1 s clip of 25 numbered frames, from first onwards, padded with
    // zeros (which the engine reads past) to size bytes.
    QByteArray clip(int first, qint64 size = 0, bool fastStart = false)
    {
        const QString file = path(QStringLiteral("made-%1.mp4").arg(++m_made));
        QStringList args{
            "-f", "lavfi", "-i", engineclips::numberedFrames(1, 25, first), "-c:v", "libx264", "-pix_fmt", "yuv420p"};
        if (fastStart)
            args << "-movflags"
                 << "+faststart";
        engineclips::runFfmpeg(args + QStringList{file});
        QFile made(file);
        EXPECT_TRUE(made.open(QIODevice::ReadOnly));
        QByteArray bytes = made.readAll();
        EXPECT_LE(bytes.size(), size == 0 ? bytes.size() : size);
        if (size > bytes.size())
            bytes.append(QByteArray(size - bytes.size(), '\0'));
        return bytes;
    }
    // One that opens but shows nothing: its index intact, its pictures zeros.
    QByteArray undecodable()
    {
        QByteArray bytes = clip(0, 0, true);
        const qsizetype data = bytes.indexOf("mdat");
        EXPECT_GT(data, 0);
        for (qsizetype i = data + 4 + 64; i < bytes.size(); ++i)
            bytes[i] = 0;
        return bytes;
    }
    static void write(const QString& file, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Truncate)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | mode)) << file.toStdString();
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    static void renameOver(const QString& file, const QByteArray& bytes)
    {
        write(file + ".new", bytes);
        engineclips::renameOver(file + ".new", file);
    }
    static std::vector<int> frames(int first)
    {
        std::vector<int> numbers;
        for (int n = first; n < first + 25; ++n)
            numbers.push_back(n);
        return numbers;
    }

    // Plays video until done(ends, stops) holds; change(ends, stops) runs
    // 1.5 s after each end or stop, past the hint for the next play.
    std::vector<std::vector<int>> loop(
        const QString& video, const std::function<void(int, int)>& change, const std::function<bool(int, int)>& done)
    {
        FakePlatform fake;
        fake.platform.createMediaControl = [&](QWidget* parent) { return engineclips::imageEngine(parent, shots()); };
        fake.writeIni("[config]\nfilename=" + video.toUtf8() + "\nlooptime=2\n");
        FrameLog frameLog(shots());
        Form1 player(fake.platform);
        PictureLog pictureLog(player.media().widget());
        int ends = 0;
        int stops = 0;
        QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int s) {
            if (s != PlayState::MediaEnded && s != PlayState::Stopped)
                return;
            (s == PlayState::MediaEnded ? ends : stops)++;
            QTimer::singleShot(1500, &player, [&, e = ends, st = stops] { change(e, st); });
        });
        player.load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done(ends, stops); }, 40000))
            << ends << " ends, " << stops << " stops";
        return seenPerShowing(frameLog.frames(), pictureLog.changes(), realtimeNs());
    }

    QTemporaryDir m_work;
    int m_made = 0;
};

// Rewritten in place, its size and its times as they were: only the
// status-change time tells.
TEST_F(FileChanges, ARewriteInPlaceWithTheSameSizeAndTimesPlaysTheNewContent)
{
    const QString video = path("video.mp4");
    const QByteArray a = clip(0, 20000);
    const QByteArray b = clip(100, 20000);
    write(video, a);
    const auto shown = loop(
        video,
        [&](int ends, int) {
            if (ends != 1)
                return;
            const FileTimes before = timesOf(video);
            write(video, b, QIODevice::ReadWrite);
            ASSERT_TRUE(setTimes(video, before.accessed, before.written));
        },
        [](int ends, int) { return ends >= 2; });
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], frames(0)) << describe(shown[0]);
    EXPECT_EQ(shown[1], frames(100)) << describe(shown[1]);
}

// Another folder renamed into its place, the file in it the same size and
// given the same times.
TEST_F(FileChanges, AFolderSwappedForAnotherWithAFileOfTheSameSizeAndTimesPlaysTheNewContent)
{
    ASSERT_TRUE(QDir().mkpath(path("show")) && QDir().mkpath(path("show.new")));
    const QString video = path("show/video.mp4");
    write(video, clip(0, 20000));
    write(path("show.new/video.mp4"), clip(100, 20000));
    // One touch for both: their times alike to the nanosecond, the
    // status-change time included (the clock it comes from moves in ticks).
    for (int attempt = 0; attempt < 100; ++attempt) {
        ASSERT_TRUE(setSomeTimeOnAll({path("show/video.mp4"), path("show.new/video.mp4")}));
        if (timesOf(path("show/video.mp4")) == timesOf(path("show.new/video.mp4")))
            break;
    }
    ASSERT_EQ(timesOf(path("show/video.mp4")), timesOf(path("show.new/video.mp4"))) << "the two files' times differ";
    const auto shown = loop(
        video,
        [&](int ends, int) {
            if (ends != 1)
                return;
            ASSERT_TRUE(QDir().rename(path("show"), path("show.old")));
            ASSERT_TRUE(QDir().rename(path("show.new"), path("show")));
        },
        [](int ends, int) { return ends >= 2; });
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], frames(0)) << describe(shown[0]);
    EXPECT_EQ(shown[1], frames(100)) << describe(shown[1]);
}

#ifndef Q_OS_WIN
// Two read-only images, alike in every number the file shows (inode, size,
// times) but their device, swapped at the same mount point (Linux's own
// mounts; Windows has drive letters, whose volumes the stamp tells apart).
TEST_F(FileChanges, AnImageSwappedForAnotherAtTheSameMountPointPlaysTheNewContent)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting images needs root";
    for (const char* dir : {"a", "b", "mnt"})
        ASSERT_TRUE(QDir().mkpath(path(dir)));
    write(path("a/video.mp4"), clip(0, 20000));
    write(path("b/video.mp4"), clip(100, 20000));
    for (const char* image : {"a", "b"})
        engineclips::runProgram("mksquashfs",
            {path(image), path(QStringLiteral("%1.img").arg(image)), "-noappend", "-all-time", "1700000000", "-quiet"});
    auto mount = [&](const char* image) {
        Spawned m("mount", {"-t", "squashfs", "-o", "loop,ro", path(QStringLiteral("%1.img").arg(image)), path("mnt")});
        return m.waitForExit(10000) == 0;
    };
    auto unmount = [&] { engineclips::runProgram("umount", {"-l", path("mnt")}); };
    if (!mount("a"))
        GTEST_SKIP() << "this machine does not let root mount a squashfs image (no loop device?)";
    const auto shown = loop(
        path("mnt/video.mp4"),
        [&](int ends, int) {
            if (ends != 1)
                return;
            unmount();
            ASSERT_TRUE(mount("b"));
        },
        [](int ends, int) { return ends >= 2; });
    unmount();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], frames(0)) << describe(shown[0]);
    EXPECT_EQ(shown[1], frames(100)) << describe(shown[1]);
}

#endif

// A file that opens but cannot be decoded (half copied), mended in place.
TEST_F(FileChanges, AnUndecodableFileMendedInPlacePlaysAtTheNextPause)
{
    const QString video = path("video.mp4");
    write(video, undecodable());
    const QByteArray good = clip(0);
    int endsAtMend = -1;
    const auto shown = loop(
        video,
        [&](int ends, int stops) {
            if (ends + stops == 2) {
                write(video, good);
                endsAtMend = ends;
            }
        },
        [&](int ends, int) { return endsAtMend >= 0 && ends > endsAtMend; });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), frames(0)) << describe(shown.back());
}

// A good file replaced during a pause by one that cannot be decoded, and
// mended a few pauses later.
TEST_F(FileChanges, AGoodFileReplacedByAnUndecodableOneAndMendedPlaysAgain)
{
    const QString video = path("video.mp4");
    const QByteArray good = clip(0);
    const QByteArray bad = undecodable();
    write(video, good);
    int endsAtMend = -1;
    const auto shown = loop(
        video,
        [&](int ends, int stops) {
            if (ends + stops == 1)
                renameOver(video, bad);
            if (ends + stops == 3) {
                renameOver(video, good);
                endsAtMend = ends;
            }
        },
        [&](int ends, int) { return endsAtMend >= 0 && ends > endsAtMend; });
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), frames(0)) << describe(shown.front());
    EXPECT_EQ(shown.back(), frames(0)) << describe(shown.back());
    // The plays of the undecodable file show nothing: not the good file's
    // frame its engine still holds, not even for a moment.
    for (const auto& showing : shown)
        EXPECT_TRUE(showing.empty() || showing == frames(0)) << "a play showed " << describe(showing);
}

} // namespace
