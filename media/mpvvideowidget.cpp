#include "mpvvideowidget.h"

#include "logging.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include <mpv/render_gl.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

constexpr std::chrono::milliseconds noContextDeadline{2000};

void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

} // namespace

MpvVideoWidget::MpvVideoWidget(mpv_handle* mpv, QWidget* parent, std::function<void()> ready)
    : QOpenGLWidget(parent)
    , m_mpv(mpv)
    , m_ready(std::move(ready))
{
    // What is under the widget never shows through: it paints every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MpvVideoWidget::~MpvVideoWidget()
{
    if (beforeDestroy)
        beforeDestroy();
    release();
    // QOpenGLWidget's own destructor destroys the GL context.
    if (QOpenGLContext* gl = context())
        disconnect(gl, nullptr, this, nullptr);
}

void MpvVideoWidget::setPictureShown(bool shown)
{
    if (shown == m_pictureShown)
        return;
    m_pictureShown = shown;
    update();
}

void MpvVideoWidget::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    // Qt makes the GL context when the widget is first shown, or soon
    // after; without one (no OpenGL on this machine) the engine goes on
    // all the same, to report the files it cannot show.
    if (m_ready)
        QTimer::singleShot(noContextDeadline, this, [this] {
            if (!m_ready)
                return;
            qCWarning(lcMedia) << "the picture cannot be drawn: no OpenGL context";
            announceReady();
        });
}

void MpvVideoWidget::initializeGL()
{
    // Qt may replace the GL context (a new top-level window, a lost
    // context): the render context goes with the old one.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvVideoWidget::release, Qt::UniqueConnection);
    createRenderContext();
    announceReady();
}

void MpvVideoWidget::createRenderContext()
{
    if (m_render || !m_mpv)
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
        return;
    }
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

void MpvVideoWidget::announceReady()
{
    if (auto ready = std::exchange(m_ready, nullptr))
        ready();
}

void MpvVideoWidget::takeUpdate()
{
    m_updateQueued = false;
    if (!m_render)
        return;
    makeCurrent();
    const std::uint64_t flags = mpv_render_context_update(m_render);
    doneCurrent();
    if (flags & MPV_RENDER_UPDATE_FRAME)
        update();
}

void MpvVideoWidget::paintGL()
{
    if (m_render && m_pictureShown) {
        const qreal ratio = devicePixelRatioF();
        mpv_opengl_fbo target{
            static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio), qRound(height() * ratio), 0};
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
        return;
    }
    if (m_render) {
        // Out of sight: the frame is taken, so that the engine goes on (it
        // waits for each frame it hands over), and kept for a redraw.
        int skip = 1;
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_render, params);
    }
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

void MpvVideoWidget::release() noexcept
{
    if (!m_render)
        return;
    makeCurrent();
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(std::exchange(m_render, nullptr));
    doneCurrent();
    update();
}
