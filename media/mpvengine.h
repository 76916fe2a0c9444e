#pragma once
// The mpv engine: its handle, the options it is started with, the requests
// made of it and its events, decoded into what EngineReplies matches to
// those requests. Its own messages go to the log (EngineLog).
//
// Everything here runs on the GUI thread except the wakeup, which mpv calls
// on a thread of its own: it is passed on at most once until drain() runs.
// Only asynchronous calls are made of the engine; its stop runs on a
// thread of its own, so that a stop the file system holds up (a stalled
// network share) holds up no one but that thread.
//
// Error contract: the constructor and start() throw std::runtime_error when
// the engine cannot be created or started, or refuses an option it must
// take (mpvoptions.h), naming the option and the engine's reason. Nothing
// else throws; a request the engine refuses is logged, and its ticket is 0.

#include "enginelog.h"
#include "mpvoptions.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct mpv_handle;
struct mpv_event;
class EngineReplies;

class MpvEngine {
public:
    using ReplyId = std::uint64_t;

    // The engine with options set in order; wakeup is called (from any
    // thread) when its events are to be drained.
    MpvEngine(const std::vector<EngineOption>& options, std::function<void()> wakeup);
    ~MpvEngine();
    MpvEngine(const MpvEngine&) = delete;
    MpvEngine& operator=(const MpvEngine&) = delete;

    // Its messages to the log, the end of a play observed, and the engine
    // started.
    void start();
    // Null once stopped. For the picture's render context, which must be
    // freed before stop().
    mpv_handle* handle() const { return m_mpv.get(); }

    // Hands every event waiting to replies. Call on the GUI thread after a
    // wakeup.
    void drain(EngineReplies& replies);

    // path opened in place of whatever is loaded; the reply id, 0: refused.
    // path must be absolute.
    ReplyId loadFile(const QString& path);
    // The loaded file sought back to its start; the reply id, 0: refused.
    ReplyId seekToStart();
    // The loaded file let go.
    void stopPlaying();
    void setProperty(const char* name, const QString& value);
    // Asks for each of names in order; the reply ids of those asked, which
    // are all of them unless the engine refused one (the rest then not
    // asked).
    std::vector<ReplyId> askProperties(const std::vector<const char*>& names);
    // A new file opens: its messages are told afresh.
    void fileOpened() { m_log.fileOpened(); }

    // Stops the engine, waiting at most deadline: false when it did not
    // stop in time and was left behind. Idempotent.
    bool stop(std::chrono::milliseconds deadline) noexcept;

private:
    struct Destroy {
        void operator()(mpv_handle* handle) const;
    };

    void setOption(const EngineOption& option);
    ReplyId command(const QStringList& args, bool withReply);
    void take(const mpv_event& event, EngineReplies& replies);

    std::function<void()> m_wakeup;
    std::atomic<bool> m_drainDue{false};
    EngineLog m_log;
    // Property changes not answered yet: reply id -> what was set, for the
    // log when the engine refuses it.
    QHash<ReplyId, QByteArray> m_settings;
    std::unique_ptr<mpv_handle, Destroy> m_mpv;
};
