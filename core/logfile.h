#pragma once
// The log's copy in a file, for a system where standard error reaches no
// journal (Windows). Lines are appended by a writer thread of the file's
// own: logging a line never waits on the disk. The file and its folder are
// made when the first line comes. A line that would take the file past its
// size first turns it into the one old file (loopplayer.old.log beside
// loopplayer.log, replacing the one before) and starts a new one.
//
// Error contract: nothing here throws or reports to the caller. A file that
// cannot be made or written loses the lines of that moment and is tried
// again with the next ones; lines that come while more than a bound is
// still waiting for the disk are dropped, and the file then says how many.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

class LogFile {
public:
    // Old files take the name of path with ".old" before its extension.
    LogFile(const QString& path, qint64 maxBytes);
    // Writes what is queued, waiting a few seconds at most for the disk;
    // a writer still stuck then is left to end with the process.
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // One line, without its line ending, in UTF-8. Thread-safe.
    void append(const QByteArray& line);

    // Waits until the lines appended so far are in the file (or lost to a
    // failed write) or the time is up; true when they are.
    bool flush(std::chrono::milliseconds timeout);

    static QString oldPath(const QString& path);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The program's log file, where there is one: on Windows
// %LOCALAPPDATA%\loopplayer\loopplayer.log. Empty elsewhere.
QString logFilePath();

// On Windows, every log line from now on goes to logFilePath() and to
// standard error when the process has one (Qt alone would send a window
// program's lines to the debugger); the debugger still gets them when there
// is no standard error. Elsewhere nothing changes: standard error reaches
// the journal or the session's file. Call once, after useLogFormat().
void useLogFile();

// For an end of the program that skips destructors: waits up to timeout for
// the lines logged so far to be in the file. Never throws.
void flushLogFile(std::chrono::milliseconds timeout) noexcept;
