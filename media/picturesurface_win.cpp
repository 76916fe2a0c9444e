// The OpenGL picture as a texture that a widget composed by Qt shows (see
// picturesurface.h). The widget's context shares the texture (the
// application shares its GL contexts on Windows).

#include "picturesurface.h"

#include <QMatrix4x4>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QShowEvent>

#include <utility>

namespace {

class TextureWidget final : public QOpenGLWidget {
public:
    TextureWidget(QWidget& parent, std::function<void()> redraw)
        : QOpenGLWidget(&parent)
        , m_redraw(std::move(redraw))
    {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ~TextureWidget() override
    {
        makeCurrent();
        m_blitter.destroy();
        doneCurrent();
    }

    void forgetRedraw() { m_redraw = nullptr; }
    // Shown and with its own context: what is drawn for it reaches the
    // screen at its next paint.
    bool isOnScreen() const { return isVisible() && context() != nullptr; }
    // The picture's texture, or black when none.
    void showTexture(GLuint texture)
    {
        m_texture = texture;
        update();
    }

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
        if (m_redraw)
            m_redraw();
    }
    void showEvent(QShowEvent* event) override
    {
        QOpenGLWidget::showEvent(event);
        // Once the widget has its context.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_redraw)
                    m_redraw();
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void()> m_redraw;
    QOpenGLTextureBlitter m_blitter;
    GLuint m_texture = 0;
};

class TextureSurface final : public PictureSurface {
public:
    TextureSurface(QOpenGLContext& gl, QOffscreenSurface& offscreen, QWidget& parent, std::function<void()> redraw)
        : m_gl(gl)
        , m_offscreen(offscreen)
        , m_widget(new TextureWidget(parent, std::move(redraw)))
    {
    }

    ~TextureSurface() override
    {
        m_widget->forgetRedraw();
        m_widget->showTexture(0);
        // The texture goes with its own context current; where that cannot
        // be, Qt frees it once a context of its group is.
        const bool current = m_gl.makeCurrent(&m_offscreen);
        m_frame.reset();
        if (current)
            m_gl.doneCurrent();
        delete m_widget;
    }

    QWidget& widget() override { return *m_widget; }
    bool onScreen() const override { return m_widget->isOnScreen(); }
    // The picture goes to a texture: the window is the widget's.
    bool makeCurrent() override { return m_gl.makeCurrent(&m_offscreen); }

    QSize pixelSize() const override
    {
        const qreal ratio = m_widget->devicePixelRatioF();
        return {qRound(m_widget->width() * ratio), qRound(m_widget->height() * ratio)};
    }

    GLuint frameTarget() override
    {
        const QSize size = pixelSize();
        if (!m_frame || m_frame->size() != size)
            m_frame = std::make_unique<QOpenGLFramebufferObject>(size);
        return m_frame->handle();
    }

    void showFrame() override
    {
        // The widget's context reads the texture once this one has finished it.
        m_gl.functions()->glFinish();
        m_widget->showTexture(m_frame ? m_frame->texture() : 0);
    }

    void showBlack() override { m_widget->showTexture(0); }

private:
    QOpenGLContext& m_gl;
    QOffscreenSurface& m_offscreen;
    TextureWidget* m_widget; // owned here, a child of the picture's widget
    std::unique_ptr<QOpenGLFramebufferObject> m_frame; // what m_widget shows, in m_gl's context
};

} // namespace

std::unique_ptr<PictureSurface> PictureSurface::create(
    QOpenGLContext& gl, QOffscreenSurface& offscreen, QWidget& parent, std::function<void()> redraw)
{
    return std::make_unique<TextureSurface>(gl, offscreen, parent, std::move(redraw));
}
