#include "mpvswvideo.h"

#include "logging.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <mpv/render.h>

#include <cstddef>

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
    m_showsFrame = withFrame && !deviceSize().isEmpty();
    m_renderDue = true;
    // At once, not at the next update: the frame's time on screen starts now.
    repaint();
}

bool MpvSwVideo::render(void* pixels, QSize size, qsizetype stride)
{
    int target[2] = {size.width(), size.height()};
    auto bytesPerLine = static_cast<std::size_t>(stride);
    // The engine's "bgr0" is, byte for byte, an RGB32 image on a
    // little-endian machine ("0rgb" on a big-endian one), but for its
    // fourth byte: 0, not opaque (see fitOf).
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    char format[] = "bgr0";
#else
    char format[] = "0rgb";
#endif
    // The engine hands a frame over when it is due: drawing it must not
    // wait for its time on the GUI thread.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, target},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &bytesPerLine},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return renderContext() && mpv_render_context_render(renderContext(), params) >= 0;
}

MpvSwVideo::StoreFit MpvSwVideo::fitOf(const QImage& store) const
{
    if (store.format() == QImage::Format_RGB32)
        return StoreFit::AsWritten;
    if (store.format() != QImage::Format_ARGB32_Premultiplied)
        return StoreFit::None;
    // An X window without alpha (depth 24) drops the fourth byte: Qt's
    // images for it are premultiplied for speed, never for the screen.
    // Elsewhere (a Wayland compositor) that byte is the window's opacity.
    const QWindow* window = this->window()->windowHandle();
    const bool alphaDropped
        = window && !window->format().hasAlpha() && QGuiApplication::platformName() == QLatin1String("xcb");
    return alphaDropped ? StoreFit::AsWritten : StoreFit::MadeOpaque;
}

void MpvSwVideo::makeOpaque(uchar* pixels, QSize size, qsizetype stride)
{
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(pixels + y * stride);
        for (int x = 0; x < size.width(); ++x)
            line[x] |= 0xff000000u;
    }
}

bool MpvSwVideo::renderIntoBackingStore(QPainter& painter)
{
    // The window's backing store is an image of the same format, which the
    // platform sends as it is: the engine writes its frame there, and one
    // full copy of each frame is saved. Only where the widget spans whole
    // lines of it, one device pixel to one pixel (the engine may write up
    // to the end of each line).
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    const auto* store = static_cast<const QImage*>(device);
    const QTransform toDevice = painter.deviceTransform();
    const QSize size = deviceSize();
    const StoreFit fit = fitOf(*store);
    if (fit == StoreFit::None || toDevice.type() > QTransform::TxTranslate || toDevice.dx() != 0
        || size.width() != store->width())
        return false;
    const qreal top = toDevice.dy();
    if (top != qRound(top) || top < 0 || top + size.height() > store->height())
        return false;
    const auto row = static_cast<qsizetype>(qRound(top));
    // The painter is on this image: the pixels are written in place, never
    // through a copy a detach would make.
    auto* pixels = const_cast<uchar*>(store->constScanLine(static_cast<int>(row)));
    if (!render(pixels, size, store->bytesPerLine()))
        return false;
    if (fit == StoreFit::MadeOpaque)
        makeOpaque(pixels, size, store->bytesPerLine());
    return true;
}

bool MpvSwVideo::paintThroughImage(QPainter& painter)
{
    const QSize size = deviceSize();
    if (m_renderDue || m_frame.size() != size) {
        if (m_frame.size() != size)
            m_frame = QImage(size, QImage::Format_RGB32);
        if (m_frame.isNull() || !render(m_frame.bits(), size, m_frame.bytesPerLine())) {
            m_frame = QImage();
            return false;
        }
        // Qt copies an RGB32 image's fourth byte as it is where it can.
        makeOpaque(m_frame.bits(), size, m_frame.bytesPerLine());
        m_frame.setDevicePixelRatio(devicePixelRatioF());
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), m_frame);
    return true;
}

void MpvSwVideo::paintEvent(QPaintEvent* event)
{
    // In the backing store the engine's frame is written anew at every
    // paint: what the store held there may be gone.
    QPainter painter(this);
    bool painted = false;
    if (m_showsFrame) {
        painted = renderIntoBackingStore(painter);
        if (painted)
            m_frame = QImage(); // not needed on the store's way
        else
            painted = paintThroughImage(painter);
    }
    m_renderDue = false;
    if (!painted)
        painter.fillRect(event->rect(), Qt::black);
    if (m_redrawDue && !m_redrawQueued) {
        // Exposed again, or resized: drawn anew at the next turn.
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
