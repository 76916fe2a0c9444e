#pragma once
// The media control over libmpv, embedded into a native child widget.
// Everything runs on the GUI thread: mpv's wakeup callback only queues one
// drainEvents() call, and only asynchronous mpv calls are made.

#include "mediacontrol.h"
#include "platform.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct mpv_handle;
struct mpv_event;

struct MpvConfig {
    QString vo = QStringLiteral("gpu,x11"); // "null" for tests: no window is used
    QString ao; // empty: mpv's default
    ScreenMetrics screen;
};

class MpvMediaControl final : public MediaControl, private MediaControls {
    Q_OBJECT
public:
    // Throws std::runtime_error when the engine cannot be created.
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
    void reportLater(int state);
    void command(const QStringList& args, std::uint64_t replyId = 0);
    void setOption(const char* name, const QString& value);
    void setPropertyAsync(const char* name, const QString& value);
    void place();
    void applyVisibility();
    bool adoptPreload(const QString& path);
    void dropPreload();
    void startAfterSeek();

    struct MpvDeleter {
        void operator()(mpv_handle* handle) const;
    };

    ScreenMetrics m_screen;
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

    // A file opened ahead of its restart: paused on its first frame, the
    // picture hidden, nothing of it reported until setURL takes it over.
    enum class Preload { None, Loading, Ready, Failed };
    Preload m_preload = Preload::None;
    QString m_preloadPath;
    FileStamp m_preloadStamp;
    std::uint64_t m_preloadRequest = 0; // id of its loadfile reply, 0 once in
    std::int64_t m_preloadEntry = -1; // -1: not known yet
    // The seek back to an adopted preload's first frame: play starts and
    // is reported when it is done.
    std::uint64_t m_startRequest = 0;
    bool m_startAfterSeek = false;
    bool m_visible = true; // as the owner set it
    bool m_hiddenForPreload = false;

    // Member order is teardown order in reverse: the mpv core must go
    // before the window it draws into.
    std::unique_ptr<QWidget> m_video;
    std::unique_ptr<mpv_handle, MpvDeleter> m_mpv;
};
