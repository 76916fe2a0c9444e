#include "mpvvideowidget.h"

#include "mpvglvideo.h"
#include "mpvswvideo.h"
#include "logging.h"
#include "picturepath.h"

#include <QMetaObject>

#include <mpv/render.h>

#include <utility>

MpvVideoWidget* MpvVideoWidget::create(mpv_handle* mpv, PicturePath& path, QWidget* parent)
{
    if (path.kind() == PicturePath::Kind::Software)
        return new MpvSwVideo(mpv, parent);
    return new MpvGlVideo(mpv, path.takeContext(), parent);
}

MpvVideoWidget::MpvVideoWidget(mpv_handle* mpv, QWidget* parent)
    : QWidget(parent)
    , m_mpv(mpv)
{
}

MpvVideoWidget::~MpvVideoWidget() = default;

void MpvVideoWidget::shutDown() noexcept
{
    if (std::exchange(m_shutDown, true))
        return;
    if (beforeDestroy)
        beforeDestroy();
    release();
}

void MpvVideoWidget::start()
{
    if (m_render)
        return;
    m_render = createRenderContext();
    if (!m_render)
        return;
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

void MpvVideoWidget::setPictureShown(bool shown)
{
    if (shown == m_pictureShown)
        return;
    m_pictureShown = shown;
    m_frameClock.forget();
    draw();
}

void MpvVideoWidget::takeUpdate()
{
    m_updateQueued = false;
    if (!m_render || !makeCurrent())
        return;
    const std::uint64_t flags = mpv_render_context_update(m_render);
    if (!(flags & MPV_RENDER_UPDATE_FRAME))
        return;
    if (!m_pictureShown || !onScreen()) {
        // The black drawn when the picture went (or at the window's next
        // exposure) stays: nothing to draw for a frame out of sight.
        takeFrameUnseen();
        if (m_pictureShown)
            missedDraw();
        return;
    }
    const FrameInfo next = nextFrame();
    if (m_frameClock.hasFrame() && next.kind == NextFrame::Redraw) {
        // The frame on screen again, as the engine redraws it when it
        // pauses: what is there stays, and so does its time. (Nothing else
        // asks for a redraw here: no on-screen display, and the scaling is
        // set before the first frame; a resize draws anew.)
        takeFrameUnseen();
        return;
    }
    draw();
    if (m_pictureShown && onScreen())
        m_frameClock.frameShown(FrameClock::Clock::now(), next.kind == NextFrame::New ? next.dueUs : 0);
}

qint64 MpvVideoWidget::msUntilLastFrameHadItsTime() const
{
    if (!m_pictureShown)
        return -1;
    // A new frame handed over and not drawn yet: it has all its time to come.
    if (m_render && nextFrame().kind == NextFrame::New)
        return m_frameClock.framePeriod().count();
    const std::optional<std::chrono::milliseconds> due = m_frameClock.stillDue(FrameClock::Clock::now());
    return due ? due->count() : -1;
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
    if (!makeCurrent())
        return;
    const bool visible = onScreen();
    if (!(visible && m_pictureShown))
        takeFrameUnseen();
    if (!visible) {
        missedDraw();
        return;
    }
    present(m_render && m_pictureShown);
}

void MpvVideoWidget::release() noexcept
{
    if (!m_render)
        return;
    // The engine must not outlive its render context (it ends the
    // program when one is left): it is freed even without what it needs.
    if (!beginRelease())
        qCDebug(lcMedia) << "the picture's render context is freed without its context current";
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(std::exchange(m_render, nullptr));
    endRelease();
    draw();
}
