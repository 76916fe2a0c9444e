#include "logfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// What Notepad and every other Windows tool expect.
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

// Lines still waiting for the disk beyond this are dropped: a stalled disk
// must not grow the program's memory for as long as it stalls.
constexpr qint64 kMaxQueuedBytes = 1024 * 1024;

// How long the end of the program waits for the last lines.
constexpr std::chrono::seconds kFinalFlush{3};

} // namespace

struct LogFile::State {
    State(const QString& filePath, qint64 bytes)
        : path(filePath)
        , maxBytes(bytes)
    {
    }

    const QString path;
    const qint64 maxBytes;

    std::mutex mutex;
    std::condition_variable wake; // the writer: lines queued, or the end
    std::condition_variable written; // the flushers: lines done
    std::deque<QByteArray> queue;
    qint64 queuedBytes = 0;
    quint64 dropped = 0;
    quint64 appended = 0; // lines taken, dropped ones included
    quint64 done = 0; // of those, the lines the writer is through with
    bool stopping = false;
    bool finished = false;

    // The writer thread's own.
    QFile file;
    qint64 size = 0;

    void run();
    void write(const QByteArray& line);
    bool open();
    void rotate();
};

void LogFile::State::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !queue.empty() || dropped > 0; });
        if (queue.empty() && dropped == 0)
            break; // stopping, and nothing left
        std::deque<QByteArray> lines;
        lines.swap(queue);
        queuedBytes = 0;
        const quint64 lost = std::exchange(dropped, 0);
        const quint64 taken = static_cast<quint64>(lines.size()) + lost;
        lock.unlock();
        try {
            for (const QByteArray& line : lines)
                write(line);
            if (lost > 0)
                write(QByteArrayLiteral("(log file: ") + QByteArray::number(lost)
                    + QByteArrayLiteral(" lines dropped while the disk was slow)"));
            if (file.isOpen())
                file.flush();
        } catch (...) {
            // Out of memory at worst: these lines are lost, the next ones tried.
        }
        lock.lock();
        done += taken;
        written.notify_all();
    }
    finished = true;
    written.notify_all();
}

bool LogFile::State::open()
{
    if (file.isOpen())
        return true;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    size = file.size();
    return true;
}

void LogFile::State::rotate()
{
    file.close();
    const QString old = LogFile::oldPath(path);
    // Windows renames onto no existing file.
    QFile::remove(old);
    if (!QFile::rename(path, old)) {
        // Another process holds it so that it cannot be renamed: it starts
        // afresh rather than grow without end.
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.close();
    }
    size = 0;
}

void LogFile::State::write(const QByteArray& line)
{
    if (!open())
        return;
    const qint64 length = line.size() + qint64(sizeof kLineEnd) - 1;
    if (size > 0 && size + length > maxBytes) {
        rotate();
        if (!open())
            return;
    }
    const QByteArray bytes = line + kLineEnd;
    if (file.write(bytes) != bytes.size()) {
        // A full disk or a vanished folder: opened again for the next line.
        file.close();
        return;
    }
    size += bytes.size();
}

LogFile::LogFile(const QString& path, qint64 maxBytes)
    : m_state(std::make_shared<State>(path, maxBytes))
{
    // The thread shares the state: one left stuck on the disk by the
    // destructor still has it.
    std::thread([state = m_state] { state->run(); }).detach();
}

LogFile::~LogFile()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
    std::unique_lock lock(m_state->mutex);
    m_state->written.wait_for(lock, kFinalFlush, [this] { return m_state->finished; });
}

void LogFile::append(const QByteArray& line)
{
    {
        const std::lock_guard lock(m_state->mutex);
        ++m_state->appended;
        if (m_state->queuedBytes + line.size() > kMaxQueuedBytes) {
            ++m_state->dropped;
            return;
        }
        m_state->queue.push_back(line);
        m_state->queuedBytes += line.size();
    }
    m_state->wake.notify_one();
}

bool LogFile::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_state->mutex);
    const quint64 target = m_state->appended;
    return m_state->written.wait_for(lock, timeout, [&] { return m_state->done >= target || m_state->finished; });
}

QString LogFile::oldPath(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.first(path.size() - suffix.size() - 1);
    return stem + QStringLiteral(".old") + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// ---- the program's log file ----

namespace {

// Rotated at this size, so that the two files take a few megabytes at most
// on a machine that runs for months.
constexpr qint64 kLogFileBytes = 4 * 1024 * 1024;

std::atomic<LogFile*> activeFile{nullptr};
QtMessageHandler previousHandler = nullptr;

#ifdef Q_OS_WIN
// Standard error as the process was given it: a console, a file or pipe
// it was redirected to, or none (a window program started from Explorer).
void toStandardError(QtMsgType type, const QMessageLogContext& context, const QString& message, const QString& line)
{
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows text in its own code page; wide text is any text.
        const QString text = line + QLatin1Char('\n');
        WriteConsoleW(handle, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = line.toUtf8() + kLineEnd;
    WriteFile(handle, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
#endif

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    try {
        const QString line = qFormatLogMessage(type, context, message);
        LogFile* file = activeFile.load();
        if (file)
            file->append(line.toUtf8());
#ifdef Q_OS_WIN
        toStandardError(type, context, message, line);
#else
        if (previousHandler)
            previousHandler(type, context, message);
#endif
        // Qt ends the program after a fatal message.
        if (type == QtFatalMsg && file)
            file->flush(kFinalFlush);
    } catch (...) {
        // A line that cannot be made is not worth the program.
    }
}

// Installed for the program's life; its end restores Qt's own handling.
struct InstalledLogFile {
    explicit InstalledLogFile(const QString& path)
        : file(path, kLogFileBytes)
    {
        activeFile = &file;
        previousHandler = qInstallMessageHandler(&handleMessage);
    }
    ~InstalledLogFile()
    {
        qInstallMessageHandler(previousHandler);
        activeFile = nullptr;
    }
    InstalledLogFile(const InstalledLogFile&) = delete;
    InstalledLogFile& operator=(const InstalledLogFile&) = delete;

    LogFile file;
};

std::unique_ptr<InstalledLogFile>& installed()
{
    static std::unique_ptr<InstalledLogFile> instance;
    return instance;
}

} // namespace

QString logFilePath()
{
#ifdef Q_OS_WIN
    // The account's local application data: the log belongs to this
    // machine, not to an account that roams.
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString profile = qEnvironmentVariable("USERPROFILE");
        base = (!profile.isEmpty() && QDir::isAbsolutePath(profile) ? profile : QDir::homePath())
            + QStringLiteral("/AppData/Local");
    }
    return QDir::toNativeSeparators(base + QStringLiteral("/loopplayer/loopplayer.log"));
#else
    return {};
#endif
}

void useLogFile()
{
    const QString path = logFilePath();
    if (path.isEmpty() || installed())
        return;
    installed() = std::make_unique<InstalledLogFile>(path);
}

void flushLogFile(std::chrono::milliseconds timeout) noexcept
{
    try {
        if (LogFile* file = activeFile.load())
            file->flush(timeout);
    } catch (...) {
        // Ending anyway.
    }
}
