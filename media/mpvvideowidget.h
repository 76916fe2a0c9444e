#pragma once
// The widget mpv's picture is drawn into, through mpv's render API, in one
// of two ways side by side behind this interface (see PicturePath): OpenGL
// (MpvGlVideo, mpvglvideo.h) or the engine's software renderer into memory
// that the window paints (MpvSwVideo, mpvswvideo.h). What both share is
// here: when a frame is drawn, taken unseen, or held.
//
// Everything runs on the GUI thread. mpv's update callback only queues one
// call, which draws the frame mpv has: drawing never waits for the frame's
// display time (the engine is told to hand frames over when they are due:
// video-timing-offset=0), and no call here waits for the engine's core.
//
// Error contract: nothing here throws. When the picture cannot be drawn
// (no GL context, or the engine refuses the render context) a warning is
// logged and the widget stays black; the engine then finds no video output
// for the files it opens, which end with an error as any file it cannot
// show.

#include "frameclock.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>

struct mpv_handle;
struct mpv_render_context;
class PicturePath;

class MpvVideoWidget : public QWidget {
    Q_OBJECT
public:
    // The picture for the way path chose (the GL one takes the path's GL
    // context). mpv is the engine to draw for: initialized, and outliving
    // the render context (release() before mpv_terminate_destroy). The
    // widget is a child of parent, owned by it.
    static MpvVideoWidget* create(mpv_handle* mpv, PicturePath& path, QWidget* parent);
    ~MpvVideoWidget() override;

    // Makes the render context; from then on the engine has its video
    // output. Call once, after mpv_initialize.
    void start();

    // Shown: the engine's frames; hidden: black, and the frames that come
    // meanwhile are taken from the engine without being drawn, so that it
    // never waits for them. A frame taken while hidden is drawn when the
    // picture is shown again.
    void setPictureShown(bool shown);
    // How long the last frame drawn while shown still needs on screen to
    // have had a frame's time there (FrameClock; 0: it has; -1: none was
    // drawn since the picture was shown), or a whole frame's time when a
    // new one is on its way: the engine's end can come before its last
    // frame is drawn. The engine's redraws of a frame on screen (when it
    // pauses at its end) are not new frames.
    qint64 msUntilLastFrameHadItsTime() const;

    // Frees the render context (with whatever it needs current); the engine
    // may be destroyed after it. The widget is black from then on.
    // Idempotent.
    void release() noexcept;

    // Called first thing in the destructor.
    std::function<void()> beforeDestroy;

protected:
    MpvVideoWidget(mpv_handle* mpv, QWidget* parent);
    // Each variant's destructor calls this first, while what its render
    // context needs is still there: beforeDestroy, then release().
    void shutDown() noexcept;

    // The variant's render context for m_mpv, or null (logged).
    virtual mpv_render_context* createRenderContext() = 0;
    // Makes ready to draw or take a frame (GL: its context current); false
    // when nothing can be drawn.
    virtual bool makeCurrent() = 0;
    // Before the render context is freed (false: what it needs cannot be
    // had, e.g. the GL context cannot be made current), and after.
    virtual bool beginRelease() noexcept { return true; }
    virtual void endRelease() noexcept { }
    // Whether what is drawn now reaches the screen.
    virtual bool onScreen() const = 0;
    // Something was to be drawn while off screen.
    virtual void missedDraw() { }
    // Draws the engine's frame (withFrame) or black, on screen. Current
    // as makeCurrent left it.
    virtual void present(bool withFrame) = 0;

    // Draws what the picture shows now: the engine's frame, or black.
    void draw();
    mpv_render_context* renderContext() const { return m_render; }

private:
    void takeUpdate();
    // Out of sight: the engine's frame taken without drawing it.
    void takeFrameUnseen();
    // What the engine has handed over and is not drawn yet: nothing, a
    // new frame, or the one it handed over last, again.
    // dueUs: when the engine means a new one to be shown, on its own clock
    // (0: not told).
    enum class NextFrame { None, New, Redraw };
    struct FrameInfo {
        NextFrame kind = NextFrame::None;
        std::int64_t dueUs = 0;
    };
    FrameInfo nextFrame() const;

protected:
    mpv_handle* m_mpv;

private:
    mpv_render_context* m_render = nullptr;
    bool m_shutDown = false;
    bool m_pictureShown = true; // as a new child widget is visible
    FrameClock m_frameClock; // the new frames drawn while shown
    std::atomic<bool> m_updateQueued{false};
};
