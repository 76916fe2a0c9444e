#pragma once
// The media control over libmpv, its picture drawn through mpv's render API
// into a widget of the player's window (MpvVideoWidget). Everything runs on
// the GUI thread: mpv's wakeup callback only queues one drainEvents() call,
// and only asynchronous mpv calls are made.
//
// What plays when, what is held open and what the screen shows is the
// play session's (PlaySession): this control turns its requests into the
// engine's commands, and the engine's events into its vocabulary.
//
// The engine opens the one file it is given and nothing else: no playlist,
// archive or reference expansion, no subtitle, audio or cover files beside
// it, no subtitles at all, none of mpv's scripts, no text of its own. A file
// that only refers to others cannot be played (Stopped). Each play's start,
// end and stop go to the log (loopplayer.media), the engine's own warnings
// and errors too (loopplayer.mpv).

#include "fileprobe.h"
#include "mediacontrol.h"
#include "windowservices.h"
#include "playsession.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct mpv_handle;
struct mpv_event;
class PicturePath;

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
    // Called once the next play is held ready on its first frame: the
    // screen is black, nothing to show or time until the play starts.
    std::function<void()> nextPlayReady;
    // The deadlines of each play.
    PlaySession::Timing timing;
    // How the picture is drawn, chosen at start (its GL context is taken
    // by the picture); it must outlive the control. Null: chosen by the
    // control itself.
    PicturePath* picturePath = nullptr;
    // Set after all the others, as the engine's own options (tests: an
    // output that writes each frame to a folder).
    QList<std::pair<QByteArray, QString>> moreOptions;
};

class MpvVideoWidget;

class MpvMediaControl final : public MediaControl, private MediaControls, private PlaybackEngine {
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
    // What the play session asks of the engine.
    Ticket open(const QString& path) override;
    bool rewind() override;
    void setPaused(bool paused) override;
    void askState() override;
    void release() override;
    void lookAt(const QString& path) override;
    void showPicture(bool shown) override;
    std::optional<std::chrono::milliseconds> pictureStillDue() const override;

    void drainEvents();
    void handleEvent(const mpv_event& event);
    void logEngineMessage(const mpv_event& event);
    bool command(const QStringList& args, std::uint64_t replyId = 0);
    void setOption(const char* name, const QString& value);
    // Like setOption, for an option some versions of the engine lack:
    // false when this one lacks it.
    bool setOptionIfKnown(const char* name, const QString& value);
    void setPropertyAsync(const char* name, const QString& value);
    void stopEngine() noexcept;
    void place();
    // Every showing and hiding of the picture goes through here.
    void applyVisibility();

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
    std::unique_ptr<PicturePath> m_ownPicturePath; // when the config gives none
    std::chrono::milliseconds m_stopDeadline;
    std::function<void()> m_engineStuck;
    QString m_url;
    bool m_contextMenu = false;
    bool m_fullScreen = false;
    QString m_uiMode = QStringLiteral("full");
    QRect m_placeTwips{0, 0, 0, 0};
    // The session's looks at its file, off the GUI thread.
    FileProbe m_probe;
    // One play after another: the state of the control.
    PlaySession m_session;

    std::atomic<bool> m_drainQueued{false};

    // The last open: its ticket (the loadfile's reply id) and the playlist
    // entry the engine made for it (-1: not known yet, 0: gone). Events of
    // any other entry belong to files replaced or let go.
    struct Current {
        Ticket ticket = 0;
        std::int64_t entry = 0;
        double duration = -1; // as the engine first gave it
        bool lengthGuessed = false; // the engine's figure is its own guess
    };
    Current m_current;
    std::int64_t m_playingEntry = 0; // the entry the engine plays now
    std::uint64_t m_rewindRequest = 0; // the seek's reply id
    // States asked, each a few of the engine's properties, answered in
    // the order asked (StateProperty).
    struct StateAsked {
        Ticket ticket = 0;
        std::vector<std::uint64_t> replies; // one per property, in order
        std::size_t answered = 0;
        EngineState state;
        double duration = -1; // the engine's own figure
        double readEnd = -1; // how far its demuxer has read
        bool readAll = false; // its demuxer at the file's end
        bool underrun = false; // its decoders found nothing to read
        bool hasSound = false; // a sound track is played
        bool abandoned = false; // not all asked: answered with nothing known
        bool formatStoresLength = false;
    };
    void answerState(StateAsked& asked, std::size_t property, const mpv_event& reply);
    void stateAnswered(StateAsked asked);
    std::deque<StateAsked> m_statesAsked;
    bool m_visible = true; // as the owner set it
    bool m_pictureShown = true; // as the session wants it

    // How many of the engine's messages the current file produced.
    int m_engineMessages = 0;
    QSet<QString> m_engineMessagesSeen;
    QHash<std::uint64_t, QByteArray> m_pendingProperties; // reply id -> name

    // The picture's widget belongs to the parent window; the destructor
    // stops the engine before either goes.
    SurfaceLink m_video;
    std::unique_ptr<mpv_handle, MpvDeleter> m_mpv;
};
