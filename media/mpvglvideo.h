#pragma once
// The picture through OpenGL, for a hardware renderer. It goes straight to
// a native window of its own inside the widget (a QWindow in a window
// container: a child X window, or a Wayland sub-surface), with a GL context
// of this widget's: a widget composed by Qt (QOpenGLWidget) would cost a
// second and third full-screen pass for every frame. On Windows it goes to
// a texture, which a widget composed by Qt shows (see the .cpp).
//
// Error contract: as MpvVideoWidget's; without a GL context (none given,
// or it cannot be made current) a warning is logged and it stays black.

#include "mpvvideowidget.h"
#include "picturepath.h"

#include <memory>

class QOpenGLFramebufferObject;

class MpvGlVideo final : public MpvVideoWidget {
    Q_OBJECT
public:
    // context: the GL context to draw with (PicturePath::takeContext), or
    // none.
    MpvGlVideo(mpv_handle* mpv, PicturePath::Context context, QWidget* parent);
    ~MpvGlVideo() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    mpv_render_context* createRenderContext() override;
    bool makeCurrent() override;
    void beginRelease() noexcept override;
    void endRelease() noexcept override;
    bool onScreen() const override;
    void present(bool withFrame) override;

private:
    class Surface;

    std::unique_ptr<QOpenGLContext> m_gl;
    std::unique_ptr<QOffscreenSurface> m_offscreen; // current while nothing is on screen
    Surface* m_surface = nullptr; // owned by m_container
    QWidget* m_container = nullptr; // a child of this widget
#ifdef Q_OS_WIN
    std::unique_ptr<QOpenGLFramebufferObject> m_frame; // what m_surface shows, in m_gl's context
#endif
};
