#pragma once
// A child process of a test, started by posix_spawn rather than QProcess.
// QProcess (Qt 6 on Linux) starts its children with clone(CLONE_VM |
// CLONE_VFORK): until it executes, the child runs on the parent's memory,
// thread-local storage included, and under ThreadSanitizer what the child
// does inside the sanitizer's interceptors stays in the state of the
// parent's thread, which from then on misses that thread's locks (each
// mutex it takes reads as none, and a report follows). glibc's posix_spawn
// calls nothing intercepted in its child. The child shares the test's
// standard output and error.
//
// Error contract: nothing here throws; a program that cannot be started
// gives started() false.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

class Spawned {
public:
    // program is looked for on PATH unless it has a slash.
    Spawned(const QString& program, const QStringList& args)
    {
        std::vector<QByteArray> bytes{QFile::encodeName(program)};
        for (const QString& arg : args)
            bytes.push_back(QFile::encodeName(arg));
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
            m_pid = pid;
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    // A child still running is killed and reaped.
    ~Spawned()
    {
        if (m_pid && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }

    bool started() const { return m_pid != 0; }
    void terminate() const
    {
        if (m_pid && !m_status)
            ::kill(m_pid, SIGTERM);
    }
    // Its exit code once it has ended within withinMs (128 + the signal
    // that ended it); nullopt while it runs, or when it never started.
    std::optional<int> waitForExit(int withinMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_pid && !m_status) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid)
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else if (clock.elapsed() >= withinMs)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_status;
    }

private:
    pid_t m_pid = 0;
    std::optional<int> m_status;
};
