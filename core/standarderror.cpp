#include "standarderror.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <ctime>
#include <thread>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcLibraries, "loopplayer.libraries", QtInfoMsg)

bool isAbsentHardwareProbe(QStringView message) noexcept
{
    // What FFmpeg, libva, libvdpau and the engine say when a decoder's
    // library or driver is missing, or when OpenGL is drawn in software and
    // no decoder can hand it frames. Their own texts: re-check them on an
    // upgrade of any of them (a changed text is an info line again).
    static constexpr std::array<QStringView, 14> kProbes{
        u"Cannot load libcuda.so", // FFmpeg's loader of NVIDIA's libraries
        u"Cannot load libnvcuvid.so",
        u"Could not dynamically load CUDA",
        u"Failed to open VDPAU backend", // libvdpau
        u"Error when calling vdp_device_create_x11",
        u"vaGetDriverNameByIndex() failed", // libva, no driver for the display
        u"va_openDriver() returns -1",
        u"vaInitialize failed",
        u"Failed to initialize VAAPI",
        u"Suspected software renderer or indirect context", // the engine, on Mesa's llvmpipe
        u"Could not open device: No such file or directory", // a /dev/dri node that is not there
        u"DRM device not found",
        u"vaGetDriverNames() failed", // libva 2.22
        u"VK_ERROR_INCOMPATIBLE_DRIVER", // FFmpeg's Vulkan decoder, no Vulkan driver
    };
    for (const QStringView probe : kProbes) {
        if (message.contains(probe))
            return true;
    }
    return false;
}

#ifdef Q_OS_UNIX

namespace {

// The stream standard error was when it was taken over; -1 while it is not.
std::atomic<int> s_realError{-1};

void writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

// Qt's own handler's line, written where standard error was.
void writeToRealError(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = qFormatLogMessage(type, context, message);
    if (line.isNull())
        return;
    const int fd = s_realError.load();
    writeAll(fd >= 0 ? fd : STDERR_FILENO, line.toLocal8Bit() + '\n');
}

// The pipe's reading end, for drainOnAbort; -1 while nothing is taken over.
std::atomic<int> s_readEnd{-1};

// The reader thread's part in an abort: while it holds bytes taken from the
// pipe and not yet passed on, the abort waits for them; once the abort has
// begun, the reader takes nothing more, so what is left stays in the pipe
// for the abort to pass on itself.
std::atomic<bool> s_readerHolding{false};
std::atomic<bool> s_aborting{false};
std::atomic<pid_t> s_readerThread{0};

// Waits, bounded, for the reader thread to pass on what it holds. Only
// calls safe in a signal handler.
void awaitReader()
{
    if (::gettid() == s_readerThread.load())
        return; // the abort is the reader's own
    constexpr long kStepNs = 1'000'000;
    constexpr int kSteps = 250;
    const timespec step{0, kStepNs};
    for (int i = 0; i < kSteps && s_readerHolding.load(); ++i)
        ::nanosleep(&step, nullptr);
}

// An abort's last words (glibc's "malloc(): corrupted ...", a library's
// assertion) are written to standard error just before it, too late for
// the reader thread: what the pipe still holds goes to the real stream as
// it is, then the abort goes on. Only calls safe in a signal handler.
void drainOnAbort(int signal)
{
    const int real = s_realError.load();
    const int readEnd = s_readEnd.load();
    s_aborting.store(true);
    awaitReader();
    if (real >= 0 && readEnd >= 0) {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(readEnd, chunk, sizeof chunk)) > 0) {
            if (::write(real, chunk, static_cast<size_t>(got)) < 0)
                break;
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A child's standard error is the stream, not the pipe that ends with us.
void giveChildTheRealError()
{
    const int fd = s_realError.load();
    if (fd >= 0)
        ::dup2(fd, STDERR_FILENO);
}

void logLibraryLine(QByteArray line)
{
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' '))
        line.chop(1);
    if (line.isEmpty())
        return;
    const QString text = QString::fromLocal8Bit(line);
    if (isAbsentHardwareProbe(text))
        qCDebug(lcLibraries).noquote() << text;
    else
        qCInfo(lcLibraries).noquote() << text;
}

} // namespace

struct StandardErrorCapture::State {
    int realError = -1;
    int readEnd = -1;
    std::array<int, 2> wake{-1, -1}; // a byte in it: give standard error back
    QtMessageHandler previousHandler = nullptr;
    struct sigaction previousAbort {};
    std::thread reader;

