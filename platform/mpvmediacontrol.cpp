#include "mpvmediacontrol.h"

#include "attempt.h"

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

void MpvMediaControl::setURL(const QString& path)
{
    m_url = path;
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
    setPropertyAsync("pause", QStringLiteral("no"));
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
    m_video->setVisible(on);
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
        if (event.reply_userdata == 0 || event.reply_userdata != m_loadRequest)
            break;
        m_loadRequest = 0;
        if (event.error < 0) {
            m_wantedEntry = 0;
            report(PlayState::Stopped);
            break;
        }
        const auto* result = static_cast<const mpv_event_command*>(event.data);
        m_wantedEntry = 0;
        if (result && result->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list* map = result->result.u.list;
            for (int i = 0; i < map->num; ++i) {
                if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
                    m_wantedEntry = map->values[i].u.int64;
            }
        }
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        report(PlayState::Playing);
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // Before our load's reply we do not know its entry: only our own
        // replacing can stop a file then.
        if (m_wantedEntry == -1 && end->reason == MPV_END_FILE_REASON_STOP)
            break;
        if (m_wantedEntry != -1 && end->playlist_entry_id != m_wantedEntry)
            break;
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
