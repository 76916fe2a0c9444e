#pragma once
// The widget mpv's picture is drawn into, through mpv's render API
// (OpenGL): Qt composes it into the player's window like any other widget,
// whatever the window system (X11, Wayland, Windows).
//
// Everything runs on the GUI thread. mpv's update callback only queues one
// update() call, which asks for a repaint when a frame is there; paintGL()
// draws it without waiting for its display time (the engine is told to hand
// frames over when they are due: video-timing-offset=0). No call here
// waits for the engine's core, so a stuck core cannot hold up the GUI.
//
// Error contract: nothing here throws. When no render context can be made
// (no OpenGL, or mpv refuses it), a warning is logged, the widget stays
// black, and the engine finds no video output for the files it opens
// (they end with an error, as any file it cannot show).

#include <QOpenGLWidget>

#include <atomic>
#include <functional>

struct mpv_handle;
struct mpv_render_context;

class MpvVideoWidget final : public QOpenGLWidget {
    Q_OBJECT
public:
    // mpv is the engine to draw for; it must outlive the render context
    // (release() before mpv_terminate_destroy). ready is called once, on the
    // GUI thread, when the engine may open files: the render context exists,
    // or cannot be made. The widget is a child of parent, owned by it.
    MpvVideoWidget(mpv_handle* mpv, QWidget* parent, std::function<void()> ready);
    ~MpvVideoWidget() override;

    // Shown: the engine's frames; hidden: black, and the frames that come
    // meanwhile are taken from the engine without being drawn, so that it
    // never waits for them. A frame taken while hidden is drawn when the
    // picture is shown again.
    void setPictureShown(bool shown);
    bool pictureShown() const { return m_pictureShown; }

    // Frees the render context, with its GL context current; the engine may
    // be destroyed after it. The widget is black from then on. Idempotent.
    void release() noexcept;

    // Called first thing in the destructor, while the widget and its GL
    // context still exist.
    std::function<void()> beforeDestroy;

protected:
    void showEvent(QShowEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    void createRenderContext();
    void takeUpdate();
    void announceReady();

    mpv_handle* m_mpv;
    mpv_render_context* m_render = nullptr;
    std::function<void()> m_ready;
    bool m_pictureShown = true; // as a new child widget is visible
    std::atomic<bool> m_updateQueued{false};
};
