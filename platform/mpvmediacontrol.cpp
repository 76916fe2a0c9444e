#include "mpvmediacontrol.h"

#include "attempt.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMetaObject>
#include <QPalette>
#include <QWidget>

#include <mpv/client.h>

#include <stdexcept>
#include <vector>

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

} // namespace

void MpvMediaControl::MpvDeleter::operator()(mpv_handle* handle) const
{
    // No callback may run into a half-destroyed object.
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    mpv_terminate_destroy(handle);
}

MpvMediaControl::MpvMediaControl(QWidget* parent, const MpvConfig& config)
    : m_screen(config.screen)
    , m_video(std::make_unique<QWidget>(parent))
    , m_mpv(mpv_create())
{
    if (!m_mpv)
        throw std::runtime_error("mpv_create failed (is LC_NUMERIC \"C\"?)");

    m_video->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
    m_video->setAutoFillBackground(true);
    QPalette black = m_video->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_video->setPalette(black);
    m_video->setCursor(Qt::BlankCursor);
    m_video->setFocusPolicy(Qt::NoFocus);

    const bool headless = config.vo == QLatin1String("null");
    if (!headless) {
        m_video->setAttribute(Qt::WA_DontCreateNativeAncestors);
        m_video->setAttribute(Qt::WA_NativeWindow);
        setOption("wid", QString::number(static_cast<qint64>(m_video->winId())));
        // One video output for the program's life: black between plays, and
        // no output torn down and rebuilt at every end (which broke the X
        // connection under software GL).
        setOption("force-window", QStringLiteral("yes"));
    }
    setOption("vo", config.vo);
    if (!config.ao.isEmpty())
        setOption("ao", config.ao);
    // mpv's own keys, mouse, cursor and on-screen display stay off: the
    // player window alone reacts to the keyboard.
    setOption("input-default-bindings", QStringLiteral("no"));
    setOption("input-vo-keyboard", QStringLiteral("no"));
    setOption("input-cursor", QStringLiteral("no"));
    setOption("osc", QStringLiteral("no"));
    setOption("osd-level", QStringLiteral("0"));
    setOption("cursor-autohide", QStringLiteral("always"));
    setOption("load-scripts", QStringLiteral("no"));
    setOption("ytdl", QStringLiteral("no"));
    setOption("audio-fallback-to-null", QStringLiteral("yes"));
    setOption("hwdec", QStringLiteral("auto-safe"));
    setOption("volume", QStringLiteral("50"));
    setOption("speed", QStringLiteral("1"));
    setOption("keep-open", QStringLiteral("no"));
    setOption("idle", QStringLiteral("yes"));

    mpv_set_wakeup_callback(
        m_mpv.get(),
        [](void* self) {
            auto* control = static_cast<MpvMediaControl*>(self);
            // One queued drain at a time, however often mpv wakes us.
            if (!control->m_drainQueued.exchange(true))
                QMetaObject::invokeMethod(control, &MpvMediaControl::drainEvents, Qt::QueuedConnection);
        },
        this);
    if (mpv_initialize(m_mpv.get()) < 0)
        throw std::runtime_error("mpv_initialize failed");
}

MpvMediaControl::~MpvMediaControl() = default;

void MpvMediaControl::setOption(const char* name, const QString& value)
{
    mpv_set_option_string(m_mpv.get(), name, value.toUtf8().constData());
}

void MpvMediaControl::setPropertyAsync(const char* name, const QString& value)
{
    const QByteArray text = value.toUtf8();
    const char* data = text.constData();
    mpv_set_property_async(m_mpv.get(), 0, name, MPV_FORMAT_STRING, &data);
}

void MpvMediaControl::command(const QStringList& args, std::uint64_t replyId)
{
    std::vector<QByteArray> storage;
    storage.reserve(args.size());
    std::vector<const char*> argv;
    for (const QString& arg : args) {
        storage.push_back(arg.toUtf8());
        argv.push_back(storage.back().constData());
    }
    argv.push_back(nullptr);
    mpv_command_async(m_mpv.get(), replyId, argv.data());
}

MpvMediaControl::FileStamp MpvMediaControl::stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    // Copying over, renaming over or rewriting the file all move its
    // status-change time, even when its size and modification time are kept.
    return {info.size(), info.lastModified().toMSecsSinceEpoch(), info.metadataChangeTime().toMSecsSinceEpoch()};
}

void MpvMediaControl::preload(const QString& path)
{
    if (m_preload != Preload::None && m_preload != Preload::Failed && m_preloadPath == path
        && m_preloadStamp == stampOf(path))
        return;
    const FileStamp stamp = stampOf(path);
    // What cannot be opened now is left to setURL, which reports it.
    if (stamp.size < 0)
        return;
    m_preload = Preload::Loading;
    m_preloadPath = path;
    m_preloadStamp = stamp;
    m_preloadEntry = -1;
    m_preloadRequest = nextReplyId();
    // The first frame is drawn as soon as it is decoded, paused or not:
    // keep it out of sight until the restart.
    m_hiddenForPreload = true;
    applyVisibility();
    // Whatever is loaded goes without a report.
    m_loadRequest = 0;
    m_wantedEntry = 0;
    m_startRequest = 0;
    m_startAfterSeek = false;
    setPropertyAsync("pause", QStringLiteral("yes"));
    command({QStringLiteral("loadfile"), path, QStringLiteral("replace")}, m_preloadRequest);
}

