#include "mpvglvideo.h"

#include "logging.h"
#include "picturesurface.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QResizeEvent>

#include <mpv/render_gl.h>

#include <vector>

namespace {

void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

} // namespace

MpvGlVideo::MpvGlVideo(mpv_handle* mpv, PicturePath::Context context, QWidget* parent)
    : MpvVideoWidget(mpv, parent)
    , m_gl(std::move(context.gl))
    , m_offscreen(std::move(context.offscreen))
{
    if (!m_gl || !m_offscreen) {
        m_gl.reset();
        m_offscreen.reset();
        // Black without a picture on it.
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        qCWarning(lcMedia) << "the picture cannot be drawn: no OpenGL context";
        return;
    }
    m_surface = PictureSurface::create(*m_gl, *m_offscreen, *this, [this] { draw(); });
    // The surface covers the widget and draws every pixel of it, black
    // too: on X11 nothing is painted beneath it into the window's backing
    // store, whose memory is then never touched there (a whole screen's
    // image; untouched, its pixels are black in a window without alpha).
    // A Wayland window's untouched pixels are transparent, and would show
    // what lies behind it until the surface's first picture.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
}

MpvGlVideo::~MpvGlVideo()
{
    shutDown();
}

mpv_render_context* MpvGlVideo::createRenderContext()
{
    if (!m_gl || !m_gl->makeCurrent(m_offscreen.get()))
        return nullptr;
    mpv_opengl_init_params gl{glProcAddress, nullptr};
    std::vector<mpv_render_param> params{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
    };
#if QT_CONFIG(xcb)
    // Hardware decoders that hand their frames to GL need the X display.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
#endif
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});
    mpv_render_context* render = nullptr;
    if (const int error = mpv_render_context_create(&render, m_mpv, params.data()); error < 0) {
        render = nullptr;
        qCWarning(lcMedia).noquote() << QStringLiteral("the picture cannot be drawn: the engine refused OpenGL (%1)")
                                            .arg(QString::fromUtf8(mpv_error_string(error)));
    }
    m_gl->doneCurrent();
    return render;
}

void MpvGlVideo::resizeEvent(QResizeEvent* event)
{
    MpvVideoWidget::resizeEvent(event);
    if (m_surface)
        m_surface->widget().setGeometry(rect());
}

bool MpvGlVideo::onScreen() const
{
    return m_surface && m_surface->onScreen();
}

bool MpvGlVideo::makeCurrent()
{
    return m_surface && m_surface->makeCurrent();
}

bool MpvGlVideo::beginRelease() noexcept
{
    if (m_gl && m_gl->makeCurrent(m_offscreen.get()))
        return true;
    // The engine's calls go nowhere rather than into another context.
    if (QOpenGLContext* current = QOpenGLContext::currentContext())
        current->doneCurrent();
    return false;
}

void MpvGlVideo::endRelease() noexcept
{
    if (m_gl)
        m_gl->doneCurrent();
}

void MpvGlVideo::present(bool withFrame)
{
    if (!withFrame) {
        m_surface->showBlack();
        return;
    }
    const QSize size = m_surface->pixelSize();
    mpv_opengl_fbo target{static_cast<int>(m_surface->frameTarget()), size.width(), size.height(), 0};
    int flipY = 1;
    // The engine hands a frame over when it is due: drawing it must not
    // wait for its time on the GUI thread.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(renderContext(), params);
    m_surface->showFrame();
}
