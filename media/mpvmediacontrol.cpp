#include "mpvmediacontrol.h"

#include "attempt.h"
#include "logging.h"
#include "mpvnames.h"
#include "mpvvideowidget.h"
#include "picturepath.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPalette>
#include <QWidget>

#include <stdexcept>
#include <utility>

// The black widget of a control without a picture (vo=null). Its parent
// window owns it; when that window goes first, the engine is stopped here.
class VideoSurface final : public QWidget {
public:
    using QWidget::QWidget;
    ~VideoSurface() override
    {
        if (beforeDestroy)
            beforeDestroy();
    }
    std::function<void()> beforeDestroy;
};

namespace {

// The path the engine is given: absolute, so that no relative name can read
// as a protocol ("av://x", "edl://x" with such folders present) or as
// standard input ("-"). It names the file the existence test saw.
QString enginePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The engine's options; without a window to belong to there is no control,
// and no engine is made.
std::vector<EngineOption> optionsFor(const QWidget* parent, const MpvConfig& config)
{
    if (!parent)
        throw std::invalid_argument("the media control needs a window to belong to");
    std::vector<EngineOption> options = engineOptions(config.vo, config.ao);
    options.insert(options.end(), config.moreOptions.begin(), config.moreOptions.end());
    return options;
}

} // namespace

MpvMediaControl::SurfaceLink::~SurfaceLink()
{
    if (beforeDestroy)
        *beforeDestroy = nullptr;
}

MpvMediaControl::MpvMediaControl(QWidget* parent, const MpvConfig& config)
    : m_screen(config.screen)
    , m_stopDeadline(config.stopDeadline)
    , m_engineStuck(config.engineStuck)
    , m_engine(optionsFor(parent, config),
          [this] { QMetaObject::invokeMethod(this, &MpvMediaControl::drainEvents, Qt::QueuedConnection); })
    , m_replies(*this)
    , m_session(
          *this, [this](int state) { emit playStateChange(state); }, config.timing)
{
    connect(&m_probe, &FileProbe::answered, this,
        [this](const QString& path, const PathLook& look) { m_session.fileLooked(path, look); });
    if (config.nextPlayReady) {
        connect(&m_session, &PlaySession::phaseChanged, this,
            [ready = config.nextPlayReady](PlaySession::Phase, PlaySession::Phase to) {
                if (to == PlaySession::Phase::Prepared)
                    ready();
            });
    }

    QWidget* video = nullptr;
    if (config.vo == QLatin1String("libmpv")) {
        PicturePath* path = config.picturePath;
        if (!path) {
            m_ownPicturePath = PicturePath::choose();
            path = m_ownPicturePath.get();
        }
        MpvVideoWidget* picture = MpvVideoWidget::create(m_engine.handle(), *path, parent);
        m_video.picture = picture;
        m_video.beforeDestroy = &picture->beforeDestroy;
        video = picture;
    } else {
        auto* surface = new VideoSurface(parent);
        m_video.beforeDestroy = &surface->beforeDestroy;
        video = surface;
        video->setAutoFillBackground(true);
        QPalette black = video->palette();
        black.setColor(QPalette::Window, Qt::black);
        video->setPalette(black);
    }
    m_video.surface = video;
    *m_video.beforeDestroy = [this] {
        stopEngine();
        m_video.surface = nullptr;
        m_video.picture = nullptr;
        m_video.beforeDestroy = nullptr;
    };
    video->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    video->setCursor(Qt::BlankCursor);
    video->setFocusPolicy(Qt::NoFocus);

    m_engine.start();
    if (m_video.picture)
        m_video.picture->start();
}

MpvMediaControl::~MpvMediaControl()
{
    stopEngine();
}

void MpvMediaControl::stopEngine() noexcept
{
    if (!m_engine.handle())
        return;
    // The render context goes first, with the picture's GL context current.
    if (m_video.picture)
        m_video.picture->release();
    if (m_engine.stop(m_stopDeadline))
        return;
    qCWarning(lcMedia).noquote() << QStringLiteral("the engine did not stop within %1 ms").arg(m_stopDeadline.count());
    try {
        if (m_engineStuck)
            m_engineStuck();
    } catch (...) {
        // Whatever failed there, the program goes on without the engine:
        // it no longer draws anywhere.
    }
}

PlaybackEngine::Ticket MpvMediaControl::open(const QString& path)
{
    m_engine.fileOpened();
    // pause survives loadfile: each file opens held on its first frame.
    m_engine.setProperty(mpvname::pause, QStringLiteral("yes"));
    const Ticket ticket = m_engine.loadFile(enginePath(path));
    if (ticket)
        m_replies.opened(ticket);
    return ticket;
}