    ~State()
    {
        for (const int fd : {realError, readEnd, wake[0], wake[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    void read()
    {
        // A line longer than this is told in parts.
        constexpr qsizetype kLongest = 4096;
        QByteArray pending;
        std::array<char, 4096> chunk{};
        bool stopping = false;
        s_readerThread.store(::gettid());
        for (;;) {
            std::array<pollfd, 2> fds{pollfd{readEnd, POLLIN, 0}, pollfd{wake[0], POLLIN, 0}};
            if (!stopping && ::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents != 0)
                stopping = true;
            if (!stopping && fds[0].revents == 0)
                continue;
            // Set before the abort flag is looked at, so that an abort
            // either sees the reader holding bytes or the reader sees it.
            s_readerHolding.store(true);
            if (s_aborting.load()) {
                s_readerHolding.store(false);
                break;
            }
            // Once asked to stop, what is still in the pipe and then no more.
            const ssize_t got = ::read(readEnd, chunk.data(), chunk.size());
            if (got <= 0)
                s_readerHolding.store(false);
            if (got < 0 && (errno == EINTR || (errno == EAGAIN && !stopping)))
                continue;
            if (got > 0) {
                pending.append(chunk.data(), got);
                qsizetype end = 0;
                while ((end = pending.indexOf('\n')) >= 0) {
                    logLibraryLine(pending.left(end));
                    pending.remove(0, end + 1);
                }
                if (pending.size() >= kLongest) {
                    logLibraryLine(pending);
                    pending.clear();
                }
                s_readerHolding.store(false);
                continue;
            }
            break;
        }
        logLibraryLine(pending);
    }
};

StandardErrorCapture::StandardErrorCapture()
{
    if (s_realError.load() >= 0) {
        qCWarning(lcLibraries) << "standard error is taken over already";
        return;
    }
    auto state = std::make_unique<State>();
    std::array<int, 2> pipeEnds{-1, -1};
    state->realError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (state->realError < 0 || ::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) {
        qCWarning(lcLibraries) << "libraries' own lines on standard error stay as they are: no pipe for them";
        return;
    }
    state->readEnd = pipeEnds[0];
    if (::pipe2(state->wake.data(), O_CLOEXEC) != 0 || ::fcntl(state->readEnd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(pipeEnds[1]);
        qCWarning(lcLibraries) << "libraries' own lines on standard error stay as they are: no pipe for them";
        return;
    }
    try {
        state->reader = std::thread([s = state.get()] { s->read(); });
    } catch (const std::system_error& e) {
        ::close(pipeEnds[1]);
        qCWarning(lcLibraries) << "libraries' own lines on standard error stay as they are:" << e.what();
        return;
    }
    static const bool forkHandled = ::pthread_atfork(nullptr, nullptr, &giveChildTheRealError) == 0;
    if (!forkHandled)
        qCWarning(lcLibraries) << "child processes write into this process's log";
    s_realError.store(state->realError);
    s_readEnd.store(state->readEnd);
    struct sigaction onAbort {};
    onAbort.sa_handler = &drainOnAbort;
    sigemptyset(&onAbort.sa_mask);
    onAbort.sa_flags = SA_RESETHAND;
    if (::sigaction(SIGABRT, &onAbort, &state->previousAbort) != 0)
        qCDebug(lcLibraries) << "an abort's last words may stay in the pipe: no handler for SIGABRT";
    state->previousHandler = qInstallMessageHandler(&writeToRealError);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[1]);
    m_state = std::move(state);
}

RealStandardErrorForChildren::RealStandardErrorForChildren()
{
    const int real = s_realError.load();
    if (real < 0)
        return;
    m_pipe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (m_pipe >= 0)
        ::dup2(real, STDERR_FILENO);
}

RealStandardErrorForChildren::~RealStandardErrorForChildren()
{
    if (m_pipe < 0)
        return;
    ::dup2(m_pipe, STDERR_FILENO);
    ::close(m_pipe);
}

StandardErrorCapture::~StandardErrorCapture()
{
    if (!m_state)
        return;
    ::dup2(m_state->realError, STDERR_FILENO);
    const char stop = 0;
    while (::write(m_state->wake[1], &stop, 1) < 0 && errno == EINTR) { }
    ::sigaction(SIGABRT, &m_state->previousAbort, nullptr);
    s_readEnd.store(-1);
    m_state->reader.join();
    qInstallMessageHandler(m_state->previousHandler);
    s_realError.store(-1);
}

#else

struct StandardErrorCapture::State { };

StandardErrorCapture::StandardErrorCapture() = default;
StandardErrorCapture::~StandardErrorCapture() = default;
RealStandardErrorForChildren::RealStandardErrorForChildren() = default;
RealStandardErrorForChildren::~RealStandardErrorForChildren() = default;

#endif
