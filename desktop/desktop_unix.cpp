// The desktop realisation for the platform the toolkit runs on: X11
// (xcb), Wayland, or neither (offscreen, a bare framebuffer), where only
// the session bus's services are asked.

#include "desktop_unix.h"

#include "saverinhibit.h"

#include <QPixmap>

namespace {

enum class WindowSystem { X11, Wayland, Other };

WindowSystem windowSystem()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return WindowSystem::X11;
    if (platform.startsWith(QLatin1String("wayland")))
        return WindowSystem::Wayland;
    return WindowSystem::Other;
}

// Where no window system holds idleness off: the desktop's screen saver
// alone.
class BusKeepAwake final : public DisplayKeepAwake {
public:
    bool desktopInhibited() const override { return m_bus.inhibited(); }

private:
    SaverInhibit m_bus;
};

} // namespace

QByteArray platformFallback()
{
    const QByteArray wanted = qgetenv("QT_QPA_PLATFORM");
    if (wanted.isEmpty() || wanted.contains(';'))
        return {};
    if (wanted.startsWith("wayland"))
        return wanted + ";xcb";
    if (wanted.startsWith("xcb"))
        return wanted + ";wayland";
    return {};
}

std::unique_ptr<DisplayKeepAwake> createDisplayKeepAwake()
{
    switch (windowSystem()) {
    case WindowSystem::X11:
        if (auto x11 = createX11KeepAwake())
            return x11;
        break;
    case WindowSystem::Wayland:
        return createWaylandKeepAwake();
    case WindowSystem::Other:
        break;
    }
    return std::make_unique<BusKeepAwake>();
}

void keepOffTaskbar(QWidget* window)
{
    // Wayland has no such hint: the compositor's own panels decide.
    if (windowSystem() == WindowSystem::X11)
        x11KeepOffTaskbar(window);
}

QCursor invisibleCursor()
{
    if (windowSystem() != WindowSystem::Wayland)
        return QCursor(Qt::BlankCursor);
    QPixmap nothing(1, 1);
    nothing.fill(Qt::transparent);
    return QCursor(nothing, 0, 0);
}

std::unique_ptr<PlayerDesktop> createPlayerDesktop(QWidget* window)
{
    switch (windowSystem()) {
    case WindowSystem::X11:
        return createX11PlayerDesktop(window);
    case WindowSystem::Wayland:
        return createWaylandPlayerDesktop(window);
    case WindowSystem::Other:
        break;
    }
    return nullptr;
}
