/*
 * Sends requests to libmpv without waiting for their outcome and turns the events that come back
 * into plain values. The constructor sets the options and start() initialises the engine; commands
 * and property requests then go out asynchronously under reply ids. When mpv has events it
 * triggers the wakeup function, after which the owner has to call drain(), which passes them
 * through take() to EngineReplies or the log. stop() gives the handle away, and from then on
 * requests and drain() find it null and do nothing.
 */
#include "mpvengine.h"

#include "detachedstop.h"
#include "enginereplies.h"
#include "logging.h"
#include "mpvnames.h"

#include <mpv/client.h>

#include <stdexcept>
#include <string>

namespace {

MpvEngine::ReplyId nextReplyId()
{
    // The first id handed out is 2, which leaves 0 free to mean that no reply is wanted. The
    // counter is shared by every engine in the process and has no lock, so requests must come from
    // one thread.
    static MpvEngine::ReplyId id = 1;
    return ++id;
}

QString errorText(int error)
{
    return QString::fromUtf8(mpv_error_string(error));
}

// The playlist entry a loadfile reply names; 0 when it names none.
std::int64_t playlistEntryOf(const mpv_event& reply)
{
    const auto* result = static_cast<const mpv_event_command*>(reply.data);
    if (!result || result->result.format != MPV_FORMAT_NODE_MAP)
        return 0;
    const mpv_node_list* map = result->result.u.list;
    for (int i = 0; i < map->num; ++i) {
        if (qstrcmp(map->keys[i], mpvname::playlistEntryId) == 0 && map->values[i].format == MPV_FORMAT_INT64)
            return map->values[i].u.int64;
    }
    return 0;
}

// Copies the whole tree, calling itself for the values of a map, because mpv frees the node at the
// next mpv_wait_event(). An integer 5 becomes the Number 5.0; an array stays Kind::None, for which
// numberOr() gives its fallback.
EngineValue valueOf(const mpv_node& node)
{
    EngineValue value;
    switch (node.format) {
    case MPV_FORMAT_FLAG:
        value.kind = EngineValue::Kind::Flag;
        value.flag = node.u.flag != 0;
        break;
    case MPV_FORMAT_DOUBLE:
        value.kind = EngineValue::Kind::Number;
        value.number = node.u.double_;
        break;
    case MPV_FORMAT_INT64:
        value.kind = EngineValue::Kind::Number;
        value.number = static_cast<double>(node.u.int64);
        break;
    case MPV_FORMAT_STRING:
        value.kind = EngineValue::Kind::Text;
        value.text = QByteArray(node.u.string);
        break;
    case MPV_FORMAT_NODE_MAP:
        value.kind = EngineValue::Kind::Map;
        for (int i = 0; i < node.u.list->num; ++i)
            value.map.emplace_back(QByteArray(node.u.list->keys[i]), valueOf(node.u.list->values[i]));
        break;
    default:
        break;
    }
    return value;
}

std::optional<EngineValue> answerOf(const mpv_event& reply)
{
    const auto* answer = static_cast<const mpv_event_property*>(reply.data);
    // A property that has no value just now, such as the position with no file loaded, comes back
    // as an error.
    if (reply.error < 0 || !answer || answer->format != MPV_FORMAT_NODE)
        return std::nullopt;
    return valueOf(*static_cast<const mpv_node*>(answer->data));
}

FileEnd endOf(mpv_end_file_reason reason)
{
    switch (reason) {
    case MPV_END_FILE_REASON_EOF:
        return FileEnd::Eof;
    case MPV_END_FILE_REASON_ERROR:
        return FileEnd::Error;
    case MPV_END_FILE_REASON_REDIRECT:
        return FileEnd::Redirect;
    default:
        return FileEnd::Stopped;
    }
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
        return QStringLiteral("the engine failed (%1)").arg(errorText(error));
    }
}

} // namespace

void MpvEngine::Destroy::operator()(mpv_handle* handle) const
{
    // Only an engine never stopped gets here (a start that failed), before
    // any file was opened: its end waits for nothing.
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    mpv_terminate_destroy(handle);
}

MpvEngine::MpvEngine(const std::vector<EngineOption>& options, std::function<void()> wakeup)
    : m_wakeup(std::move(wakeup))
    , m_mpv(mpv_create())
{
    // A throw here or from setOption() skips ~MpvEngine, but m_mpv is already built, so its
    // deleter still ends an engine that was created.
    if (!m_mpv)
        throw std::runtime_error("mpv_create failed (is LC_NUMERIC \"C\"?)");
    for (const EngineOption& option : options)
        setOption(option);
}

