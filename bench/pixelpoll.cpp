// Watches one pixel of the X screen and reports when its colour changes,
// with CLOCK_MONOTONIC timestamps comparable to the harness's log.
//
//   pixelpoll watch X Y SECONDS [PAUSE_MS]
//       one line per colour change: "<ns> <class> r,g,b", until SECONDS pass;
//       PAUSE_MS between reads (default 0.2)
//   pixelpoll frames X Y SECONDS
//       one line per change of the pixel's colour itself (clips whose
//       frames carry their own colour): "<ns> r,g,b", until SECONDS pass
//   pixelpoll run X Y SECONDS -- PROGRAM ARGS...
//       starts PROGRAM, reports "start_ms=" (first red frame), "end_ms="
//       (the picture leaves the clip's colours for black after it was shown),
//       stops PROGRAM shortly after the end if it still runs, and reports
//       its "cpu_s=" and "maxrss_kb=" from wait4().
//   pixelpoll steady X Y SECONDS FROM -- PROGRAM ARGS...
//       starts PROGRAM, which plays a clip again and again; each change of
//       the pixel to red is the start of a play. Reports "plays=" (started
//       after FROM seconds), "cpu_per_play_s=" (the program's CPU time from
//       the first to the last of those starts, divided by the plays between
//       them), and "rss_kb=" / "hwm_kb=" (VmRSS and VmHWM after SECONDS),
//       then stops PROGRAM.
//
// Colour classes: red, green, blue, black, other. A screenshot tool is far
// too slow for this; one XGetImage of one pixel takes tens of microseconds.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

const char* classify(const Rgb& c)
{
    if (c.r > 180 && c.g < 80 && c.b < 80)
        return "red";
    if (c.g > 100 && c.r < 80 && c.b < 80)
        return "green";
    if (c.b > 180 && c.r < 80 && c.g < 80)
        return "blue";
    if (c.r < 30 && c.g < 30 && c.b < 30)
        return "black";
    return "other";
}

Rgb readPixel(Display* display, Window root, int x, int y)
{
    Rgb c;
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return c;
    const unsigned long p = XGetPixel(image, 0, 0);
    c.r = static_cast<int>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
    c.g = static_cast<int>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
    c.b = static_cast<int>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    XDestroyImage(image);
    return c;
}

// A short pause between reads leaves the single-threaded X server time for
// the players' own requests.
void breathe(long ns = 200000)
{
    timespec ts{0, ns};
    nanosleep(&ts, nullptr);
}

int watch(Display* display, Window root, int x, int y, double seconds, long pauseNs)
{
    const long long until = nowNs() + static_cast<long long>(seconds * 1e9);
    std::string last;
    while (nowNs() < until) {
        const Rgb c = readPixel(display, root, x, y);
        const long long t = nowNs();
        const char* name = classify(c);
        if (last != name) {
            std::printf("%lld %s %d,%d,%d\n", t, name, c.r, c.g, c.b);
            std::fflush(stdout);
            last = name;
        }
        breathe(pauseNs);
    }
    return 0;
}

int frames(Display* display, Window root, int x, int y, double seconds)
{
    const long long until = nowNs() + static_cast<long long>(seconds * 1e9);
    Rgb last{-100, -100, -100};
    while (nowNs() < until) {
        const Rgb c = readPixel(display, root, x, y);
        const long long t = nowNs();
        // Past what a codec's rounding moves a flat colour.
        if (std::abs(c.r - last.r) + std::abs(c.g - last.g) + std::abs(c.b - last.b) > 12) {
            std::printf("%lld %d,%d,%d\n", t, c.r, c.g, c.b);
            std::fflush(stdout);
            last = c;
        }
        breathe();
    }
    return 0;
}

// The program under measurement, started as a child; -1 when it cannot be.
pid_t spawn(char** argv)
{
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    return child;
}

