#include "logging.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcLaunch, "loopplayer.launch", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlayer, "loopplayer.player", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "loopplayer.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "loopplayer.mpv", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "loopplayer.desktop", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSteps, "loopplayer.steps", QtInfoMsg)

void logSkippedStep(const char* stepType, const char* why) noexcept
{
    if (!lcSteps().isDebugEnabled())
        return;
    try {
        // A step is a lambda: its type names the handler and the step's
        // place in it, e.g. "Form1::load()::{lambda()#14}".
        QString step = QString::fromLatin1(stepType);
#if __has_include(<cxxabi.h>)
        int status = 0;
        const std::unique_ptr<char, decltype(&std::free)> readable(
            abi::__cxa_demangle(stepType, nullptr, nullptr, &status), &std::free);
        if (status == 0 && readable)
            step = QString::fromLatin1(readable.get());
#endif
        qCDebug(lcSteps).noquote() << "step skipped:" << step << "-" << QString::fromLocal8Bit(why);
    } catch (...) {
        // The log is not worth a failed handler.
    }
}

bool standardErrorIsJournal()
{
#ifdef Q_OS_UNIX
    // sd-daemon(3): the variable is inherited by children whose standard
    // error is somewhere else, so it counts only while it names ours.
    const QList<QByteArray> parts = qgetenv("JOURNAL_STREAM").split(':');
    if (parts.size() != 2)
        return false;
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    struct stat st { };
    return deviceOk && inodeOk && fstat(STDERR_FILENO, &st) == 0 && static_cast<qulonglong>(st.st_dev) == device
        && static_cast<qulonglong>(st.st_ino) == inode;
#else
    return false;
#endif
}

void useLogFormat()
{
    const QString level = QStringLiteral(
        "%{if-warning} warning%{endif}%{if-critical} error%{endif}%{if-fatal} fatal%{endif}: %{message}");
    if (standardErrorIsJournal()) {
        // The journal's priorities: debug 7, info 6, warning 4, error 3,
        // and 2 for a fatal one (the program cannot go on).
        qSetMessagePattern(QStringLiteral("%{if-debug}<7>%{endif}%{if-info}<6>%{endif}%{if-warning}<4>%{endif}"
                                          "%{if-critical}<3>%{endif}%{if-fatal}<2>%{endif}%{category}")
            + level);
    } else {
        qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss.zzz}%{if-category} %{category}%{endif}") + level);
    }
}
