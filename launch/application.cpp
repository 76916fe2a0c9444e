#include "application.h"

#include "desktop.h"
#include "endprocess.h"
#include "launcher.h"
#include "logfile.h"
#include "logging.h"
#include "picturepath.h"
#include "realplatform.h"
#include "servicenotify.h"
#include "standarderror.h"
#include "termination.h"
#ifndef Q_OS_WIN
#include "sessionbus.h"
#endif

#include <QApplication>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

// No exception may cross the event loop; the handlers catch their own.
// This only guards against one that slipped through: it is logged and the
// program ends with a failure code.
class LoopApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            fail(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            fail(QStringLiteral("unknown error"));
        }
        return false;
    }

private:
    void fail(const QString& what)
    {
        qCCritical(lcLaunch).noquote() << "unhandled failure in an event handler:" << what;
        if (m_failed)
            return;
        m_failed = true;
        exit(1);
    }

    bool m_failed = false;
};

// What was held on the session bus is let go before the process ends; a bus
// that has died holds the end up no longer than this.
void letBusFarewellsOut()
{
#ifndef Q_OS_WIN
    letFarewellsArrive(std::chrono::milliseconds(300));
#endif
}

} // namespace

int runLoopPlayer(int argc, char** argv)
{
    // Operators read this in the journal or ~/.xsession-errors; on Windows
    // in the log file.
    useLogFormat();
    useLogFile();
    // Libraries' own lines on standard error become the log's.
    const StandardErrorCapture standardError;
#ifndef Q_OS_WIN
    nameOnlyASessionBusThatIsThere();
#endif
    // Qt keeps both for the application's life.
    std::vector<char*> arguments(argv, argv + argc);
    QByteArray platformOption = "-platform";
    QByteArray fallback = platformFallback();
    if (!fallback.isEmpty()) {
        arguments.push_back(platformOption.data());
        arguments.push_back(fallback.data());
    }
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
#ifdef Q_OS_WIN
    // The picture's GL context and the one that shows it share its texture.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    LoopApplication app(argumentCount, arguments.data());
    // libmpv needs C number formatting; under zh_CN it refuses to start.
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(QStringLiteral("loopplayer"));
    app.setApplicationVersion(QStringLiteral(LOOPPLAYER_VERSION));
    // The launcher decides when the program ends, not the last window.
    app.setQuitOnLastWindowClosed(false);
    // Chosen before anything else is made: on the OpenGL path the probe's
    // context is the picture's own.
    const std::unique_ptr<PicturePath> picturePath = PicturePath::choose();
    qCInfo(lcLaunch).noquote() << QStringLiteral("loopplayer %1 starts (Qt %2, %3, %4)")
                                      .arg(app.applicationVersion(), QString::fromLatin1(qVersion()),
                                          QGuiApplication::platformName(), picturePath->description());

    // The screen stays awake as long as the program runs (from just after
    // the start: the desktop's answers then come while the engine opens
    // the video, not before).
    std::unique_ptr<DisplayKeepAwake> awake;
    RealPlatform platform;
    platform.setPicturePath(picturePath.get());
    std::optional<Launcher> launcher;
    std::optional<int> code; // once the event loop has ended
    // The player is the last window: the engine stops when the program
    // ends. A read that hangs (a stalled network share) can hold that up
    // for as long as it hangs, so the program leaves without the engine:
    // the desktop gets its settings back, and the windows go with the
    // process's connections, even where a read that nothing interrupts
    // keeps the process itself alive.
    platform.setEngineStuckHandler([&awake, &launcher, &code] {
        const int status = code.value_or(launcher ? launcher->exitCode() : 0);
        awake.reset();
        letBusFarewellsOut();
        qCInfo(lcLaunch).noquote()
            << QStringLiteral("loopplayer ends without waiting for the media engine (exit status %1)").arg(status);
        std::fflush(stderr);
        flushLogFile(std::chrono::seconds(2));
        endProcessNow(status);
    });
    launcher.emplace(platform.platform());
    QObject::connect(
        &*launcher, &Launcher::finished, &app, [&] { app.exit(launcher->exitCode()); }, Qt::QueuedConnection);
    // systemctl stop, a shutdown, kill: the same end as Escape's.
    onTerminationRequest([&app](const char* signalName) {
        qCInfo(lcLaunch).noquote() << QStringLiteral("loopplayer is asked to end (%1)").arg(QLatin1String(signalName));
        app.exit(0);
    });
    // Under systemd: up once the event loop runs, and alive as long as it
    // turns.
    ServiceNotifier service;
    launcher->start();
    awake = createDisplayKeepAwake();
    service.ready();
    code = app.exec();
    service.stopping();
    launcher.reset();
    awake.reset();
    letBusFarewellsOut();
    qCInfo(lcLaunch).noquote() << QStringLiteral("loopplayer ends (exit status %1)").arg(*code);
    return *code;
}
