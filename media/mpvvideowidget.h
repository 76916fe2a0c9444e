#pragma once
// The widget mpv's picture is drawn into, through mpv's render API
// (OpenGL). The picture goes straight to a native window of its own inside
// the widget (a QWindow in a window container: a child X window, or a
// Wayland sub-surface), with a GL context of this widget's: a widget
// composed by Qt (QOpenGLWidget) would cost a second and third full-screen
// pass for every frame.
//
// Everything runs on the GUI thread. mpv's update callback only queues one
// call, which draws the frame mpv has: drawing never waits for the frame's
// display time (the engine is told to hand frames over when they are due:
// video-timing-offset=0), and no call here waits for the engine's core.
//
// Error contract: nothing here throws. Without OpenGL (no context can be
// made, or mpv refuses it) a warning is logged and the widget stays black;
// the engine then finds no video output for the files it opens, which end
// with an error as any file it cannot show.

#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
class QOffscreenSurface;
class QOpenGLFramebufferObject;
class QOpenGLContext;
class QWindow;

class MpvVideoWidget final : public QWidget {
    Q_OBJECT
public:
    // mpv is the engine to draw for: initialized, and outliving the render
    // context (release() before mpv_terminate_destroy). The widget is a
    // child of parent, owned by it.
    MpvVideoWidget(mpv_handle* mpv, QWidget* parent);
    ~MpvVideoWidget() override;

    // Makes the render context; from then on the engine has its video
    // output. Call once, after mpv_initialize.
    void start();

    // Shown: the engine's frames; hidden: black, and the frames that come
    // meanwhile are taken from the engine without being drawn, so that it
    // never waits for them. A frame taken while hidden is drawn when the
    // picture is shown again.
    void setPictureShown(bool shown);
    bool pictureShown() const { return m_pictureShown; }
    // How long the last frame drawn while shown still needs on screen to
    // have had a frame's time there, the time the engine put between the
    // last two frames (0: it has; -1: none was drawn since the picture was
    // shown), or a whole frame's time when
    // a new one is on its way: the engine's end can come before its last
    // frame is drawn. The engine's redraws of a frame on screen (when it
    // pauses at its end) are not new frames.
    qint64 msUntilLastFrameHadItsTime() const;

    // Frees the render context, with its GL context current; the engine may
    // be destroyed after it. The widget is black from then on. Idempotent.
    void release() noexcept;

    // Called first thing in the destructor.
    std::function<void()> beforeDestroy;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Surface;
    void takeUpdate();
    bool makeCurrent();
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
    void draw();

    mpv_handle* m_mpv;
    mpv_render_context* m_render = nullptr;
    std::unique_ptr<QOpenGLContext> m_gl;
    std::unique_ptr<QOffscreenSurface> m_offscreen; // current while nothing is on screen
    Surface* m_surface = nullptr; // owned by m_container
    QWidget* m_container = nullptr; // a child of this widget
#ifdef Q_OS_WIN
    std::unique_ptr<QOpenGLFramebufferObject> m_frame; // what m_surface shows, in m_gl's context
#endif
    bool m_pictureShown = true; // as a new child widget is visible
    QElapsedTimer m_sinceFrameOnScreen; // the last new frame drawn while shown
    qint64 m_framePeriodMs = 40; // between the last two of them
    std::int64_t m_lastFrameDueUs = 0; // when the engine meant the last of them to show
    std::atomic<bool> m_updateQueued{false};
};
