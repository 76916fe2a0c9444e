// Wayland realisation of the desktop controls. The compositor decides
// stacking and focus (a full-screen surface is in front, a new window has
// the keyboard), so nothing here takes the focus back; idleness is held
// off on the player's surface with the idle-inhibit protocol, which
// wlroots compositors honour (GNOME's mutter 43 has it not, and goes by
// the session bus's inhibition instead; weston 10 has neither, and its own
// idle time has to be turned off: re-check both on a mutter or weston
// upgrade, where the protocol may have come). GNOME Shell keeps its
// arrow over a native surface that appears under a resting pointer, as
// over an X window, so the pointer is picked again there as on X11.

#include "desktop_unix.h"

#include "gnomeshell.h"
#include "logging.h"
#include "saverinhibit.h"
#include "screenclaims.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace {

void* nativeResource(const char* name, QWindow* window = nullptr)
{
    QPlatformNativeInterface* native = qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr;
    if (!native)
        return nullptr;
    return window ? native->nativeResourceForWindow(name, window) : native->nativeResourceForIntegration(name);
}

void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto** manager = static_cast<zwp_idle_inhibit_manager_v1**>(data);
    if (!*manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        *manager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

void registryGlobalRemove(void*, wl_registry*, uint32_t) { }

const wl_registry_listener kRegistryListener = {registryGlobal, registryGlobalRemove};

// The compositor's idle-inhibit manager on the toolkit's own connection
// (objects of one client cannot mix with another's), or nullptr where the
// compositor has none. Asked on a queue of its own, so that the toolkit's
// dispatching never sees these events: one round trip to the compositor,
// which answers at once (it is the one that shows our windows).
zwp_idle_inhibit_manager_v1* bindIdleInhibitManager(wl_display* display)
{
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    zwp_idle_inhibit_manager_v1* manager = nullptr;
    wl_registry_add_listener(registry, &kRegistryListener, &manager);
    wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    // The manager and its inhibitors have no events; off the queue before
    // it goes.
    if (manager)
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager), nullptr);
    wl_event_queue_destroy(queue);
    return manager;
}

// The player window under a Wayland compositor: keeps the compositor from
// going idle while the window is in view, brings it out of GNOME's
// overview, and tells other copies which screen it plays on.
class WaylandPlayerDesktop final : public PlayerDesktop {
public:
    WaylandPlayerDesktop(QWidget* window, wl_display* display, const QString& displayName)
        : m_window(window)
        , m_display(display)
        , m_claims(displayName)
    {
        connect(&m_claims, &ScreenClaims::changed, this, &PlayerDesktop::otherCopiesChanged);
    }

    ~WaylandPlayerDesktop() override
    {
        if (m_inhibitor)
            zwp_idle_inhibitor_v1_destroy(m_inhibitor);
        if (m_manager)
            zwp_idle_inhibit_manager_v1_destroy(m_manager);
        wl_display_flush(m_display);
    }

    void shown() override
    {
        if (m_shown)
            return;
        m_shown = true;
        m_manager = bindIdleInhibitManager(m_display);
        if (!m_manager)
            qCDebug(lcDesktop) << "idle inhibition on the surface skipped: the compositor has no idle-inhibit protocol";
        // The surface exists once the window is exposed, and is made anew
        // when a hidden window shows again.
        m_watched = m_window->windowHandle();
        if (m_watched) {
            m_watched->installEventFilter(this);
            connect(m_watched, &QWindow::screenChanged, this, [this] { m_placement.start(); });
        }
        inhibitOnSurface();
        m_gnome.start();
        m_placement.setSingleShot(true);
        m_placement.setInterval(kPlacementMs);
        connect(&m_placement, &QTimer::timeout, this, [this] { lookAtPlacement(); });
        m_placement.start();
    }

    void playOn(const QString& screenName) override
    {
        m_claims.claim(screenName);
        m_wantedScreen = screenName;
        if (m_shown)
            m_placement.start();
    }

