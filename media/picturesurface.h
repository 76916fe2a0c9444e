#pragma once
// Where the OpenGL picture (MpvGlVideo) is drawn and how it reaches the
// screen, one realisation per platform, chosen by the build:
// - picturesurface_native.cpp: a native window of its own inside the
//   widget (a QWindow in a window container: a child X window, or a Wayland
//   sub-surface), drawn into and swapped; a widget composed by Qt
//   (QOpenGLWidget) would cost a second and third full-screen pass for
//   every frame.
// - picturesurface_win.cpp: a texture of the picture's GL context, which a
//   widget composed by Qt shows (wine, where the Windows build is tested,
//   never copies a child window's OpenGL to the screen).
// Either never takes the focus or the pointer: keys and clicks go to the
// player's window around it.
//
// Everything runs on the GUI thread. The surface borrows the GL context
// and the offscreen surface, which must outlive it.
//
// Error contract: nothing here throws; makeCurrent() is false when the
// context cannot be made current, and nothing can be drawn then.

#include <QSize>
#include <qopengl.h>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QWidget;

class PictureSurface {
public:
    // A surface for frames drawn with gl, its widget a child of parent.
    // redraw is called whenever what is on screen must be drawn anew
    // (exposed, resized, shown).
    static std::unique_ptr<PictureSurface> create(
        QOpenGLContext& gl, QOffscreenSurface& offscreen, QWidget& parent, std::function<void()> redraw);
    virtual ~PictureSurface() = default;

    PictureSurface(const PictureSurface&) = delete;
    PictureSurface& operator=(const PictureSurface&) = delete;

    // What is placed over the picture's widget.
    virtual QWidget& widget() = 0;
    // Whether what is shown now reaches the screen.
    virtual bool onScreen() const = 0;
    // Makes the GL context current where frames are drawn (the offscreen
    // surface while nothing can be shown): false when it cannot be.
    virtual bool makeCurrent() = 0;
    // The size of a frame, in the screen's pixels.
    virtual QSize pixelSize() const = 0;
    // The framebuffer a frame of pixelSize() is drawn into, current as
    // makeCurrent() left it; then showFrame() puts it on screen.
    virtual GLuint frameTarget() = 0;
    virtual void showFrame() = 0;
    // Black on screen, in place of any frame.
    virtual void showBlack() = 0;

protected:
    PictureSurface() = default;
};
