#pragma once
// The picture through OpenGL, for a hardware renderer, drawn with a GL
// context of this widget's onto the platform's PictureSurface
// (picturesurface.h).
//
// Error contract: as MpvVideoWidget's; without a GL context (none given,
// or it cannot be made current) a warning is logged and it stays black.

#include "mpvvideowidget.h"
#include "picturepath.h"

#include <memory>

class PictureSurface;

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
    bool beginRelease() noexcept override;
    void endRelease() noexcept override;
    bool onScreen() const override;
    void present(bool withFrame) override;

private:
    // Torn down in reverse: the surface first, while the context it draws
    // with is there.
    std::unique_ptr<QOpenGLContext> m_gl;
    std::unique_ptr<QOffscreenSurface> m_offscreen; // current while nothing is on screen
    std::unique_ptr<PictureSurface> m_surface; // null without a GL context
};
