#include "logging.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>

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