    QStringList screensOfOtherCopies() const override { return m_claims.claimedByOthers(screenNames()); }

private:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == QEvent::Expose)
            inhibitOnSurface();
        return false;
    }

    // Some compositors place windows themselves (weston's kiosk shell puts
    // every one on the output it chooses): the output the compositor shows
    // the window on, once it has said so, is told when it is not the one
    // asked for, once for each output asked for.
    static constexpr int kPlacementMs = 1000;
    void lookAtPlacement()
    {
        const QScreen* screen = m_watched ? m_watched->screen() : nullptr;
        if (!screen || m_wantedScreen.isEmpty() || screen->name() == m_wantedScreen) {
            m_toldPlacement.clear();
            return;
        }
        if (m_toldPlacement == m_wantedScreen)
            return;
        m_toldPlacement = m_wantedScreen;
        qCWarning(lcDesktop).noquote() << QStringLiteral(
            "the compositor shows the player on %1, not on %2 as asked: it places windows itself "
            "(weston's kiosk shell does), so the setting `screen` cannot choose the output there")
                                              .arg(screen->name(), m_wantedScreen);
    }

    void inhibitOnSurface()
    {
        if (!m_manager || !m_watched)
            return;
        auto* surface = static_cast<wl_surface*>(nativeResource("surface", m_watched));
        if (!surface || surface == m_surface)
            return;
        if (m_inhibitor)
            zwp_idle_inhibitor_v1_destroy(m_inhibitor);
        m_surface = surface;
        m_inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(m_manager, surface);
        wl_display_flush(m_display);
    }

    QWidget* m_window;
    wl_display* m_display;
    ScreenClaims m_claims;
    GnomeShellFront m_gnome;
    bool m_shown = false;
    QPointer<QWindow> m_watched;
    QString m_wantedScreen; // the output the player asked for
    QString m_toldPlacement; // the output asked for when the compositor was said to place it elsewhere
    QTimer m_placement; // until the compositor has said where it shows the window
    zwp_idle_inhibit_manager_v1* m_manager = nullptr;
    wl_surface* m_surface = nullptr; // the one the inhibitor is on
    zwp_idle_inhibitor_v1* m_inhibitor = nullptr;
};

// The desktop's screen saver over D-Bus (GNOME goes by that alone); the
// compositor's own idleness is held off on the player's surface
// (WaylandPlayerDesktop). Where neither can be done (weston 10 has neither
// an idle-inhibit protocol nor such a service; re-check on a weston
// upgrade), the operator is told how the display is kept on there.
class WaylandKeepAwake final : public DisplayKeepAwake {
public:
    explicit WaylandKeepAwake(bool compositorInhibits)
        : m_bus([compositorInhibits](bool accepted) {
            if (!accepted && !compositorInhibits)
                qCWarning(lcDesktop).noquote()
                    << "nothing here can keep the display awake: the compositor has no idle-inhibit protocol and "
                       "the desktop no screen-saver service; turn the compositor's idle time off (weston: "
                       "idle-time=0 in the [core] section of weston.ini)";
        })
    {
    }

    bool desktopInhibited() const override { return m_bus.inhibited(); }

private:
    SaverInhibit m_bus;
};

} // namespace

std::unique_ptr<DisplayKeepAwake> createWaylandKeepAwake()
{
    bool compositorInhibits = false;
    if (auto* display = static_cast<wl_display*>(nativeResource("wl_display"))) {
        if (zwp_idle_inhibit_manager_v1* manager = bindIdleInhibitManager(display)) {
            zwp_idle_inhibit_manager_v1_destroy(manager);
            compositorInhibits = true;
        }
    }
    return std::make_unique<WaylandKeepAwake>(compositorInhibits);
}

std::unique_ptr<PlayerDesktop> createWaylandPlayerDesktop(QWidget* window)
{
    auto* display = static_cast<wl_display*>(nativeResource("wl_display"));
    if (!display || !window)
        return nullptr;
    QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = QStringLiteral("wayland-0");
    return std::make_unique<WaylandPlayerDesktop>(window, display, name);
}