MpvEngine::~MpvEngine() = default;

void MpvEngine::setOption(const EngineOption& option)
{
    const QByteArray value = option.value.toUtf8();
    int error = mpv_set_option_string(m_mpv.get(), option.name.constData(), value.constData());
    QByteArray name = option.name;
    // The former name is tried only when the current one is unknown, not when its value is
    // rejected. From here on, name and error belong to the last attempt, and the messages below
    // report that one.
    if (error == MPV_ERROR_OPTION_NOT_FOUND && !option.formerName.isEmpty()) {
        name = option.formerName;
        error = mpv_set_option_string(m_mpv.get(), name.constData(), value.constData());
    }
    if (error >= 0)
        return;
    // WhereKnown forgives an unknown name but not a refused value, which falls through to the
    // throw at the end.
    if (error == MPV_ERROR_OPTION_NOT_FOUND && option.need == OptionNeed::WhereKnown) {
        qCDebug(lcMedia).noquote() << QStringLiteral("the engine has no option %1").arg(QLatin1String(name));
        return;
    }
    const QString refused = QStringLiteral("the engine refused the option %1=%2 (%3)")
                                .arg(QLatin1String(name), option.value, errorText(error));
    const QString why = QString::fromUtf8(option.why);
    if (option.need == OptionNeed::BestEffort) {
        qCWarning(lcMedia).noquote() << refused
                + QStringLiteral(", which is for this: %1; it plays on without it").arg(why);
        return;
    }
    throw std::runtime_error((refused + QStringLiteral(", which it must take: %1").arg(why)).toStdString());
}

void MpvEngine::start()
{
    mpv_set_wakeup_callback(
        m_mpv.get(),
        [](void* self) {
            // mpv may call this from any of its threads and forbids client API calls here, so
            // m_wakeup must only pass the word on. Of three wakeups before a drain, the first
            // finds false and calls it; the other two find true.
            auto* engine = static_cast<MpvEngine*>(self);
            // Once until the next drain, however often mpv wakes us.
            if (!engine->m_drainDue.exchange(true))
                engine->m_wakeup();
        },
        this);
    if (const int error = mpv_request_log_messages(m_mpv.get(), "warn"); error < 0)
        qCWarning(lcMedia) << "the engine's messages cannot be logged:" << mpv_error_string(error);
    // With the file kept open, this is how the end of a play is told.
    if (const int error = mpv_observe_property(m_mpv.get(), 0, mpvname::eofReached, MPV_FORMAT_FLAG); error < 0)
        throw std::runtime_error(std::string("the end of a play cannot be observed: ") + mpv_error_string(error));
    if (const int error = mpv_initialize(m_mpv.get()); error < 0)
        throw std::runtime_error(std::string("mpv_initialize failed: ") + mpv_error_string(error));
}

bool MpvEngine::stop(std::chrono::milliseconds deadline) noexcept
{
    if (!m_mpv)
        return true;
    // Released first, so that neither the destructor nor a second stop() ends the handle again.
    // The lambda below takes the plain pointer and not this, as it may still run when the object
    // is gone.
    mpv_handle* handle = m_mpv.release();
    // No callback may run into a half-destroyed object.
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    // It joins the engine's reader, which a hanging read holds.
    return finishedWithin([handle] { mpv_terminate_destroy(handle); }, deadline);
}

MpvEngine::ReplyId MpvEngine::command(const QStringList& args, bool withReply)
{
    if (!m_mpv)
        return 0;
    // Holds the UTF-8 bytes argv points into, so it has to live until mpv_command_async() has
    // returned.
    std::vector<QByteArray> storage;
    storage.reserve(args.size());
    std::vector<const char*> argv;
    for (const QString& arg : args) {
        storage.push_back(arg.toUtf8());
        argv.push_back(storage.back().constData());
    }
    argv.push_back(nullptr);
    // Without withReply the result is 0 whether the command was sent or refused, so such a caller
    // cannot tell the two apart.
    const ReplyId reply = withReply ? nextReplyId() : 0;
    if (const int error = mpv_command_async(m_mpv.get(), reply, argv.data()); error < 0) {
        qCWarning(lcMedia).noquote()
            << QStringLiteral("the engine refused the command %1: %2").arg(args.value(0), errorText(error));
        return 0;
    }
    return reply;
}

