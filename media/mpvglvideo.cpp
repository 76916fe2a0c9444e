#include "mpvglvideo.h"

#include "desktop.h"
#include "logging.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QWindow>

#ifdef Q_OS_WIN
#include <QMatrix4x4>
#include <QOpenGLFramebufferObject>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QShowEvent>
#endif

#include <mpv/render_gl.h>

#include <vector>

namespace {

void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

} // namespace

#ifdef Q_OS_WIN
// On Windows the picture is drawn into a texture of the engine's GL
// context, which a widget composed by Qt into the player's window shows: a
// native child window of its own would be faster, but wine (where the
// Windows build is tested) never copies a child window's OpenGL to the
// screen. The widget's context shares the texture (the application shares
// its GL contexts on Windows). It never takes the focus or the pointer.
class MpvGlVideo::Surface final : public QOpenGLWidget {
public:
    explicit Surface(MpvGlVideo* owner)
        : QOpenGLWidget(owner)
        , m_owner(owner)
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ~Surface() override
    {
        makeCurrent();
        m_blitter.destroy();
        doneCurrent();
    }

    // Shown and with its own context: what is drawn for it reaches the
    // screen at its next paint.
    bool isExposed() const { return isVisible() && context() != nullptr; }
    // The engine's picture, or black when none.
    void present(GLuint texture)
    {
        m_texture = texture;
        update();
    }

    MpvGlVideo* m_owner;

protected:
    void paintGL() override
    {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (!m_texture)
            return;
        if (!m_blitter.isCreated() && !m_blitter.create())
            return;
        m_blitter.bind();
        m_blitter.blit(m_texture, QMatrix4x4(), QOpenGLTextureBlitter::OriginBottomLeft);
        m_blitter.release();
    }
    void resizeGL(int, int) override
    {
        if (m_owner)
            m_owner->draw();
    }
    void showEvent(QShowEvent* event) override
    {
        QOpenGLWidget::showEvent(event);
        if (m_owner)
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner] { owner->draw(); }, Qt::QueuedConnection);
    }

private:
    QOpenGLTextureBlitter m_blitter;
    GLuint m_texture = 0;
};
#else
// The native window the picture is drawn into. It never takes the focus
// or the pointer: keys and clicks go to the player's window around it.
class MpvGlVideo::Surface final : public QWindow {
public:
    explicit Surface(MpvGlVideo* owner)
        : m_owner(owner)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        // A Wayland sub-surface takes the pointer whatever the flags say,
        // and the compositor then shows the cursor this window asks for.
        setCursor(invisibleCursor());
    }

    MpvGlVideo* m_owner;

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (m_owner && isExposed())
            m_owner->draw();
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (m_owner && isExposed())
            m_owner->draw();
    }
};
#endif

MpvGlVideo::MpvGlVideo(mpv_handle* mpv, PicturePath::Context context, QWidget* parent)
    : MpvVideoWidget(mpv, parent)
    , m_gl(std::move(context.gl))
    , m_offscreen(std::move(context.offscreen))
{
    if (!m_gl || !m_offscreen) {
        m_gl.reset();
        qCWarning(lcMedia) << "the picture cannot be drawn: no OpenGL context";
    }
    m_surface = new Surface(this);
#ifdef Q_OS_WIN
    m_container = m_surface;
#else
    if (m_gl)
        m_surface->setFormat(m_gl->format());
    m_container = QWidget::createWindowContainer(m_surface, this);
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
#endif
}

MpvGlVideo::~MpvGlVideo()
{
    shutDown();
    // The window goes with the container, after the GL context.
    m_surface->m_owner = nullptr;
#ifdef Q_OS_WIN
    if (m_gl && m_gl->makeCurrent(m_offscreen.get())) {
        m_frame.reset();
        m_gl->doneCurrent();
    }
#endif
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
    m_container->setGeometry(rect());
}

bool MpvGlVideo::onScreen() const
{
    return m_surface->isExposed();
}

bool MpvGlVideo::makeCurrent()
{
    if (!m_gl)
        return false;
#ifdef Q_OS_WIN
    // The picture goes to a texture: the window is the widget's.
    return m_gl->makeCurrent(m_offscreen.get());
#else
    // The window while it is on screen: switching surfaces between the
    // update and the drawing would have the driver set up the window's
    // buffers anew for every frame.
    return m_gl->makeCurrent(m_surface->isExposed() ? static_cast<QSurface*>(m_surface) : m_offscreen.get());
#endif
}

void MpvGlVideo::beginRelease() noexcept
{
    m_gl->makeCurrent(m_offscreen.get());
}

void MpvGlVideo::endRelease() noexcept
{
    m_gl->doneCurrent();
}

void MpvGlVideo::present(bool withFrame)
{
    const qreal ratio = m_surface->devicePixelRatio();
    const int width = qRound(m_surface->width() * ratio);
    const int height = qRound(m_surface->height() * ratio);
#ifdef Q_OS_WIN
    if (!withFrame) {
        m_surface->present(0);
        return;
    }
    if (!m_frame || m_frame->size() != QSize(width, height))
        m_frame = std::make_unique<QOpenGLFramebufferObject>(QSize(width, height));
    const GLuint framebuffer = m_frame->handle();
#else
    const GLuint framebuffer = m_gl->defaultFramebufferObject();
#endif
    if (withFrame) {
        mpv_opengl_fbo target{static_cast<int>(framebuffer), width, height, 0};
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
    } else {
        QOpenGLFunctions* gl = m_gl->functions();
        gl->glViewport(0, 0, width, height);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
#ifdef Q_OS_WIN
    // The widget's context reads the texture once this one has finished it.
    m_gl->functions()->glFinish();
    m_surface->present(m_frame->texture());
#else
    m_gl->swapBuffers(m_surface);
#endif
}