bool MpvMediaControl::rewind()
{
    if (!m_replies.canRewind())
        return false;
    m_engine.setProperty(mpvname::pause, QStringLiteral("yes"));
    const MpvEngine::ReplyId reply = m_engine.seekToStart();
    if (!reply)
        return false;
    m_replies.rewindAsked(reply);
    return true;
}

void MpvMediaControl::setPaused(bool paused)
{
    m_engine.setProperty(mpvname::pause, paused ? QStringLiteral("yes") : QStringLiteral("no"));
}

void MpvMediaControl::askState()
{
    if (!m_engine.handle())
        return;
    const std::vector<const char*>& properties = EngineReplies::stateProperties();
    std::vector<MpvEngine::ReplyId> replies = m_engine.askProperties(properties);
    const bool complete = replies.size() == properties.size();
    m_replies.stateAsked(std::move(replies), complete);
    if (complete)
        return;
    // Not all asked: answered at once, with nothing known.
    QMetaObject::invokeMethod(
        this, [this, ticket = m_replies.current()] { m_session.engineState(ticket, EngineReplies::nothingKnown()); },
        Qt::QueuedConnection);
}

void MpvMediaControl::release()
{
    m_replies.released();
    m_engine.stopPlaying();
}

void MpvMediaControl::lookAt(const QString& path)
{
    m_probe.ask(path);
}

void MpvMediaControl::showPicture(bool shown)
{
    m_pictureShown = shown;
    applyVisibility();
}

std::optional<std::chrono::milliseconds> MpvMediaControl::pictureStillDue() const
{
    if (!m_video.picture)
        return std::nullopt;
    const qint64 due = m_video.picture->msUntilLastFrameHadItsTime();
    if (due < 0)
        return std::nullopt;
    return std::chrono::milliseconds(due);
}

void MpvMediaControl::setURL(const QString& path)
{
    m_url = path;
    m_session.play(path);
}

void MpvMediaControl::preload(const QString& path)
{
    m_session.prepare(path);
}

void MpvMediaControl::play()
{
    m_session.resume();
}

void MpvMediaControl::setStretchToFit(bool on)
{
    // Fit the window, keeping the aspect; off shows the video at its size.
    m_engine.setProperty(mpvname::videoUnscaled, on ? QStringLiteral("no") : QStringLiteral("yes"));
}

void MpvMediaControl::setLeft(int twips)
{
    m_placeTwips.moveLeft(twips);
    place();
}

void MpvMediaControl::setTop(int twips)
{
    m_placeTwips.moveTop(twips);
    place();
}

void MpvMediaControl::setWidth(int twips)
{
    m_placeTwips.setWidth(twips);
    place();
}

void MpvMediaControl::setHeight(int twips)
{
    m_placeTwips.setHeight(twips);
    place();
}

void MpvMediaControl::place()
{
    if (!m_video.surface)
        return;
    m_video.surface->setGeometry(m_screen.toPixelsX(m_placeTwips.left()), m_screen.toPixelsY(m_placeTwips.top()),
        m_screen.toPixelsX(m_placeTwips.width()), m_screen.toPixelsY(m_placeTwips.height()));
}

void MpvMediaControl::setVisible(bool on)
{
    m_visible = on;
    applyVisibility();
}

void MpvMediaControl::applyVisibility()
{
    // The picture's widget paints black itself while the picture is out of
    // sight; the plain one is hidden over the window's black.
    if (m_video.picture) {
        m_video.picture->setVisible(m_visible);
        m_video.picture->setPictureShown(m_pictureShown);
    } else if (m_video.surface) {
        m_video.surface->setVisible(m_visible && m_pictureShown);
    }
}

void MpvMediaControl::setMember(const QString& name, const QVariant&)
{
    throw StepFailed("the media control has no member " + name.toStdString());
}

QWidget* MpvMediaControl::widget()
{
    return m_video.surface;
}

void MpvMediaControl::drainEvents()
{
    m_engine.drain(m_replies);
}

void MpvMediaControl::firstFrame(Ticket ticket)
{
    m_session.engineFirstFrame(ticket);
}

void MpvMediaControl::atEnd(Ticket ticket)
{
    m_session.engineAtEnd(ticket);
}

void MpvMediaControl::state(Ticket ticket, const EngineState& state)
{
    m_session.engineState(ticket, state);
}

void MpvMediaControl::failed(Ticket ticket, const QString& reason)
{
    m_session.engineFailed(ticket, reason);
}

void MpvMediaControl::rewindRefused(Ticket ticket)
{
    m_session.engineRewindRefused(ticket);
}

void MpvMediaControl::stopPlaying()
{
    m_engine.stopPlaying();
}
