#pragma once
// How the picture is drawn, chosen once at start from the OpenGL renderer
// the platform reports. A hardware renderer draws it through OpenGL; a
// software one (Mesa's llvmpipe, softpipe or swrast; Windows' GDI generic
// or Basic Render driver) would draw every frame on the CPU at several
// times the cost of a plain copy, so there the engine renders into memory
// that the window paints through the platform's own shared-memory path.
// Without OpenGL at all the picture goes that way too. On Linux, where no
// GPU render node is there (or Mesa is asked for software), that is known
// without loading the GL driver, which the software path then never does.
//
// LOOPPLAYER_RENDER=gl or =sw forces one way (for support); any other
// value is ignored with a warning.
//
// Error contract: nothing here throws; a failed probe is a software
// renderer.

#include <QString>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

class PicturePath {
public:
    enum class Kind { OpenGL, Software };

    // Probes the renderer: a GL context made as the GL picture makes its
    // own, which that picture then takes (see takeContext). GUI thread,
    // once a QGuiApplication exists.
    static std::unique_ptr<PicturePath> choose();
    ~PicturePath();

    Kind kind() const { return m_kind; }
    // For the start line: the way and why, e.g. "software picture
    // (OpenGL renderer llvmpipe (LLVM 15.0.6, 256 bits))".
    QString description() const;

    // The probe's GL context and a surface it can be current on, for the
    // GL picture: null once taken, and on the software path.
    struct Context {
        Context();
        ~Context();
        Context(Context&&) noexcept;
        Context& operator=(Context&&) noexcept;
        std::unique_ptr<QOpenGLContext> gl;
        std::unique_ptr<QOffscreenSurface> offscreen;
    };
    Context takeContext();

    // Whether a renderer of that name draws on the CPU.
    static bool isSoftwareRenderer(const QString& renderer);

private:
    PicturePath() = default;

    Kind m_kind = Kind::Software;
    QString m_renderer; // as the platform names it; empty: no GL context
    bool m_forced = false;
    QString m_softwareWithoutAsking; // why, when known without asking OpenGL
    Context m_context;
};
