#include "mpvswvideo.h"

#include "logging.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <mpv/render.h>

#include <cstddef>

namespace {

// The engine's converters are fastest on lines that start 64 bytes apart.
constexpr std::size_t kAlignment = 64;

} // namespace

MpvSwVideo::MpvSwVideo(mpv_handle* mpv, QWidget* parent)
    : MpvVideoWidget(mpv, parent)
{
    // Every pixel is painted here, the frame or black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

MpvSwVideo::~MpvSwVideo()
{
    shutDown();
}

mpv_render_context* MpvSwVideo::createRenderContext()
{
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context* render = nullptr;
    if (const int error = mpv_render_context_create(&render, m_mpv, params); error < 0) {
        qCWarning(lcMedia).noquote() << QStringLiteral(
            "the picture cannot be drawn: the engine refused its software renderer (%1)")
                                            .arg(QString::fromUtf8(mpv_error_string(error)));
        return nullptr;
    }
    return render;
}

QSize MpvSwVideo::deviceSize() const
{
    const qreal ratio = devicePixelRatioF();
    return {qRound(width() * ratio), qRound(height() * ratio)};
}

bool MpvSwVideo::onScreen() const
{
    const QWindow* window = this->window()->windowHandle();
    return isVisible() && window && window->isExposed();
}

void MpvSwVideo::present(bool withFrame)
{
    m_redrawDue = false;
    const qreal ratio = devicePixelRatioF();
    const QSize size = deviceSize();
    m_showsFrame = withFrame && !size.isEmpty();
    if (m_showsFrame) {
        if (m_frame.size() != size) {
            const std::size_t stride
                = (static_cast<std::size_t>(size.width()) * 4 + kAlignment - 1) & ~(kAlignment - 1);
            m_frame = QImage();
            m_pixels.reset(std::aligned_alloc(kAlignment, stride * static_cast<std::size_t>(size.height())));
            if (!m_pixels) {
                m_showsFrame = false;
                update();
                return;
            }
            // The engine's "bgr0" is, byte for byte, a little-endian RGB32
            // image; its fourth byte is not opaque white, which no platform
            // backing store of an opaque window reads.
            m_frame = QImage(static_cast<uchar*>(m_pixels.get()), size.width(), size.height(),
                static_cast<qsizetype>(stride), QImage::Format_RGB32);
        }
        m_frame.setDevicePixelRatio(ratio);
        int target[2] = {size.width(), size.height()};
        std::size_t stride = static_cast<std::size_t>(m_frame.bytesPerLine());
        char format[] = "bgr0";
        // The engine hands a frame over when it is due: drawing it must not
        // wait for its time on the GUI thread.
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, target},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(renderContext(), params) < 0)
            m_showsFrame = false;
    }
    // At once, not at the next update: the frame's time on screen starts now.
    repaint();
}

void MpvSwVideo::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A frame of another size (a resize on its way) is not shown.
    if (m_showsFrame && m_frame.size() == deviceSize()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(event->rect(), m_frame,
            QRectF(QPointF(event->rect().topLeft()) * m_frame.devicePixelRatio(),
                QSizeF(event->rect().size()) * m_frame.devicePixelRatio()));
    } else {
        painter.fillRect(event->rect(), Qt::black);
    }
    if (m_redrawDue && !m_redrawQueued) {
        // Exposed again, or resized: drawn anew at the next turn; until
        // then the frame before, or black when it has another size.
        m_redrawQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_redrawQueued = false;
                if (m_redrawDue)
                    draw();
            },
            Qt::QueuedConnection);
    }
}

void MpvSwVideo::resizeEvent(QResizeEvent* event)
{
    MpvVideoWidget::resizeEvent(event);
    m_redrawDue = true;
    update();
}

void MpvSwVideo::showEvent(QShowEvent* event)
{
    MpvVideoWidget::showEvent(event);
    m_redrawDue = true;
}