MpvEngine::ReplyId MpvEngine::loadFile(const QString& path)
{
    // The path is an argument of its own, not part of a line to be parsed, so spaces and quotes in
    // it need no escaping.
    return command({QLatin1String(mpvname::loadfile), path, QLatin1String(mpvname::loadReplace)}, true);
}

MpvEngine::ReplyId MpvEngine::seekToStart()
{
    return command({QLatin1String(mpvname::seek), QStringLiteral("0"), QLatin1String(mpvname::seekExactly)}, true);
}

void MpvEngine::stopPlaying()
{
    command({QLatin1String(mpvname::stop)}, false);
}

void MpvEngine::setProperty(const char* name, const QString& value)
{
    if (!m_mpv)
        return;
    const QByteArray text = value.toUtf8();
    const char* data = text.constData();
    const ReplyId reply = nextReplyId();
    if (const int error = mpv_set_property_async(m_mpv.get(), reply, name, MPV_FORMAT_STRING, &data); error < 0) {
        qCWarning(lcMedia).noquote()
            << QStringLiteral("the engine refused %1=%2: %3").arg(QLatin1String(name), value, errorText(error));
        return;
    }
    // Kept so that take() can name the setting if the engine turns it down. Inserting it after the
    // request is early enough as long as drain(), which reads the reply, runs on this same thread.
    m_settings.insert(reply, QByteArray(name) + '=' + text);
}

std::vector<MpvEngine::ReplyId> MpvEngine::askProperties(const std::vector<const char*>& names)
{
    std::vector<ReplyId> replies;
    if (!m_mpv)
        return replies;
    for (const char* name : names) {
        const ReplyId reply = nextReplyId();
        // Stops instead of skipping, because answers are matched to properties by position. If the
        // fourth of nine names is refused, three ids come back, and the caller has to compare the
        // counts to notice.
        if (mpv_get_property_async(m_mpv.get(), reply, name, MPV_FORMAT_NODE) < 0)
            break;
        replies.push_back(reply);
    }
    return replies;
}

void MpvEngine::drain(EngineReplies& replies)
{
    // Cleared before the queue is read, so that an event arriving after the loop found it empty
    // raises a new wakeup. Cleared afterwards, that wakeup could be swallowed and the event left
    // lying.
    m_drainDue = false;
    while (m_mpv) {
        // The zero timeout makes this return at once. The event is valid only until the next call,
        // so take() has to copy what is to be kept.
        const mpv_event* event = mpv_wait_event(m_mpv.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        take(*event, replies);
    }
}

void MpvEngine::take(const mpv_event& event, EngineReplies& replies)
{
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == 0) {
            if (event.error < 0)
                qCDebug(lcMedia) << "an engine command failed:" << mpv_error_string(event.error);
            break;
        }
        replies.commandReplied(event.reply_userdata,
            event.error < 0 ? std::optional<QString>(errorText(event.error)) : std::nullopt,
            event.error < 0 ? 0 : playlistEntryOf(event));
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY: {
        const QByteArray setting = m_settings.take(event.reply_userdata);
        if (event.error < 0)
            qCWarning(lcMedia).noquote() << QStringLiteral("the engine did not take %1: %2")
                                                .arg(QString::fromUtf8(setting), errorText(event.error));
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY:
        replies.propertyAnswered(event.reply_userdata, answerOf(event));
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        m_log.take(
            QString::fromUtf8(message->level), QString::fromUtf8(message->prefix), QString::fromUtf8(message->text));
        break;
    }
    case MPV_EVENT_START_FILE:
        replies.fileStarted(static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id);
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        // The format is tested before the data is read, because a property without a value is
        // reported with no data behind it. A change to false, as after seeking back from the end,
        // is passed over.
        if (qstrcmp(property->name, mpvname::eofReached) == 0 && property->format == MPV_FORMAT_FLAG
            && *static_cast<const int*>(property->data))
            replies.endReached();
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        replies.playbackRestarted();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // The error field has a meaning only when the reason is an error.
        replies.fileEnded(end->playlist_entry_id, endOf(end->reason),
            end->reason == MPV_END_FILE_REASON_ERROR ? stopReason(end->error) : QString());
        break;
    }
    default:
        break;
    }
}
