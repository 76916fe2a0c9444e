#pragma once
// The picture through the engine's software renderer, for a machine whose
// OpenGL is drawn by the CPU: the engine converts and scales each frame
// (letterboxed to the widget's size, the aspect kept) straight into the
// window's backing store as the widget paints, which Qt sends through the
// platform's shared-memory path (XShm on X11, wl_shm on Wayland, GDI on
// Windows); where the backing store cannot take it as it is (another pixel
// format, a scaled screen, a widget narrower than its window), into an
// image of the widget's that is painted there. No OpenGL anywhere.
//
// Error contract: as MpvVideoWidget's.

#include "mpvvideowidget.h"

#include <QImage>

class QPainter;

class MpvSwVideo final : public MpvVideoWidget {
    Q_OBJECT
public:
    MpvSwVideo(mpv_handle* mpv, QWidget* parent);
    ~MpvSwVideo() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    mpv_render_context* createRenderContext() override;
    bool makeCurrent() override { return true; }
    bool onScreen() const override;
    void missedDraw() override { m_redrawDue = true; }
    void present(bool withFrame) override;

private:
    // The widget's size in the screen's pixels.
    QSize deviceSize() const;
    // The engine's frame, letterboxed to size, written to pixels: false
    // when it was not.
    bool render(void* pixels, QSize size, qsizetype stride);
    // The frame written straight into the window's backing store, where
    // that can be done: false when it was not.
    bool renderIntoBackingStore(QPainter& painter);
    // Elsewhere: the frame written into m_frame, which is painted.
    bool paintThroughImage(QPainter& painter);
    // How a backing store of that image shows the engine's frames: as
    // written, once made opaque, or not at all (another pixel format).
    enum class StoreFit { AsWritten, MadeOpaque, None };
    StoreFit fitOf(const QImage& store) const;
    static void makeOpaque(uchar* pixels, QSize size, qsizetype stride);

    // The engine's frame where it cannot be written into the backing store.
    QImage m_frame;
    bool m_showsFrame = false; // the engine's frame, not black
    // What is painted may not be what the picture shows now (a draw came
    // while off screen, or the size changed): drawn anew after the next
    // paint.
    bool m_redrawDue = false;
    bool m_redrawQueued = false;
    // The engine's frame is to be rendered at the next paint (present()
    // asked for it). Other paints (a widget over it gone, Qt's own) show
    // m_frame as it is where the frame goes through it: rendering it again
    // would cost as much as a new frame.
    bool m_renderDue = false;
};
