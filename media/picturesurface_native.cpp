// The OpenGL picture in a native window of its own (see picturesurface.h).

#include "picturesurface.h"

#include "desktop.h"

#include <QExposeEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

class PictureWindow final : public QWindow {
public:
    explicit PictureWindow(std::function<void()> redraw)
        : m_redraw(std::move(redraw))
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
        // A Wayland sub-surface takes the pointer whatever the flags say,
        // and the compositor then shows the cursor this window asks for.
        setCursor(invisibleCursor());
    }

    // Nothing more is drawn from here (the picture is going).
    void forgetRedraw() { m_redraw = nullptr; }

protected:
    void exposeEvent(QExposeEvent*) override { redrawIfExposed(); }
    void resizeEvent(QResizeEvent*) override { redrawIfExposed(); }

private:
    void redrawIfExposed()
    {
        if (m_redraw && isExposed())
            m_redraw();
    }

    std::function<void()> m_redraw;
};

class NativeSurface final : public PictureSurface {
public:
    NativeSurface(QOpenGLContext& gl, QOffscreenSurface& offscreen, QWidget& parent, std::function<void()> redraw)
        : m_gl(gl)
        , m_offscreen(offscreen)
        , m_window(new PictureWindow(std::move(redraw)))
        , m_container(QWidget::createWindowContainer(m_window, &parent))
    {
        m_window->setFormat(gl.format());
        m_container->setFocusPolicy(Qt::NoFocus);
        m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    ~NativeSurface() override
    {
        m_window->forgetRedraw();
        // Not current on a window that is going.
        if (QOpenGLContext::currentContext() == &m_gl && m_gl.surface() == m_window)
            m_gl.doneCurrent();
        // The container takes its window along.
        delete m_container;
    }

    QWidget& widget() override { return *m_container; }
    bool onScreen() const override { return m_window->isExposed(); }

    bool makeCurrent() override
    {
        // The window while it is on screen: switching surfaces between the
        // update and the drawing would have the driver set up the window's
        // buffers anew for every frame.
        return m_gl.makeCurrent(m_window->isExposed() ? static_cast<QSurface*>(m_window) : &m_offscreen);
    }

    QSize pixelSize() const override
    {
        const qreal ratio = m_window->devicePixelRatio();
        return {qRound(m_window->width() * ratio), qRound(m_window->height() * ratio)};
    }

    GLuint frameTarget() override { return m_gl.defaultFramebufferObject(); }
    void showFrame() override { m_gl.swapBuffers(m_window); }

    void showBlack() override
    {
        const QSize size = pixelSize();
        QOpenGLFunctions* gl = m_gl.functions();
        gl->glViewport(0, 0, size.width(), size.height());
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        m_gl.swapBuffers(m_window);
    }

private:
    QOpenGLContext& m_gl;
    QOffscreenSurface& m_offscreen;
    PictureWindow* m_window; // owned by m_container
    QWidget* m_container; // owned here, a child of the picture's widget
};

} // namespace

std::unique_ptr<PictureSurface> PictureSurface::create(
    QOpenGLContext& gl, QOffscreenSurface& offscreen, QWidget& parent, std::function<void()> redraw)
{
    return std::make_unique<NativeSurface>(gl, offscreen, parent, std::move(redraw));
}