int run(Display* display, Window root, int x, int y, double seconds, char** argv)
{
    const long long started = nowNs();
    const pid_t child = spawn(argv);
    if (child < 0)
        return 2;
    const long long until = started + static_cast<long long>(seconds * 1e9);
    long long firstRed = -1;
    long long end = -1;
    int status = 0;
    rusage usage{};
    bool exited = false;
    while (nowNs() < until) {
        if (wait4(child, &status, WNOHANG, &usage) == child) {
            exited = true;
            break;
        }
        const char* name = classify(readPixel(display, root, x, y));
        const long long t = nowNs();
        if (firstRed < 0 && std::strcmp(name, "red") == 0)
            firstRed = t;
        if (firstRed >= 0 && end < 0 && std::strcmp(name, "black") == 0)
            end = t;
        // The clip has ended; the player may now wait for ever.
        if (end >= 0 && t - end > 300000000LL) {
            kill(child, SIGTERM);
            wait4(child, &status, 0, &usage);
            exited = true;
            break;
        }
        breathe();
    }
    if (!exited) {
        kill(child, SIGKILL);
        wait4(child, &status, 0, &usage);
    }
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("start_ms=%.1f end_ms=%.1f cpu_s=%.3f maxrss_kb=%ld\n",
        firstRed < 0 ? -1.0 : static_cast<double>(firstRed - started) / 1e6,
        end < 0 ? -1.0 : static_cast<double>(end - started) / 1e6, cpu, usage.ru_maxrss);
    return firstRed < 0 ? 1 : 0;
}

// CPU seconds (user + system) of a running process, from /proc/PID/stat.
double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields after it do not.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "VmRSS:"-style line of /proc/PID/status, in kB; -1 when missing.
long statusKb(pid_t pid, const char* key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    }
    return -1;
}

int steady(Display* display, Window root, int x, int y, double seconds, double from, char** argv)
{
    const long long started = nowNs();
    const pid_t child = spawn(argv);
    if (child < 0)
        return 2;
    const long long countFrom = started + static_cast<long long>(from * 1e9);
    const long long until = started + static_cast<long long>(seconds * 1e9);
    int plays = 0;
    double firstCpu = -1;
    double lastCpu = -1;
    bool wasRed = false;
    int status = 0;
    bool exited = false;
    while (nowNs() < until) {
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        const bool red = std::strcmp(classify(readPixel(display, root, x, y)), "red") == 0;
        if (red && !wasRed && nowNs() >= countFrom) {
            lastCpu = processCpuSeconds(child);
            if (plays++ == 0)
                firstCpu = lastCpu;
        }
        wasRed = red;
        // Each play opens with half a second of red: a read every 2 ms
        // sees it and leaves the X server to the player.
        timespec ts{0, 2000000};
        nanosleep(&ts, nullptr);
    }
    long rss = -1;
    long hwm = -1;
    if (!exited) {
        rss = statusKb(child, "VmRSS:");
        hwm = statusKb(child, "VmHWM:");
        kill(child, SIGTERM);
        for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) != child; ++i) {
            timespec ts{0, 100000000};
            nanosleep(&ts, nullptr);
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const double perPlay = plays > 1 ? (lastCpu - firstCpu) / (plays - 1) : -1.0;
    std::printf("plays=%d cpu_per_play_s=%.4f rss_kb=%ld hwm_kb=%ld\n", plays, perPlay, rss, hwm);
    return exited || plays < 2 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
            "usage: pixelpoll watch X Y SECONDS [PAUSE_MS] | frames X Y SECONDS | run X Y SECONDS -- PROGRAM ARGS... |"
            " steady X Y SECONDS FROM -- PROGRAM ARGS...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "pixelpoll: cannot open display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const int x = std::atoi(argv[2]);
    const int y = std::atoi(argv[3]);
    const double seconds = std::atof(argv[4]);
    int rc = 2;
    if (std::strcmp(argv[1], "watch") == 0)
        rc = watch(display, root, x, y, seconds,
            argc > 5 ? std::min(999999999L, static_cast<long>(std::atof(argv[5]) * 1e6)) : 200000L);
    else if (std::strcmp(argv[1], "frames") == 0)
        rc = frames(display, root, x, y, seconds);
    else if (std::strcmp(argv[1], "run") == 0 && argc > 6 && std::strcmp(argv[5], "--") == 0)
        rc = run(display, root, x, y, seconds, argv + 6);
    else if (std::strcmp(argv[1], "steady") == 0 && argc > 7 && std::strcmp(argv[6], "--") == 0)
        rc = steady(display, root, x, y, seconds, std::atof(argv[5]), argv + 7);
    XCloseDisplay(display);
    return rc;
}
