// The real player window and media control, as the launcher makes them,
// with a log the benchmarks read: CLOCK_MONOTONIC nanoseconds of every
// restart tick and play-state report, and resident memory (now and at its
// peak) and open file descriptors every few cycles.
//
//   loopharness DIR [--cycles N] [--every K] [--null]
//       DIR holds videoconfig.ini; N: end after N plays have ended (0: never);
//       K: sample every K ended plays (default 50); --null: no video or audio
//       output (no display needed).

#include "allocator.h"
#include "form1.h"
#include "mediacontrol.h"
#include "mpvmediacontrol.h"
#include "realplatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <ctime>

namespace {

long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A line of /proc/self/status such as "VmRSS:", in kB.
long statusKb(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

qsizetype openFds()
{
    // The listing's own descriptor is counted too, the same in every sample.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// Notes the time a timer event arrives, before the tick handler runs.
class TickClock final : public QObject {
public:
    long long lastTick = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Timer)
            lastTick = nowNs();
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    app.setQuitOnLastWindowClosed(false);

    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: loopharness DIR [--cycles N] [--every K] [--null]\n");
        return 2;
    }
    const int cycles = args.contains(QStringLiteral("--cycles"))
        ? args.value(args.indexOf(QStringLiteral("--cycles")) + 1).toInt()
        : 0;
    const int every = args.contains(QStringLiteral("--every"))
        ? qMax(1, args.value(args.indexOf(QStringLiteral("--every")) + 1).toInt())
        : 50;
    const bool null = args.contains(QStringLiteral("--null"));

    RealPlatform qtPlatform;
    Platform platform = qtPlatform.platform();
    platform.programDir = QDir(args[1]).absolutePath();
    if (null) {
        platform.createMediaControl = [](QWidget* parent) -> std::unique_ptr<MediaControl> {
            MpvConfig config;
            config.vo = QStringLiteral("null");
            config.ao = QStringLiteral("null");
            config.nextPlayReady = giveFreedMemoryBack;
            return std::make_unique<MpvMediaControl>(parent, config);
        };
    }

    Form1 player(platform);
    auto& loopTimer = dynamic_cast<QtLoopTimer&>(player.timerLoop());
    TickClock tickClock;
    loopTimer.timer().installEventFilter(&tickClock);
    // Connected after the window's own handler: runs after the tick.
    QObject::connect(&loopTimer.timer(), &QTimer::timeout, [&] {
        if (!loopTimer.isEnabled())
            std::printf("%lld restart\n", tickClock.lastTick);
    });

    int ended = 0;
    auto sample = [&] {
        std::printf("%lld sample cycles=%d rss_kb=%ld fds=%lld hwm_kb=%ld\n", nowNs(), ended, statusKb("VmRSS:"),
            static_cast<long long>(openFds()), statusKb("VmHWM:"));
    };
    QObject::connect(&player.media(), &MediaControl::playStateChange, [&](int state) {
        std::printf("%lld state %d\n", nowNs(), state);
        if (state == PlayState::MediaEnded) {
            ++ended;
            if (ended % every == 0)
                sample();
            // Not at the very moment of the end: libmpv 0.35 can assert in
            // its X11 output when the core is torn down while it brings up
            // the idle window (re-check on an mpv upgrade).
            if (cycles > 0 && ended >= cycles)
                QTimer::singleShot(300, &app, &QApplication::quit);
        }
        std::fflush(stdout);
    });

    std::printf("%lld begin\n", nowNs());
    sample();
    player.load();
    player.show();
    player.activateWindow();
    player.raise();
    const int rc = app.exec();
    std::fflush(stdout);
    return rc;
}
