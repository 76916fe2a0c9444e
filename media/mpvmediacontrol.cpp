#include "mpvmediacontrol.h"

#include "attempt.h"
#include "logging.h"
#include "mpvvideowidget.h"
#include "picturepath.h"
#include "standarderror.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPalette>
#include <QWidget>

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

std::uint64_t nextReplyId()
{
    static std::uint64_t id = 1;
    return ++id;
}

// The playlist entry a loadfile reply names; 0 when it names none.
std::int64_t playlistEntryOf(const mpv_event& reply)
{
    const auto* result = static_cast<const mpv_event_command*>(reply.data);
    if (!result || result->result.format != MPV_FORMAT_NODE_MAP)
        return 0;
    const mpv_node_list* map = result->result.u.list;
    for (int i = 0; i < map->num; ++i) {
        if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
            return map->values[i].u.int64;
    }
    return 0;
}

// The path the engine is given: absolute, so that no relative name can read
// as a protocol ("av://x", "edl://x" with such folders present) or as
// standard input ("-"). It names the file the existence test saw.
QString enginePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// What a state question asks of the engine, in the order of StateProperty.
enum class StateProperty {
    Position,
    Duration,
    PictureWidth,
    VideoTrack,
    SoundTrack,
    PausedForCache,
    CacheState,
    FileFormat,
    AtEnd
};
// The decoder's own picture size is empty with each file until it decodes
// one (video-params and video-out-params keep the previous file's on mpv
// 0.40, Debian 13, so a file that decodes nothing would seem to have one).
// The demuxer's cache state tells whether the decoders find data to read
// (underrun), whether all of the file is read (eof), and how far they have
// read (reader-pts: the furthest of its streams) and the demuxer has
// (cache-end): where the file stores no length, the engine's duration is
// that end, growing as it reads.
constexpr const char* kStateProperties[] = {"time-pos", "duration", "video-dec-params/w", "vid", "aid",
    "paused-for-cache", "demuxer-cache-state", "file-format", "eof-reached"};

// Containers whose header stores the length (the engine's names for them);
// others' lengths are the demuxer's estimate from the first and last times
// it finds, or from the bit rate, and two files joined or a tail of zeros
// make it wrong.
bool formatStoresLength(const char* format)
{
    for (const char* storing : {"mov,mp4,m4a,3gp,3g2,mj2", "mkv", "matroska,webm", "avi", "asf"}) {
        if (qstrcmp(format, storing) == 0)
            return true;
    }
    return false;
}

// Plain words for why the engine gave a file up.
QString stopReason(int error)
{
    switch (error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
        return QStringLiteral("not a video (its format is not recognised)");
    case MPV_ERROR_NOTHING_TO_PLAY:
        return QStringLiteral("cannot be decoded (no picture or sound in it can be played)");
    case MPV_ERROR_LOADING_FAILED:
        return QStringLiteral("read error (the file cannot be opened or read)");
    case MPV_ERROR_VO_INIT_FAILED:
        return QStringLiteral("the picture output cannot be started");
    case MPV_ERROR_AO_INIT_FAILED:
        return QStringLiteral("the sound output cannot be started");
    default:
        return QStringLiteral("the engine failed (%1)").arg(QString::fromUtf8(mpv_error_string(error)));
    }
}