bool MpvMediaControl::adoptPreload(const QString& path)
{
    if (m_preload != Preload::Loading && m_preload != Preload::Ready)
        return false;
    // A file replaced during the pause is loaded afresh, from its start.
    if (m_preloadPath != path || m_preloadStamp != stampOf(path))
        return false;
    const bool ready = m_preload == Preload::Ready;
    // Its entry becomes ours; before its reply arrives, the reply tells it.
    m_wantedEntry = m_preloadEntry;
    m_loadRequest = m_preloadEntry == -1 ? m_preloadRequest : 0;
    m_preload = Preload::None;
    m_preloadRequest = 0;
    m_hiddenForPreload = false;
    applyVisibility();
    if (!ready) {
        // Still opening: it draws its first frame into the shown window
        // and reports its start as it comes.
        setPropertyAsync("pause", QStringLiteral("no"));
        return true;
    }
    // Its first frame went to a hidden window, and mpv does not redraw a
    // playing video on exposure: unpaused now, the screen would wait for
    // the second frame. Going back to the start while paused draws the
    // first at once; playing starts when that is done.
    m_startRequest = nextReplyId();
    command({QStringLiteral("seek"), QStringLiteral("0"), QStringLiteral("absolute+exact")}, m_startRequest);
    m_startAfterSeek = true;
    return true;
}

void MpvMediaControl::dropPreload()
{
    // Its entry is replaced by the next load; that end is never reported,
    // since m_wantedEntry names another entry by then.
    m_startRequest = 0;
    m_startAfterSeek = false;
    m_preload = Preload::None;
    m_preloadRequest = 0;
    m_preloadEntry = -1;
    if (m_hiddenForPreload) {
        m_hiddenForPreload = false;
        applyVisibility();
    }
}

void MpvMediaControl::setURL(const QString& path)
{
    m_url = path;
    if (adoptPreload(path))
        return;
    dropPreload();
    // Only regular files: mpv would play every file of a folder, or treat
    // other text as a URL or an option.
    if (!QFileInfo(path).isFile()) {
        m_loadRequest = 0;
        m_wantedEntry = 0;
        command({QStringLiteral("stop")});
        reportLater(PlayState::Stopped);
        return;
    }
    // pause survives loadfile; a reload always plays.
    setPropertyAsync("pause", QStringLiteral("no"));
    m_loadRequest = nextReplyId();
    m_wantedEntry = -1;
    command({QStringLiteral("loadfile"), path, QStringLiteral("replace")}, m_loadRequest);
}

void MpvMediaControl::play()
{
    // An adopted preload starts once its first frame is back on screen.
    if (!m_startAfterSeek)
        setPropertyAsync("pause", QStringLiteral("no"));
}

void MpvMediaControl::startAfterSeek()
{
    if (!m_startAfterSeek)
        return;
    m_startAfterSeek = false;
    m_startRequest = 0;
    setPropertyAsync("pause", QStringLiteral("no"));
    report(PlayState::Playing);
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
    m_video->setGeometry(m_screen.toPixelsX(m_placeTwips.left()), m_screen.toPixelsY(m_placeTwips.top()),
        m_screen.toPixelsX(m_placeTwips.width()), m_screen.toPixelsY(m_placeTwips.height()));
}

void MpvMediaControl::setVisible(bool on)
{
    m_visible = on;
    applyVisibility();
}

void MpvMediaControl::applyVisibility()
{
    m_video->setVisible(m_visible && !m_hiddenForPreload);
}

void MpvMediaControl::setMember(const QString& name, const QVariant&)
{
    throw StepFailed("the media control has no member " + name.toStdString());
}

QWidget* MpvMediaControl::widget()
{
    return m_video.get();
}

void MpvMediaControl::report(int state)
{
    emit playStateChange(state);
}

void MpvMediaControl::reportLater(int state)
{
    // Like the engine's own reports, this arrives after the call returned.
    QMetaObject::invokeMethod(
        this, [this, state] { report(state); }, Qt::QueuedConnection);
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
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        // A failed seek brings no restart to wait for: play from where it is.
        if (event.reply_userdata != 0 && event.reply_userdata == m_startRequest) {
            m_startRequest = 0;
            if (event.error < 0)
                startAfterSeek();
            break;
        }
        if (event.reply_userdata != 0 && event.reply_userdata == m_preloadRequest) {
            m_preloadRequest = 0;
            m_preloadEntry = event.error < 0 ? -1 : playlistEntryOf(event);
            if (m_preloadEntry <= 0)
                m_preload = Preload::Failed;
            break;
        }
        if (event.reply_userdata == 0 || event.reply_userdata != m_loadRequest)
            break;
        m_loadRequest = 0;
        if (event.error < 0) {
            m_wantedEntry = 0;
            report(PlayState::Stopped);
            break;
        }
        m_wantedEntry = playlistEntryOf(event);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        // The preloaded file is on its first frame; its start is reported
        // when setURL takes it over.
        if (m_preload == Preload::Loading) {
            m_preload = Preload::Ready;
            break;
        }
        if (m_startAfterSeek) {
            startAfterSeek();
            break;
        }
        report(PlayState::Playing);
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // A preloaded file that fails is loaded again by setURL, which
        // reports what goes wrong then.
        if (m_preload != Preload::None && end->playlist_entry_id == m_preloadEntry) {
            m_preload = Preload::Failed;
            break;
        }
        // Before our load's reply we do not know its entry: only our own
        // replacing can stop a file then.
        if (m_wantedEntry == -1 && end->reason == MPV_END_FILE_REASON_STOP)
            break;
        if (m_wantedEntry != -1 && end->playlist_entry_id != m_wantedEntry)
            break;
        m_startAfterSeek = false;
        m_startRequest = 0;
        if (end->reason == MPV_END_FILE_REASON_EOF)
            report(PlayState::MediaEnded);
        else if (end->reason == MPV_END_FILE_REASON_ERROR || end->reason == MPV_END_FILE_REASON_STOP)
            report(PlayState::Stopped);
        break;
    }
    default:
        break;
    }
}
