#include "mpvvideowidget.h"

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

#include <algorithm>

#include <utility>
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
class MpvVideoWidget::Surface final : public QOpenGLWidget {
public:
    explicit Surface(MpvVideoWidget* owner)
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

    MpvVideoWidget* m_owner;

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
class MpvVideoWidget::Surface final : public QWindow {
public:
    explicit Surface(MpvVideoWidget* owner)
        : m_owner(owner)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        // A Wayland sub-surface takes the pointer whatever the flags say,
        // and the compositor then shows the cursor this window asks for.
        setCursor(invisibleCursor());
    }

    MpvVideoWidget* m_owner;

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

MpvVideoWidget::MpvVideoWidget(mpv_handle* mpv, QWidget* parent)
    : QWidget(parent)
    , m_mpv(mpv)
{
    auto gl = std::make_unique<QOpenGLContext>();
    gl->setFormat(QSurfaceFormat::defaultFormat());
#ifdef Q_OS_WIN
    gl->setShareContext(QOpenGLContext::globalShareContext());
#endif
    if (gl->create()) {
        m_offscreen = std::make_unique<QOffscreenSurface>();
        m_offscreen->setFormat(gl->format());
        m_offscreen->create();
        m_gl = std::move(gl);
    } else {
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

MpvVideoWidget::~MpvVideoWidget()
{
    if (beforeDestroy)
        beforeDestroy();
    release();
    // The window goes with the container, after the GL context.
    m_surface->m_owner = nullptr;
#ifdef Q_OS_WIN
    if (m_gl && m_gl->makeCurrent(m_offscreen.get())) {
        m_frame.reset();
        m_gl->doneCurrent();
    }
#endif
}

void MpvVideoWidget::start()
{
    if (m_render || !m_gl || !m_gl->makeCurrent(m_offscreen.get()))
        return;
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
    if (const int error = mpv_render_context_create(&m_render, m_mpv, params.data()); error < 0) {
        m_render = nullptr;
        qCWarning(lcMedia).noquote() << QStringLiteral("the picture cannot be drawn: the engine refused OpenGL (%1)")
                                            .arg(QString::fromUtf8(mpv_error_string(error)));
    } else {
        mpv_render_context_set_update_callback(
            m_render,
            [](void* self) {
                auto* widget = static_cast<MpvVideoWidget*>(self);
                // One queued update at a time, however often mpv asks.
                if (!widget->m_updateQueued.exchange(true))
                    QMetaObject::invokeMethod(widget, &MpvVideoWidget::takeUpdate, Qt::QueuedConnection);
            },
            this);
    }
    m_gl->doneCurrent();
}

void MpvVideoWidget::setPictureShown(bool shown)
{
    if (shown == m_pictureShown)
        return;
    m_pictureShown = shown;
    m_sinceFrameOnScreen.invalidate();
    m_lastFrameDueUs = 0;
    draw();
}

void MpvVideoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_container->setGeometry(rect());
}

void MpvVideoWidget::takeUpdate()
{
    m_updateQueued = false;
    if (!m_render || !makeCurrent())
        return;
    const std::uint64_t flags = mpv_render_context_update(m_render);
    if (!(flags & MPV_RENDER_UPDATE_FRAME))
        return;
    if (!m_pictureShown || !m_surface->isExposed()) {
        // The black drawn when the picture went (or at the window's next
        // exposure) stays: nothing to draw for a frame out of sight.
        takeFrameUnseen();
        return;
    }
    const FrameInfo next = nextFrame();
    if (m_sinceFrameOnScreen.isValid() && next.kind == NextFrame::Redraw) {
        // The frame on screen again, as the engine redraws it when it
        // pauses: what is there stays, and so does its time. (Nothing else
        // asks for a redraw here: no on-screen display, and the scaling is
        // set before the first frame; a resize draws anew.)
        takeFrameUnseen();
        return;
    }
    draw();
    if (m_pictureShown && m_surface->isExposed()) {
        // A frame's time is the gap between the times the engine gave it
        // and the frame before: when the GUI thread drew them varies with
        // the machine's load.
        if (next.kind == NextFrame::New && next.dueUs > 0 && m_lastFrameDueUs > 0)
            m_framePeriodMs = std::clamp<qint64>((next.dueUs - m_lastFrameDueUs + 500) / 1000, 10, 100);
        else if (m_sinceFrameOnScreen.isValid())
            m_framePeriodMs = std::clamp<qint64>(m_sinceFrameOnScreen.elapsed(), 10, 100);
        if (next.kind == NextFrame::New)
            m_lastFrameDueUs = next.dueUs;
        m_sinceFrameOnScreen.start();
    }
}

qint64 MpvVideoWidget::msUntilLastFrameHadItsTime() const
{
    if (!m_pictureShown)
        return -1;
    // A new frame handed over and not drawn yet: it has all its time to come.
    if (m_render && nextFrame().kind == NextFrame::New)
        return m_framePeriodMs;
    if (!m_sinceFrameOnScreen.isValid())
        return -1;
    return std::max<qint64>(0, m_framePeriodMs - m_sinceFrameOnScreen.elapsed());
}

bool MpvVideoWidget::makeCurrent()
{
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

MpvVideoWidget::FrameInfo MpvVideoWidget::nextFrame() const
{
    mpv_render_frame_info info{};
    mpv_render_param param{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
    if (mpv_render_context_get_info(m_render, param) < 0 || !(info.flags & MPV_RENDER_FRAME_INFO_PRESENT))
        return {};
    if (info.flags & (MPV_RENDER_FRAME_INFO_REDRAW | MPV_RENDER_FRAME_INFO_REPEAT))
        return {NextFrame::Redraw, 0};
    return {NextFrame::New, info.target_time};
}

void MpvVideoWidget::takeFrameUnseen()
{
    if (!m_render)
        return;
    // The frame is taken, so that the engine goes on (it waits for each
    // frame it hands over), and kept for a redraw.
    int skip = 1;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
}

void MpvVideoWidget::draw()
{
    if (!m_gl)
        return;
    if (!makeCurrent())
        return;
    const bool onScreen = m_surface->isExposed();
    if (!(onScreen && m_pictureShown))
        takeFrameUnseen();
    if (!onScreen)
        return;
    const qreal ratio = m_surface->devicePixelRatio();
    const int width = qRound(m_surface->width() * ratio);
    const int height = qRound(m_surface->height() * ratio);
#ifdef Q_OS_WIN
    if (!m_render || !m_pictureShown) {
        m_surface->present(0);
        return;
    }
    if (!m_frame || m_frame->size() != QSize(width, height))
        m_frame = std::make_unique<QOpenGLFramebufferObject>(QSize(width, height));
    const GLuint framebuffer = m_frame->handle();
#else
    const GLuint framebuffer = m_gl->defaultFramebufferObject();
#endif
    if (m_render && m_pictureShown) {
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
        mpv_render_context_render(m_render, params);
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

void MpvVideoWidget::release() noexcept
{
    if (!m_render)
        return;
    m_gl->makeCurrent(m_offscreen.get());
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(std::exchange(m_render, nullptr));
    m_gl->doneCurrent();
    draw();
}
