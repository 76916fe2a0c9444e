// What the screen shows, play after play, of real files of every container
// our users bring, on the real engine: the player window and its cycle, the
// engine writing every frame it shows to a folder, and the picture's
// showing and hiding, put together into what was on screen while the
// picture was shown. Each play must show every frame of the file, from its
// first to its last, and nothing between plays.

#include "casenames.h"
#include "engineclips.h"
#include "fakes.h"
#include "form1.h"
#include "mediacontrol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using casenames::PrintTo;

long long realtimeNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The frames the engine showed, as the image output wrote them: each
// with its number and when it was written.
class FrameLog {
public:
    explicit FrameLog(const QString& folder)
        : m_folder(folder)
        , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_notifier(m_fd, QSocketNotifier::Read)
    {
        if (m_fd < 0 || inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE) < 0)
            ADD_FAILURE() << "cannot watch " << folder.toStdString();
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { take(); });
    }
    ~FrameLog()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    struct Frame {
        long long writtenNs;
        int number;
    };
    const std::vector<Frame>& frames()
    {
        take();
        return m_frames;
    }

private:
    void take()
    {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    const QString path = m_folder + '/' + QFile::decodeName(event->name);
                    struct stat status { };
                    if (stat(QFile::encodeName(path).constData(), &status) == 0)
                        m_frames.push_back(
                            {static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec,
                                engineclips::frameNumber(QImage(path))});
                    QFile::remove(path);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    QString m_folder;
    int m_fd;
    QSocketNotifier m_notifier;
    std::vector<Frame> m_frames;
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
};

class Containers : public ::testing::TestWithParam<ClipRow> { };

TEST_P(Containers, EveryPlayShowsEveryFrameFromItsFirstToItsLastWithBlackBetween)
{
    const ClipRow& row = GetParam();
    QTemporaryDir work;
    const QString video = work.filePath(QString::fromLatin1(row.file));
    QString frames = engineclips::numberedFrames(row.seconds, row.rate);
    if (row.timing)
        frames += QStringLiteral(",setpts='%1'").arg(QString::fromLatin1(row.timing));
    QStringList args{"-f", "lavfi", "-i", frames};
    if (row.sound)
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(row.seconds);
    engineclips::runFfmpeg(args + row.encoding + QStringList{video});
    if (HasFatalFailure())
        return;
    const int frameCount = static_cast<int>(row.seconds * row.rate + 0.5);
    std::vector<int> everyFrame;
    for (int n = 0; n < frameCount; ++n)
        everyFrame.push_back(n);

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
    const int plays = 3;
    const int timeoutMs = static_cast<int>(plays * (row.seconds + 1.0) * 1000.0) + 15000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends >= plays || stops > 0; }, timeoutMs)) << ends << " plays ended";
    EXPECT_EQ(stops, 0);

    const auto showings = seenPerShowing(frameLog.frames(), pictureLog.changes(), realtimeNs());
    ASSERT_GE(showings.size(), static_cast<std::size_t>(plays)) << "times the picture was shown";
    for (int play = 0; play < plays; ++play)
        EXPECT_EQ(showings[play], everyFrame) << "play " << play + 1 << " showed " << describe(showings[play]);
}

const QStringList h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};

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
            "if(lt(N\\,12)\\,N*0.04\\,0.48+(N-12)*0.08)/TB"}),
    casenames::caseName);

} // namespace
