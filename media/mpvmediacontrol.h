#pragma once
// The media control over libmpv: the facade the player window talks to,
// its picture drawn through mpv's render API into a widget of the player's
// window (MpvVideoWidget). Everything runs on the GUI thread: mpv's wakeup
// only queues one drainEvents() call, and only asynchronous mpv calls are
// made.
//
// What plays when, what is held open and what the screen shows is the
// play session's (PlaySession). The engine itself is MpvEngine (its handle,
// options, requests and events); what it says back is matched to what was
// asked by EngineReplies, whose reports go to the session from here.
//
// The engine opens the one file it is given and nothing else: no playlist,
// archive or reference expansion, no subtitle, audio or cover files beside
// it, no subtitles at all, none of mpv's scripts, no text of its own. A file
// that only refers to others cannot be played (Stopped). Each play's start,
// end and stop go to the log (loopplayer.media), the engine's own warnings
// and errors too (loopplayer.mpv).

#include "enginereplies.h"
#include "fileprobe.h"
#include "mediacontrol.h"
#include "mpvengine.h"
#include "mpvoptions.h"
#include "windowservices.h"
#include "playsession.h"

#include <QRect>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // Set after the engine's own (engineOptions), each with its need
    // (tests: an output that writes each frame to a folder).
    std::vector<EngineOption> moreOptions;
};

class MpvVideoWidget;

class MpvMediaControl final : public MediaControl,
                              private MediaControls,
                              private PlaybackEngine,
                              private EngineReports {
    Q_OBJECT
public:
    // Throws std::runtime_error when the engine cannot be created, or
    // refuses an option it must take (MpvEngine, mpvoptions.h). The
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
    // The picture has no menu, no window of its own and no controls to
    // show: these change nothing.
    void setEnableContextMenu(bool) override { }
    void setFullScreen(bool) override { }
    void setUiMode(const QString&) override { }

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

    // What the engine tells the session (EngineReplies).
    void firstFrame(Ticket ticket) override;
    void atEnd(Ticket ticket) override;
    void state(Ticket ticket, const EngineState& state) override;
    void failed(Ticket ticket, const QString& reason) override;
    void rewindRefused(Ticket ticket) override;
    void stopPlaying() override;

    void drainEvents();
    void stopEngine() noexcept;
    void place();
    // Every showing and hiding of the picture goes through here.
    void applyVisibility();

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
    QRect m_placeTwips{0, 0, 0, 0};
    bool m_visible = true; // as the owner set it
    bool m_pictureShown = true; // as the session wants it

    // The engine outlives what asks of it (the session) and what it tells
    // (the replies); the destructor stops it before the picture goes.
    MpvEngine m_engine;
    EngineReplies m_replies;
    // The session's looks at its file, off the GUI thread.
    FileProbe m_probe;
    // One play after another: the state of the control.
    PlaySession m_session;
    // The picture's widget belongs to the parent window.
    SurfaceLink m_video;
};
