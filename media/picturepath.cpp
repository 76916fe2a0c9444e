#include "picturepath.h"

#include "logging.h"

#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <utility>

namespace {

#ifdef Q_OS_LINUX
// Why Mesa would draw on the CPU, known without loading it (empty: not
// known): no GPU render node (a machine without a GPU driver has none, or
// only the firmware's frame buffer), or software asked of it. Loading
// Mesa's driver to ask its renderer maps its LLVM, tens of megabytes, which
// the software path never needs. Mesa's force_gl_renderer renames the
// renderer: then only asking it tells.
QString whyMesaWouldDrawOnTheCpu()
{
    if (qEnvironmentVariableIsSet("force_gl_renderer"))
        return {};
    const QByteArray software = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!software.isEmpty() && software != "0" && software.toLower() != "false")
        return QStringLiteral("LIBGL_ALWAYS_SOFTWARE");
    const QStringList nodes
        = QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    return nodes.isEmpty() ? QStringLiteral("no GPU render device") : QString();
}
#endif

} // namespace

PicturePath::~PicturePath() = default;
PicturePath::Context::Context() = default;
PicturePath::Context::~Context() = default;
PicturePath::Context::Context(Context&&) noexcept = default;
PicturePath::Context& PicturePath::Context::operator=(Context&&) noexcept = default;

bool PicturePath::isSoftwareRenderer(const QString& renderer)
{
    // Mesa's CPU rasterisers; Windows' own OpenGL 1.1 ("GDI Generic") and
    // its WARP adapter, which Mesa's D3D12 driver names in its renderer.
    for (const char* name :
        {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic", "basic render driver"}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::unique_ptr<PicturePath> PicturePath::choose()
{
    std::unique_ptr<PicturePath> path(new PicturePath);
    const QByteArray forced = qgetenv("LOOPPLAYER_RENDER");
    if (forced == "sw") {
        path->m_forced = true;
        return path;
    }
    if (!forced.isEmpty() && forced != "gl")
        qCWarning(lcMedia).noquote()
            << QStringLiteral("LOOPPLAYER_RENDER=%1 is neither gl nor sw: ignored").arg(QString::fromLocal8Bit(forced));
    path->m_forced = forced == "gl";
#ifdef Q_OS_LINUX
    if (!path->m_forced) {
        path->m_softwareWithoutAsking = whyMesaWouldDrawOnTheCpu();
        if (!path->m_softwareWithoutAsking.isEmpty())
            return path;
    }
#endif

    auto gl = std::make_unique<QOpenGLContext>();
    gl->setFormat(QSurfaceFormat::defaultFormat());
#ifdef Q_OS_WIN
    // The GL picture's context shares its texture with the widget that
    // shows it.
    gl->setShareContext(QOpenGLContext::globalShareContext());
#endif
    if (gl->create()) {
        auto offscreen = std::make_unique<QOffscreenSurface>();
        offscreen->setFormat(gl->format());
        offscreen->create();
        if (gl->makeCurrent(offscreen.get())) {
            const auto* name = reinterpret_cast<const char*>(gl->functions()->glGetString(GL_RENDERER));
            path->m_renderer = name ? QString::fromUtf8(name) : QString();
            gl->doneCurrent();
        }
        path->m_context.gl = std::move(gl);
        path->m_context.offscreen = std::move(offscreen);
    }
    const bool software = path->m_renderer.isEmpty() || isSoftwareRenderer(path->m_renderer);
    path->m_kind = path->m_forced || !software ? Kind::OpenGL : Kind::Software;
    if (path->m_kind == Kind::Software)
        path->m_context = Context();
    return path;
}

QString PicturePath::description() const
{
    const QString way = m_kind == Kind::OpenGL ? QStringLiteral("OpenGL picture") : QStringLiteral("software picture");
    if (m_forced)
        return QStringLiteral("%1, as LOOPPLAYER_RENDER asks").arg(way);
    if (!m_softwareWithoutAsking.isEmpty())
        return QStringLiteral("%1 (%2)").arg(way, m_softwareWithoutAsking);
    if (m_renderer.isEmpty())
        return QStringLiteral("%1 (no OpenGL)").arg(way);
    return QStringLiteral("%1 (OpenGL renderer %2)").arg(way, m_renderer);
}

PicturePath::Context PicturePath::takeContext()
{
    return std::exchange(m_context, Context());
}