// mpv_terminate_destroy on a thread of its own, so that the caller can stop
// waiting for it: it joins the engine's reader, which a hanging read holds.
class EngineStop {
public:
    static std::shared_ptr<EngineStop> start(mpv_handle* handle)
    {
        auto stop = std::make_shared<EngineStop>();
        try {
            std::thread([handle, stop] {
                mpv_terminate_destroy(handle);
                stop->finish();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: wait for the engine here.
            mpv_terminate_destroy(handle);
            stop->finish();
        }
        return stop;
    }

    bool finishedWithin(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [this] { return m_done; });
    }

private:
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

} // namespace

void MpvMediaControl::MpvDeleter::operator()(mpv_handle* handle) const
{
    // Only a constructor that failed gets here, before any file was opened.
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    mpv_terminate_destroy(handle);
}

MpvMediaControl::SurfaceLink::~SurfaceLink()
{
    if (beforeDestroy)
        *beforeDestroy = nullptr;
}

MpvMediaControl::MpvMediaControl(QWidget* parent, const MpvConfig& config)
    : m_screen(config.screen)
    , m_stopDeadline(config.stopDeadline)
    , m_engineStuck(config.engineStuck)
    , m_session(
          *this, [this](int state) { emit playStateChange(state); }, config.timing)
    , m_mpv(mpv_create())
{
    if (!parent)
        throw std::invalid_argument("the media control needs a window to belong to");
    if (!m_mpv)
        throw std::runtime_error("mpv_create failed (is LC_NUMERIC \"C\"?)");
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
        MpvVideoWidget* picture = MpvVideoWidget::create(m_mpv.get(), *path, parent);
        m_video.picture = picture;
        m_video.beforeDestroy = &picture->beforeDestroy;
        video = picture;
        // Frames are handed over when they are due, not ahead of their
        // time: drawing them never waits on the GUI thread.
        setOption("video-timing-offset", QStringLiteral("0"));
        // Bilinear scaling up and down, for the picture and its colour, as
        // the engine did by default up to 0.36. Its later defaults filter
        // both through weight tables, and with two of those Mesa's software
        // renderer (llvmpipe) often draws nothing but black, every frame,
        // while the video plays on.
        for (const char* scaler : {"scale", "cscale", "dscale"})
            setOption(scaler, QStringLiteral("bilinear"));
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

    setOption("vo", config.vo);
    if (!config.ao.isEmpty())
        setOption("ao", config.ao);
#ifdef Q_OS_LINUX
    // mpv's own list ends with SDL, which only wraps the same sound servers
    // and cards again: on a computer without sound its failure alone held
    // the first frame back by a tenth of a second.
    else
        setOption("ao", QStringLiteral("pipewire,pulse,alsa,jack"));
#endif
    // mpv's own keys, mouse, cursor and on-screen display stay off: the
    // player window alone reacts to the keyboard.
    setOption("input-default-bindings", QStringLiteral("no"));
    setOption("input-vo-keyboard", QStringLiteral("no"));
    setOption("input-cursor", QStringLiteral("no"));
    setOptionIfKnown("osc", QStringLiteral("no"));
    setOption("osd-level", QStringLiteral("0"));
    setOption("osd-bar", QStringLiteral("no"));
    setOption("video-osd", QStringLiteral("no"));
    setOption("cursor-autohide", QStringLiteral("always"));
    // None of mpv's scripts, its built-in ones included: each would run a
    // Lua thread of its own. Later versions of the engine bring more of
    // them; a switch this version does not have is passed over, as are
    // all of them by an engine built without a script language (the one
    // for Windows), which runs none.
    setOption("config", QStringLiteral("no"));
    setOptionIfKnown("load-scripts", QStringLiteral("no"));
    for (const char* script : {"load-stats-overlay", "load-auto-profiles", "load-select", "load-positioning",
             "load-commands", "load-context-menu"})
        setOptionIfKnown(script, QStringLiteral("no"));
    // The console's switch was renamed; the old name only warns where the
    // new one exists.
    if (!setOptionIfKnown("load-console", QStringLiteral("no")))
        setOptionIfKnown("load-osd-console", QStringLiteral("no"));
    setOptionIfKnown("ytdl", QStringLiteral("no"));
    // Only the named file: playlists, archives, EDL and cue files and
    // ordered chapters would open the files they name; FFmpeg's concat and
    // stream lists open theirs through a protocol, and none is allowed.
    setOption("access-references", QStringLiteral("no"));
    setOption("ordered-chapters", QStringLiteral("no"));
    setOption("demuxer-lavf-o", QStringLiteral("protocol_whitelist=none"));
    // No subtitle, sound or cover files from beside the video, and never a
    // subtitle, not even a track flagged default or forced.
    setOption("autoload-files", QStringLiteral("no"));
    setOption("sid", QStringLiteral("no"));
    setOption("secondary-sid", QStringLiteral("no"));
    setOption("sub-visibility", QStringLiteral("no"));
    setOption("secondary-sub-visibility", QStringLiteral("no"));
    // Its messages come to our log (warnings and errors), none to the terminal.
    setOption("terminal", QStringLiteral("no"));
    setOption("audio-fallback-to-null", QStringLiteral("yes"));
    setOption("hwdec", QStringLiteral("auto-safe"));
    setOption("volume", QStringLiteral("50"));
    setOption("speed", QStringLiteral("1"));
    // A play that ends keeps its file open, paused on its last frame: the
    // next play of the same file is a seek, not a new open.
    setOption("keep-open", QStringLiteral("yes"));
    setOption("idle", QStringLiteral("yes"));
    for (const auto& [name, value] : config.moreOptions)
        setOption(name.constData(), value);

    mpv_set_wakeup_callback(
        m_mpv.get(),
        [](void* self) {
            auto* control = static_cast<MpvMediaControl*>(self);
            // One queued drain at a time, however often mpv wakes us.
            if (!control->m_drainQueued.exchange(true))
                QMetaObject::invokeMethod(control, &MpvMediaControl::drainEvents, Qt::QueuedConnection);
        },
        this);
    if (const int error = mpv_request_log_messages(m_mpv.get(), "warn"); error < 0)
        qCWarning(lcMedia) << "the engine's messages cannot be logged:" << mpv_error_string(error);
    // With the file kept open, this is how the end of a play is told.
    if (const int error = mpv_observe_property(m_mpv.get(), 0, "eof-reached", MPV_FORMAT_FLAG); error < 0)
        throw std::runtime_error(std::string("the end of a play cannot be observed: ") + mpv_error_string(error));
    if (const int error = mpv_initialize(m_mpv.get()); error < 0)
        throw std::runtime_error(std::string("mpv_initialize failed: ") + mpv_error_string(error));
    if (m_video.picture)
        m_video.picture->start();
}

MpvMediaControl::~MpvMediaControl()
{
    stopEngine();
}

void MpvMediaControl::stopEngine() noexcept
{
    if (!m_mpv)
        return;
    // The render context goes first, with the picture's GL context current.
    if (m_video.picture)
        m_video.picture->release();
    mpv_handle* handle = m_mpv.release();
    // No callback may run into a half-destroyed object.
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    const std::shared_ptr<EngineStop> stop = EngineStop::start(handle);
    if (stop->finishedWithin(m_stopDeadline))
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

void MpvMediaControl::setOption(const char* name, const QString& value)
{
    if (const int error = mpv_set_option_string(m_mpv.get(), name, value.toUtf8().constData()); error < 0) {
        const QString why = QString::fromUtf8(mpv_error_string(error));
        qCWarning(lcMedia).noquote()
            << QStringLiteral("the engine refused the option %1=%2: %3").arg(QLatin1String(name), value, why);
    }
}

bool MpvMediaControl::setOptionIfKnown(const char* name, const QString& value)
{
    const int error = mpv_set_option_string(m_mpv.get(), name, value.toUtf8().constData());
    if (error == MPV_ERROR_OPTION_NOT_FOUND) {
        qCDebug(lcMedia).noquote() << QStringLiteral("the engine has no option %1").arg(QLatin1String(name));
        return false;
    }
    if (error < 0) {
        qCWarning(lcMedia).noquote() << QStringLiteral("the engine refused the option %1=%2: %3")
                                            .arg(
                                                QLatin1String(name), value, QString::fromUtf8(mpv_error_string(error)));
    }
    return true;
}

void MpvMediaControl::setPropertyAsync(const char* name, const QString& value)
{
    if (!m_mpv)
        return;
    const QByteArray text = value.toUtf8();
    const char* data = text.constData();
    const std::uint64_t replyId = nextReplyId();
    if (const int error = mpv_set_property_async(m_mpv.get(), replyId, name, MPV_FORMAT_STRING, &data); error < 0) {
        const QString why = QString::fromUtf8(mpv_error_string(error));
        qCWarning(lcMedia).noquote()
            << QStringLiteral("the engine refused %1=%2: %3").arg(QLatin1String(name), value, why);
        return;
    }
    m_pendingProperties.insert(replyId, QByteArray(name) + '=' + text);
}

bool MpvMediaControl::command(const QStringList& args, std::uint64_t replyId)
{
    if (!m_mpv)
        return false;
    std::vector<QByteArray> storage;
    storage.reserve(args.size());
    std::vector<const char*> argv;
    for (const QString& arg : args) {
        storage.push_back(arg.toUtf8());
        argv.push_back(storage.back().constData());
    }
    argv.push_back(nullptr);
    if (const int error = mpv_command_async(m_mpv.get(), replyId, argv.data()); error < 0) {
        qCWarning(lcMedia).noquote() << QStringLiteral("the engine refused the command %1: %2")
                                            .arg(args.value(0), QString::fromUtf8(mpv_error_string(error)));
        return false;
    }
    return true;
}

PlaybackEngine::Ticket MpvMediaControl::open(const QString& path)
{
    m_engineMessages = 0;
    // pause survives loadfile: each file opens held on its first frame.
    setPropertyAsync("pause", QStringLiteral("yes"));
    const std::uint64_t request = nextReplyId();
    if (!command({QStringLiteral("loadfile"), enginePath(path), QStringLiteral("replace")}, request))
        return 0;
    m_current = Current{request, -1};
    return request;
}

bool MpvMediaControl::rewind()
{
    if (m_current.ticket == 0 || m_current.entry <= 0)
        return false;
    setPropertyAsync("pause", QStringLiteral("yes"));
    m_rewindRequest = nextReplyId();
    return command({QStringLiteral("seek"), QStringLiteral("0"), QStringLiteral("absolute+exact")}, m_rewindRequest);
}

void MpvMediaControl::setPaused(bool paused)
{
    setPropertyAsync("pause", paused ? QStringLiteral("yes") : QStringLiteral("no"));
}

void MpvMediaControl::askState()
{
    if (!m_mpv)
        return;
    StateAsked asked;
    asked.ticket = m_current.ticket;
    for (const char* property : kStateProperties) {
        const std::uint64_t reply = nextReplyId();
        if (mpv_get_property_async(m_mpv.get(), reply, property, MPV_FORMAT_NODE) < 0) {
            // Not asked: answered at once, with nothing known; the answers
            // to what was asked already are passed over.
            asked.abandoned = true;
            const PlaybackEngine::Ticket ticket = m_current.ticket;
            QMetaObject::invokeMethod(
                this,
                [this, ticket] {
                    EngineState nothingKnown;
                    nothingKnown.picture = true;
                    m_session.engineState(ticket, nothingKnown);
                },
                Qt::QueuedConnection);
            break;
        }
        asked.replies.push_back(reply);
    }
    if (!asked.replies.empty())
        m_statesAsked.push_back(std::move(asked));
}

void MpvMediaControl::answerState(StateAsked& asked, std::size_t property, const mpv_event& reply)
{
    const auto* answer = static_cast<const mpv_event_property*>(reply.data);
    if (reply.error < 0 || !answer || answer->format != MPV_FORMAT_NODE)
        return;
    const mpv_node& node = *static_cast<const mpv_node*>(answer->data);
    const auto number = [](const mpv_node& n) {
        return n.format == MPV_FORMAT_DOUBLE ? n.u.double_
            : n.format == MPV_FORMAT_INT64   ? static_cast<double>(n.u.int64)
                                             : -1.0;
    };
    const auto flag = [](const mpv_node& n) { return n.format == MPV_FORMAT_FLAG && n.u.flag; };
    EngineState& state = asked.state;
    switch (static_cast<StateProperty>(property)) {
    case StateProperty::Position:
        state.position = number(node);
        break;
    case StateProperty::Duration:
        asked.duration = number(node);
        break;
    case StateProperty::PictureWidth:
        state.picture = true;
        break;
    case StateProperty::VideoTrack:
        // "no" (a flag) where the file has no picture track to select.
        state.hasPictures = node.format != MPV_FORMAT_FLAG || node.u.flag;
        break;
    case StateProperty::SoundTrack:
        asked.hasSound = node.format != MPV_FORMAT_FLAG || node.u.flag;
        break;
    case StateProperty::PausedForCache:
        state.waitingForData = state.waitingForData || flag(node);
        break;
    case StateProperty::CacheState:
        if (node.format != MPV_FORMAT_NODE_MAP)
            break;
        for (int i = 0; i < node.u.list->num; ++i) {
            const char* key = node.u.list->keys[i];
            const mpv_node& value = node.u.list->values[i];
            if (qstrcmp(key, "eof") == 0)
                asked.readAll = flag(value);
            else if (qstrcmp(key, "underrun") == 0)
                asked.underrun = flag(value);
            else if (qstrcmp(key, "reader-pts") == 0)
                state.readTo = number(value);
            else if (qstrcmp(key, "cache-end") == 0)
                asked.readEnd = number(value);
        }
        break;
    case StateProperty::FileFormat:
        if (node.format == MPV_FORMAT_STRING)
            asked.formatStoresLength = formatStoresLength(node.u.string);
        break;
    case StateProperty::AtEnd:
        state.atEnd = flag(node);
        break;
    }
}

void MpvMediaControl::stateAnswered(StateAsked asked)
{
    // Decoders finding nothing to read at the file's end wait for nothing.
    if (asked.underrun && !asked.readAll)
        asked.state.waitingForData = true;
    // The position is the picture's where there is one: with sound beside
    // it, how far the sound is read says nothing of the next frame's time.
    if (asked.hasSound && asked.state.hasPictures)
        asked.state.readTo = -1;
    if (asked.ticket == m_current.ticket && asked.duration > 0) {
        // For a file that stores no length the engine's figure is the
        // furthest time it has read, which grows as it reads on.
        const bool asFarAsRead
            = !asked.readAll && asked.readEnd >= 0 && std::abs(asked.duration - asked.readEnd) < 0.0005;
        const bool changed = m_current.duration > 0 && std::abs(asked.duration - m_current.duration) > 0.0005;
        if (asFarAsRead || changed)
            m_current.lengthGuessed = true;
        if (m_current.duration <= 0)
            m_current.duration = asked.duration;
    }
    const bool stored = asked.ticket == m_current.ticket && asked.formatStoresLength && !m_current.lengthGuessed;
    asked.state.length = stored && asked.duration > 0 ? asked.duration : -1;
    m_session.engineState(asked.ticket, asked.state);
}

void MpvMediaControl::release()
{
    m_current = Current{};
    command({QStringLiteral("stop")});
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
    setPropertyAsync("video-unscaled", on ? QStringLiteral("no") : QStringLiteral("yes"));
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

void MpvMediaControl::logEngineMessage(const mpv_event& event)
{
    const auto* message = static_cast<const mpv_event_log_message*>(event.data);
    const QString line = QStringLiteral("mpv %1 [%2]: %3")
                             .arg(QString::fromUtf8(message->level), QString::fromUtf8(message->prefix),
                                 QString::fromUtf8(message->text).trimmed());
    // Some come at every play (a hardware decoder that is not there),
    // and a damaged file can bring one per frame: each is told once, and
    // only the first few of each file.
    constexpr int perFile = 20;
    constexpr qsizetype remembered = 1000;
    // The probes of decoders for hardware that is not there fail at every
    // start on most machines: no fault, and the video plays decoded in software.
    if (isAbsentHardwareProbe(QString::fromUtf8(message->text))) {
        qCDebug(lcEngine).noquote() << line;
        return;
    }
    if (m_engineMessagesSeen.contains(line) || m_engineMessages >= perFile) {
        qCDebug(lcEngine).noquote() << line;
        if (m_engineMessages == perFile) {
            qCWarning(lcEngine) << "mpv: more messages about this file are left out";
            ++m_engineMessages;
        }
        return;
    }
    if (m_engineMessagesSeen.size() < remembered)
        m_engineMessagesSeen.insert(line);
    ++m_engineMessages;
    qCWarning(lcEngine).noquote() << line;
}

void MpvMediaControl::drainEvents()
{
    m_drainQueued = false;
    while (m_mpv) {
        const mpv_event* event = mpv_wait_event(m_mpv.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvMediaControl::handleEvent(const mpv_event& event)
{
    // Only what concerns the file of the last open goes to the session;
    // files it replaced or let go end unreported.
    const bool current = m_current.ticket != 0 && m_current.entry > 0 && m_playingEntry == m_current.entry;
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == 0) {
            if (event.error < 0)
                qCDebug(lcMedia) << "an engine command failed:" << mpv_error_string(event.error);
        } else if (event.reply_userdata == m_rewindRequest) {
            m_rewindRequest = 0;
            if (event.error < 0)
                m_session.engineRewindRefused(m_current.ticket);
        } else if (event.reply_userdata == m_current.ticket && m_current.entry == -1) {
            if (event.error < 0) {
                const PlaybackEngine::Ticket ticket = m_current.ticket;
                m_current.entry = 0;
                m_session.engineFailed(ticket,
                    QStringLiteral("the engine refused to open it (%1)")
                        .arg(QString::fromUtf8(mpv_error_string(event.error))));
            } else {
                m_current.entry = playlistEntryOf(event);
            }
        }
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY: {
        const QByteArray property = m_pendingProperties.take(event.reply_userdata);
        if (event.error < 0)
            qCWarning(lcMedia).noquote() << QStringLiteral("the engine did not take %1: %2")
                                                .arg(QString::fromUtf8(property),
                                                    QString::fromUtf8(mpv_error_string(event.error)));
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        if (m_statesAsked.empty())
            break;
        StateAsked& asked = m_statesAsked.front();
        const auto at = std::find(asked.replies.begin(), asked.replies.end(), event.reply_userdata);
        if (at == asked.replies.end())
            break;
        if (!asked.abandoned)
            answerState(asked, static_cast<std::size_t>(at - asked.replies.begin()), event);
        if (++asked.answered < asked.replies.size())
            break;
        StateAsked done = std::move(asked);
        m_statesAsked.pop_front();
        if (!done.abandoned)
            stateAnswered(std::move(done));
        break;
    }
    case MPV_EVENT_LOG_MESSAGE:
        logEngineMessage(event);
        break;
    case MPV_EVENT_START_FILE:
        m_playingEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (current && qstrcmp(property->name, "eof-reached") == 0 && property->format == MPV_FORMAT_FLAG
            && *static_cast<const int*>(property->data))
            m_session.engineAtEnd(m_current.ticket);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (current)
            m_session.engineFirstFrame(m_current.ticket);
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->playlist_entry_id == m_playingEntry)
            m_playingEntry = 0;
        // Before the open's reply its entry is not known: only our own
        // replacing stops a file then, and anything else is its end.
        const bool ours = m_current.ticket != 0
            && (end->playlist_entry_id == m_current.entry
                || (m_current.entry == -1 && end->reason != MPV_END_FILE_REASON_STOP));
        if (!ours)
            break;
        const PlaybackEngine::Ticket ticket = m_current.ticket;
        m_current.entry = 0; // gone: it cannot be sought back
        switch (end->reason) {
        case MPV_END_FILE_REASON_EOF:
            m_session.engineAtEnd(ticket);
            break;
        case MPV_END_FILE_REASON_ERROR:
            m_session.engineFailed(ticket, stopReason(end->error));
            break;
        case MPV_END_FILE_REASON_REDIRECT:
            // The entries it brought would play next, under ids of their
            // own. None of them is ours to open: the file cannot be played.
            command({QStringLiteral("stop")});
            m_session.engineFailed(ticket, QStringLiteral("it only refers to other files"));
            break;
        default:
            m_session.engineFailed(ticket, QStringLiteral("stopped by the engine"));
            break;
        }
        break;
    }
    default:
        break;
    }
}
