#include "launcher.h"

#include "form1.h"
#include "frmconfig.h"
#include "latevideo.h"
#include "logging.h"

#include <QCoreApplication>

#include <exception>
#include <optional>

Launcher::Launcher(const Platform& platform)
    : m_platform(platform)
{
}

// The player goes first: its media engine must stop before the windows go.
Launcher::~Launcher()
{
    m_player.reset();
    unloadSettings();
}

// No exception may cross the event loop: each hand-over catches here.
template <class Step> void Launcher::handOver(Step&& step) noexcept
{
    try {
        step();
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        fail(QStringLiteral("unknown error"));
    }
}

void Launcher::fail(const QString& what) noexcept
{
    try {
        qCCritical(lcLaunch).noquote() << "failure:" << what;
        m_exitCode = 1;
        if (m_platform.messages)
            m_platform.messages->critical(
                nullptr, QCoreApplication::applicationName(), QStringLiteral("运行时错误：") + what);
    } catch (...) {
        // The program ends all the same.
    }
    unloadPlayer();
    unloadSettings();
    emit finished();
}

void Launcher::start()
{
    handOver([this] { loadSettings(); });
}

void Launcher::loadSettings()
{
    // An unattended start never sees the settings window: it is made up
    // only if it is to be shown.
    m_settings = std::make_unique<FrmConfig>(m_platform, nullptr, FrmConfig::MakeUp::WhenShown);
    // Never destroy a window inside its own handler: every hand-over is
    // queued to the event loop.
    connect(
        m_settings.get(), &FrmConfig::applied, this,
        [this] {
            handOver([this] {
                unloadSettings();
                showPlayer();
            });
        },
        Qt::QueuedConnection);
    connect(
        m_settings.get(), &FrmConfig::exitRequested, this,
        [this] {
            handOver([this] {
                unloadSettings();
                endIfNoWindow();
            });
        },
        Qt::QueuedConnection);

    // Decided from within the call, or later from the event loop (the
    // video's file system answers late), at most a second later.
    std::optional<FrmConfig::LoadOutcome> atOnce;
    m_decidedAtOnce = &atOnce;
    m_settings->load([this, window = m_settings.get()](FrmConfig::LoadOutcome outcome) {
        if (m_decidedAtOnce)
            *m_decidedAtOnce = outcome;
        else
            handOver([this, window, outcome] { startDecided(window, outcome, true); });
    });
    m_decidedAtOnce = nullptr;
    if (atOnce)
        startDecided(m_settings.get(), *atOnce, false);
}

void Launcher::startDecided(FrmConfig* window, FrmConfig::LoadOutcome outcome, bool later)
{
    if (m_settings.get() != window)
        return;
    if (outcome == FrmConfig::LoadOutcome::ShowWindow) {
        watchForLateVideo();
        m_settings->showOncePlaced();
        return;
    }
    // Unloaded unseen: the settings window never reaches the screen.
    if (!later) {
        unloadSettings();
        showPlayer();
        return;
    }
    // Told from within the window's own handler: queued like every
    // hand-over.
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            handOver([this, window] {
                if (m_settings.get() != window)
                    return;
                unloadSettings();
                showPlayer();
            });
        },
        Qt::QueuedConnection);
}

void Launcher::watchForLateVideo()
{
    if (!m_platform.existence || !m_platform.videoWatchTimer || m_settings->storedPath().isEmpty())
        return;
    m_lateVideo = std::make_unique<LateVideoWatch>(*m_platform.existence, *m_platform.videoWatchTimer);
    // Queued like every hand-over; a touch in between still wins.
    connect(
        m_lateVideo.get(), &LateVideoWatch::appeared, this,
        [this] {
            handOver([this] {
                if (!m_lateVideo || m_lateVideo->state() != LateVideoWatch::State::Appeared)
                    return;
                unloadSettings();
                loadSettings();
            });
        },
        Qt::QueuedConnection);
    // Before the window is shown: what showing it brings is no touch.
    m_firstTouch = std::make_unique<FirstTouch>(m_settings.get(), [this] {
        if (m_lateVideo)
            m_lateVideo->touched();
    });
    m_lateVideo->watch(m_settings->storedPath());
}

void Launcher::showPlayer()
{
    m_player = std::make_unique<Form1>(m_platform);
    connect(
        m_player.get(), &Form1::unloaded, this,
        [this] {
            handOver([this] {
                unloadPlayer();
                endIfNoWindow();
            });
        },
        Qt::QueuedConnection);
    m_player->load();
    m_player->show();
    m_player->activateWindow();
    m_player->raise();
}

void Launcher::unloadSettings()
{
    m_firstTouch.reset();
    m_lateVideo.reset();
    m_settings.reset();
}

void Launcher::unloadPlayer()
{
    m_player.reset();
}

void Launcher::endIfNoWindow()
{
    if (!m_settings && !m_player)
        emit finished();
}
