#pragma once
// What the engine does to the files around it, and what it runs, as the
// engine tests watch them: the files opened in a folder, the files written
// into one (each once it is closed, with the time it was written), this
// process's threads by name, and the wall clock those times are read on.
//
// On Linux through inotify and /proc. The Windows tests run under wine,
// which tells no program of opens: there the host's inotifywait (a Linux
// program, started through winehost.h) tells them, as inotify does on
// Linux. On Windows a file's times and identity are read through a handle
// opened for that alone, and wine opens folders to look names up in them:
// there an open counts only once a read follows it that no reader opened
// before explains, and the folder's own opens are wine's. Written files are looked for in the folder, and
// threads are named by the system itself.

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#ifdef Q_OS_WIN
#include "winehost.h"

#include <QDir>
#include <QTemporaryFile>
#include <QTimer>

#include <windows.h>

#include <tlhelp32.h>
#undef MessageBox
#else
#include <QDir>
#include <QSocketNotifier>

#include <ctime>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace filewatch {

// Nanoseconds since 1970 on the system's wall clock.
inline long long realtimeNs()
{
#ifdef Q_OS_WIN
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // 100 ns steps since 1601.
    const long long ticks = (static_cast<long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
#else
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
#endif
}

// The names of the files opened inside one folder while it lives ("." for
// the folder itself), whoever opened them.
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    QSet<QString> opened()
    {
        for (const QString& name : take()) {
            m_opened << name;
            ++m_times[name];
        }
        return m_opened;
    }
    // How often one of them was opened so far.
    int timesOpened(const QString& name)
    {
        opened();
        return m_times.value(name);
    }

private:
    QStringList take(); // the names of the opens told since the last call

    QSet<QString> m_opened;
    QHash<QString, int> m_times;
#ifdef Q_OS_WIN
    QString m_folder;
    QTemporaryFile m_events; // the host watcher's output, a name a line
    QString m_pidFile;
    qint64 m_read = 0;
    int m_syncs = 0;
    struct Handles {
        int unread = 0; // opened, not read from yet
        int readers = 0; // opened and read from, not closed yet
    };
    QHash<QString, Handles> m_handles;
#else
    int m_fd = -1;
#endif
};

#ifdef Q_OS_WIN

inline OpenWatch::OpenWatch(const QString& folder)
    : m_folder(folder)
    , m_events(QDir::tempPath() + QStringLiteral("/openwatch-XXXXXX"))
{
    const std::optional<QString> dir = winehost::unixPath(folder);
    if (!m_events.open() || !dir) {
        ADD_FAILURE() << "cannot watch " << folder.toStdString() << ": only under wine";
        return;
    }
    m_events.close();
    m_pidFile = m_events.fileName() + QStringLiteral(".pid");
    const QString events = winehost::unixPath(m_events.fileName()).value_or(QString());
    const QString pid = winehost::unixPath(m_pidFile).value_or(QString());
    // The watcher says when its watch is in place; then its process number
    // is written, for the end (a test that dies leaves it for its time
    // limit).
    const std::optional<int> started = winehost::run({QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("timeout 900 stdbuf -oL inotifywait -m -e open,access,close --format '%e %f' \"$1\" >\"$2\" "
                       "2>\"$2.err\" & echo $! >\"$3.tmp\"; "
                       "for i in $(seq 200); do grep -q established \"$2.err\" && break; sleep 0.05; done; "
                       "mv \"$3.tmp\" \"$3\""),
        QStringLiteral("sh"), *dir, events, pid});
    if (started != 0)
        ADD_FAILURE() << "cannot watch " << folder.toStdString() << " with inotifywait";
}

inline OpenWatch::~OpenWatch()
{
    QFile pid(m_pidFile);
    if (pid.open(QIODevice::ReadOnly))
        winehost::run({QStringLiteral("kill"), QString::fromLatin1(pid.readAll().trimmed())});
    pid.remove();
    QFile::remove(m_events.fileName() + QStringLiteral(".err"));
}

