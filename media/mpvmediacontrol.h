#pragma once
// The media control over libmpv, its picture drawn through mpv's render API
// into a widget of the player's window (MpvVideoWidget). Everything runs on
// the GUI thread: mpv's wakeup callback only queues one drainEvents() call,
// and only asynchronous mpv calls are made.
//
// A play that reaches its end keeps its file open, the picture out of sight:
// the same file, unchanged since it was opened, is sought back to its start
// for the next play instead of being opened, probed and decoded anew. The
// picture is shown only on a first frame of the play that is starting, so
// the last frame of the one before never comes back on screen.
//
// The engine opens the one file it is given and nothing else: no playlist,
// archive or reference expansion, no subtitle, audio or cover files beside
// it, no subtitles at all, none of mpv's scripts, no text of its own. A file
// that only refers to others cannot be played (Stopped). Each play's start,
// end and stop go to the log (loopplayer.media), the engine's own warnings
// and errors too (loopplayer.mpv).

#include "mediacontrol.h"
#include "platform.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;

struct MpvConfig {
    // "libmpv": the picture in the player's window; "null" for tests: no
    // picture, and no OpenGL needed.
    QString vo = QStringLiteral("libmpv");
    QString ao; // empty: mpv's default (without SDL on Linux)
    ScreenMetrics screen;
    // The engine stops on a thread of its own; a read that hangs in the
    // file system (a stalled network share) holds that up for as long as it
    // hangs, and a loaded machine slows it. After this long it is left
    // behind: engineStuck is called, which is meant to end the program at
    // once. Should it return, the control goes on without the engine (its
    // picture was let go first).
    std::chrono::milliseconds stopDeadline{400};
    std::function<void()> engineStuck;
};

class MpvVideoWidget;

class MpvMediaControl final : public MediaControl, private MediaControls {
    Q_OBJECT
public:
    // Throws std::runtime_error when the engine cannot be created. The
    // picture's widget is a child of parent (which must not be null) and
    // owned by it; should parent go first, the engine is stopped before
    // the widget's window is destroyed, and the control plays nothing more.
    MpvMediaControl(QWidget* parent, const MpvConfig& config);
    ~MpvMediaControl() override;

    void setURL(const QString& path) override;
    QString URL() const override { return m_url; }
    MediaControls& controls() override { return *this; }
    void preload(const QString& path) override;

    void setStretchToFit(bool on) override;
    void setEnableContextMenu(bool on) override { m_contextMenu = on; }
    void setFullScreen(bool on) override { m_fullScreen = on; }
    void setUiMode(const QString& mode) override { m_uiMode = mode; }

    void setLeft(int twips) override;
    void setTop(int twips) override;
    void setWidth(int twips) override;
    void setHeight(int twips) override;
    void setVisible(bool on) override;

    void setMember(const QString& name, const QVariant& value) override;
    QWidget* widget() override;

private:
    void play() override;
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void report(int state);
    void reportStopped(const QString& reason);
    void reportStoppedLater(const QString& reason);
    void logEngineMessage(const mpv_event& event);
    bool command(const QStringList& args, std::uint64_t replyId = 0);
    void setOption(const char* name, const QString& value);
    // Like setOption, for an option some versions of the engine lack:
    // false when this one lacks it.
    bool setOptionIfKnown(const char* name, const QString& value);
    void setPropertyAsync(const char* name, const QString& value);
    // Loads path in place of whatever is loaded; false when the engine
    // refused the command.
    bool startLoad(const QString& path, std::uint64_t replyId, bool paused);
    void stopEngine() noexcept;
    void place();
    void applyVisibility();
    bool adoptPreload(const QString& path);
    void dropPreload();
    void showUnlessStale();
    void startPlaying();
    void showFromStart();
    void ended();
    void releaseKept();
    void rewindFailed();
    void endFailureRepeats(const QString& next);

    struct MpvDeleter {
        void operator()(mpv_handle* handle) const;
    };
    // Unhooks the widget from this control when the control goes first.
    struct SurfaceLink {
        QWidget* surface = nullptr;
        MpvVideoWidget* picture = nullptr; // the surface, when it shows the picture
        std::function<void()>* beforeDestroy = nullptr; // the surface's hook
        ~SurfaceLink();
    };

    ScreenMetrics m_screen;
    std::chrono::milliseconds m_stopDeadline;
    std::function<void()> m_engineStuck;
    bool m_embedded = false;
    QString m_url;
    bool m_contextMenu = false;
    bool m_fullScreen = false;
    QString m_uiMode = QStringLiteral("full");
    QRect m_placeTwips{0, 0, 0, 0};

    // Which playlist entry our last load created; end-of-file events of
    // any other entry belong to files we replaced and are not reported.
    std::uint64_t m_loadRequest = 0; // id of the loadfile reply we wait for
    std::int64_t m_wantedEntry = -1; // -1: not known yet, 0: nothing loaded
    std::atomic<bool> m_drainQueued{false};

    // What tells a file replaced on disk from the one opened ahead.
    struct FileStamp {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);
    FileStamp m_loadStamp; // of the file the current load opened

    // The file of the last play, held open at its end, its picture hidden.
    struct Kept {
        QString path;
        FileStamp stamp;
        std::int64_t entry = 0;
    };
    std::optional<Kept> m_kept;

    // A file opened ahead of its restart: paused on its first frame, the
    // picture hidden, nothing of it reported until setURL takes it over.
    enum class Preload { None, Loading, Ready, Failed };
    Preload m_preload = Preload::None;
    QString m_preloadPath;
    FileStamp m_preloadStamp;
    std::uint64_t m_preloadRequest = 0; // id of its loadfile reply, 0 once in
    std::int64_t m_preloadEntry = -1; // -1: not known yet
    bool m_preloadBySeek = false; // the kept file, sought back to its start (m_rewindRequest)
    // An adopted preload, its first frame back on screen, plays on (and is
    // reported) when m_startTimer fires.
    bool m_startPending = false;
    QTimer m_startTimer;
    bool m_visible = true; // as the owner set it
    bool m_hiddenForPreload = false; // the picture held out of sight
    // Taken over before its first frame: shown when that frame is there.
    bool m_showAtFirstFrame = false;
    // The engine may still show a frame of an ended play (even once it has
    // let the file go): the picture stays hidden until a new play's first
    // frame is there.
    bool m_staleFrame = false;
    // The seek that takes the kept file back to its start; should it fail
    // after setURL took it over, the file is opened anew.
    std::uint64_t m_rewindRequest = 0;

    // For the log: when the current play started (invalid: not started),
    // the last failure and how often it came again since, and how many of
    // the engine's messages the current file produced.
    QString m_playing;
    QElapsedTimer m_playClock;
    QString m_lastFailure;
    int m_failureRepeats = 0;
    int m_engineMessages = 0;
    QSet<QString> m_engineMessagesSeen;
    QHash<std::uint64_t, QByteArray> m_pendingProperties; // reply id -> name

    // The picture's widget belongs to the parent window; the destructor
    // stops the engine before either goes.
    SurfaceLink m_video;
    std::unique_ptr<mpv_handle, MpvDeleter> m_mpv;
};