// The watcher tells what it sees a moment later: an open of a file of our
// own, once told, says that every open before it has been told too.
inline QStringList OpenWatch::take()
{
    const QString sync = QStringLiteral(".openwatch-sync-%1").arg(++m_syncs);
    {
        QFile marker(m_folder + QLatin1Char('/') + sync);
        marker.open(QIODevice::WriteOnly);
    }
    QStringList names;
    bool synced = false;
    for (const ULONGLONG deadline = GetTickCount64() + 10000; !synced && GetTickCount64() < deadline; Sleep(10)) {
        QFile events(m_events.fileName());
        if (!events.open(QIODevice::ReadOnly) || !events.seek(m_read))
            continue;
        const QByteArray text = events.readAll();
        // Whole lines only: the rest of one is still being written.
        for (qsizetype begin = 0, end; (end = text.indexOf('\n', begin)) >= 0; begin = end + 1) {
            m_read += end + 1 - begin;
            // "EVENT[,EVENT...] name", the name empty for the folder itself.
            const QString line = QString::fromUtf8(text.mid(begin, end - begin));
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            const QStringList kinds = line.left(space).split(QLatin1Char(','));
            const QString name = space < 0 ? QString() : line.mid(space + 1);
            if (name == sync) {
                synced = true;
                continue;
            }
            if (name.isEmpty() || name.startsWith(QStringLiteral(".openwatch-sync-")))
                continue;
            // inotify does not say which handle an event is for. A read
            // while a reader is open is taken as that reader's, as the
            // engine reads on while the player asks for the file's times;
            // a close while an open has not been read from, as that open's
            // (asking for times is quick).
            Handles& handles = m_handles[name];
            if (kinds.contains(QStringLiteral("OPEN"))) {
                ++handles.unread;
            } else if (kinds.contains(QStringLiteral("ACCESS"))) {
                if (handles.unread > 0 && handles.readers == 0) {
                    --handles.unread;
                    ++handles.readers;
                    names << name;
                }
            } else if (kinds.contains(QStringLiteral("CLOSE"))) {
                if (handles.unread > 0)
                    --handles.unread;
                else if (handles.readers > 0)
                    --handles.readers;
            }
        }
    }
    QFile::remove(m_folder + QLatin1Char('/') + sync);
    if (!synced)
        ADD_FAILURE() << "the watch of " << m_folder.toStdString() << " told nothing";
    return names;
}

#else

inline OpenWatch::OpenWatch(const QString& folder)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0 || inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0)
        ADD_FAILURE() << "cannot watch " << folder.toStdString();
}

inline OpenWatch::~OpenWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

inline QStringList OpenWatch::take()
{
    QStringList names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            names << (event->len > 0 ? QFile::decodeName(event->name) : QStringLiteral("."));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return names;
}

#endif

// Hands each file written into folder, once its writer has closed it, to
// the callback with the time it was last written (realtimeNs's clock), as
// soon as the event loop runs; and at once when asked.
class WrittenFiles {
public:
    using Callback = std::function<void(const QString& path, long long writtenNs)>;
    WrittenFiles(const QString& folder, Callback callback);
    ~WrittenFiles();
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;

    void take();

private:
    QString m_folder;
    Callback m_callback;
#ifdef Q_OS_WIN
    QTimer m_poll;
#else
    int m_fd;
    QSocketNotifier m_notifier;
#endif
};

#ifdef Q_OS_WIN

inline WrittenFiles::WrittenFiles(const QString& folder, Callback callback)
    : m_folder(folder)
    , m_callback(std::move(callback))
{
    m_poll.setInterval(2);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { take(); });
    m_poll.start();
}

inline WrittenFiles::~WrittenFiles() = default;

inline void WrittenFiles::take()
{
    for (const QString& name : QDir(m_folder).entryList(QDir::Files, QDir::Name)) {
        const QString path = m_folder + QLatin1Char('/') + name;
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        // A file its writer still has open cannot be opened alone.
        const HANDLE h = CreateFileW(native.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return; // the next ones come after it
        FILETIME written{};
        const bool known = GetFileTime(h, nullptr, nullptr, &written);
        CloseHandle(h);
        const long long ticks = (static_cast<long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
        if (known)
            m_callback(path, (ticks - 116444736000000000LL) * 100);
    }
}

#else

inline WrittenFiles::WrittenFiles(const QString& folder, Callback callback)
    : m_folder(folder)
    , m_callback(std::move(callback))
    , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , m_notifier(m_fd, QSocketNotifier::Read)
{
    if (m_fd < 0 || inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE) < 0)
        ADD_FAILURE() << "cannot watch " << folder.toStdString();
    QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { take(); });
}

inline WrittenFiles::~WrittenFiles()
{
    if (m_fd >= 0)
        close(m_fd);
}

inline void WrittenFiles::take()
{
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                const QString path = m_folder + '/' + QFile::decodeName(event->name);
                struct stat status { };
                if (stat(QFile::encodeName(path).constData(), &status) == 0)
                    m_callback(
                        path, static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

#endif

// Names of this process's threads.
inline QStringList threadNames()
{
    QStringList names;
#ifdef Q_OS_WIN
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    // Windows 10's; the compiler's headers do not declare it.
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto getDescription = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        PWSTR description = nullptr;
        if (getDescription && SUCCEEDED(getDescription(thread, &description)) && description) {
            names << QString::fromWCharArray(description);
            LocalFree(description);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
#else
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
#endif
    return names;
}

} // namespace filewatch
