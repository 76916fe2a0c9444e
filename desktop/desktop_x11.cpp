// X11 and freedesktop D-Bus realisation of the desktop controls.

#include "desktop.h"

#include "focusreclaim.h"
#include "gnomeshell.h"
#include "logging.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>

// X11 last: its macros (None, Bool, Status...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/xcb.h>

namespace {

Display* x11Display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// The bus daemon answers at once; this only bounds a bus that has died.
constexpr int kBusAnswerMs = 1000;

QDBusMessage saverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, method);
}

// Whether window carries property (of any type). A window that went away
// meanwhile reads as without: the toolkit's X error handler ignores the
// error.
bool hasProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &after, &data)
            == Success
        && type != None;
    if (data)
        XFree(data);
    return found;
}

// xscreensaver's own window: a child of the root with _SCREENSAVER_VERSION
// on it, as its command-line tool finds it.
Window findXScreenSaver(Display* display)
{
    // The atom exists only once an xscreensaver has run on this display.
    const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
    if (version == None)
        return None;
    Window root = DefaultRootWindow(display);
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        if (hasProperty(display, children[i], version))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

struct DisplayKeepAwake::State {
    Display* display = nullptr;
    bool suspended = false;
    Window xscreensaver = None; // found at an earlier heartbeat
    QObject answers; // receives the D-Bus answer while the object lives
    bool inhibited = false;
    uint cookie = 0;

    void heartbeat()
    {
        if (!display)
            return;
        // For savers that go by the server's idle time.
        XResetScreenSaver(display);
        // xscreensaver 6 watches input itself; video players are to tell it
        // of activity with its deactivate command, a client message to its
        // window. Sent whenever one runs, whether or not it has a D-Bus helper.
        const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
        if (xscreensaver == None || version == None || !hasProperty(display, xscreensaver, version))
            xscreensaver = findXScreenSaver(display);
        if (xscreensaver != None) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.display = display;
            event.xclient.window = xscreensaver;
            event.xclient.message_type = XInternAtom(display, "SCREENSAVER", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "DEACTIVATE", False));
            XSendEvent(display, xscreensaver, False, 0, &event);
        }
        XFlush(display);
    }
};

DisplayKeepAwake::DisplayKeepAwake()
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.display = x11Display();
    if (s.display) {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        // Suspension, not new settings: nothing server-wide to restore, and
        // the server lifts it when this client goes, however it ends. Where
        // the server has DPMS, that waits too.
        if (XScreenSaverQueryExtension(s.display, &event, &error) && XScreenSaverQueryVersion(s.display, &major, &minor)
            && (major > 1 || (major == 1 && minor >= 1))) {
            XScreenSaverSuspend(s.display, True);
            s.suspended = true;
        } else {
            qCDebug(lcDesktop) << "X screen-saver suspension skipped: the server has no MIT-SCREEN-SAVER 1.1";
        }
        XFlush(s.display);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage inhibit = saverCall(QStringLiteral("Inhibit"));
        inhibit << QStringLiteral("loopplayer") << QStringLiteral("Unattended video playback");
        // Never waited for: a service that hangs delays neither the first
        // frame nor Escape.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), &s.answers);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &s.answers, [watcher, state = &s] {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError()) {
                qCDebug(lcDesktop) << "desktop screen-saver inhibition skipped:" << reply.error().name();
                return;
            }
            state->inhibited = true;
            state->cookie = reply.value();
        });
    }

    m_heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&m_heartbeat, &QTimer::timeout, [state = &s] { state->heartbeat(); });
    m_heartbeat.start();
    s.heartbeat();
}

DisplayKeepAwake::~DisplayKeepAwake()
{
    State& s = *m_state;
    if (s.inhibited) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage uninhibit = saverCall(QStringLiteral("UnInhibit"));
        uninhibit << s.cookie;
        // Sent, its answer not awaited: a hung service must not hold up the
        // end. The bus itself is asked something after it, and answers only
        // once it has passed the release on, so the release is out even if
        // the process ends at once.
        bus.send(uninhibit);
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                     QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"),
                     QStringLiteral("Ping")),
            QDBus::Block, kBusAnswerMs);
    }
    // The display may already be gone when the application is.
    if (s.suspended && x11Display() == s.display) {
        XScreenSaverSuspend(s.display, False);
        XFlush(s.display);
    }
}

bool DisplayKeepAwake::desktopInhibited() const
{
    return m_state->inhibited;
}

void keepOffTaskbar(QWidget* window)
{
    Display* display = x11Display();
    if (!display || !window)
        return;
    // The toolkit merges its own states into what the unmapped window
    // already carries, so these survive showing it.
    const Window id = static_cast<Window>(window->winId());
    Atom states[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
        XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
        reinterpret_cast<unsigned char*>(states), 2);
    XFlush(display);
}

namespace {

// The player window on an X server: keeps the focus (and with it, under
// window managers that lower unfocused full-screen windows, the front)
// and tells other copies of the program which screen it plays on. A copy
// announces its screen by owning the selection _LOOPPLAYER_VIDEO_ON_<name>
// with its window; the server drops that when the window or the client
// goes, and XFixes tells the others.
class X11PlayerDesktop final : public PlayerDesktop, private QAbstractNativeEventFilter {
public:
    X11PlayerDesktop(QWidget* window, Display* display)
        : m_window(window)
        , m_display(display)
        , m_root(DefaultRootWindow(display))
        , m_netActiveWindow(XInternAtom(display, "_NET_ACTIVE_WINDOW", False))
    {
        // Root property changes tell of the active window, and windows that
        // close there of a focus that may have gone nowhere; added to what
        // the toolkit selects there.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, m_root, &attributes))
            XSelectInput(m_display, m_root, attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
        int event = 0;
        int error = 0;
        int major = 5;
        int minor = 0;
        if (XFixesQueryExtension(m_display, &event, &error) && XFixesQueryVersion(m_display, &major, &minor))
            m_xfixesEvent = event;
        for (const QScreen* screen : QGuiApplication::screens())
            watchClaimsOn(screen->name());
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watchClaimsOn(screen->name());
            emit otherCopiesChanged();
        });
        XFlush(m_display);
        m_clock.start();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11PlayerDesktop() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        // The claim goes with the window; released here too, for a window
        // that outlives this object.
        if (!m_claimed.isEmpty() && XGetSelectionOwner(m_display, claimAtom(m_claimed)) == ourWindow())
            XSetSelectionOwner(m_display, claimAtom(m_claimed), None, CurrentTime);
        XFlush(m_display);
    }

    void shown() override
    {
        if (m_shown)
            return;
        m_shown = true;
        XClassHint hint{};
        if (XGetClassHint(m_display, ourWindow(), &hint)) {
            m_ourClass = QByteArray(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        m_gnome.start();
        // A window manager that prevents focus stealing may not have given
        // the new window the focus at all: no change would tell.
        QTimer::singleShot(500, this, [this] { activeWindowChanged(CurrentTime); });
    }

    void playOn(const QString& screenName) override
    {
        if (screenName == m_claimed)
            return;
        if (!m_claimed.isEmpty() && XGetSelectionOwner(m_display, claimAtom(m_claimed)) == ourWindow())
            XSetSelectionOwner(m_display, claimAtom(m_claimed), None, CurrentTime);
        m_claimed = screenName;
        watchClaimsOn(screenName);
        XSetSelectionOwner(m_display, claimAtom(screenName), ourWindow(), CurrentTime);
        XFlush(m_display);
    }

    QStringList screensOfOtherCopies() const override
    {
        QStringList screens;
        for (const QString& name : m_watched) {
            const Window owner = XGetSelectionOwner(m_display, claimAtom(name));
            if (owner != None && !isOurs(owner))
                screens << name;
        }
        return screens;
    }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == m_root && notify->atom == m_netActiveWindow)
                activeWindowChanged(notify->time);
        } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            // The window that had the focus may be the one that closed, and
            // some window managers (openbox) then leave the focus nowhere
            // and the active window as it was.
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (unmap->event == m_root && m_shown && !isOurs(unmap->window))
                QMetaObject::invokeMethod(
                    this, [this] { activeWindowChanged(CurrentTime); }, Qt::QueuedConnection);
        } else if (m_xfixesEvent >= 0 && type == m_xfixesEvent + XFixesSelectionNotify) {
            // A copy started, moved or ended; handled once this event is done.
            QMetaObject::invokeMethod(
                this, [this] { emit otherCopiesChanged(); }, Qt::QueuedConnection);
        }
        return false;
    }

    void activeWindowChanged(unsigned long time)
    {
        if (!m_shown)
            return;
        const ActiveWindow who = activeWindow();
        if (!m_reclaim.shouldReclaim(who, m_clock.elapsed()))
            return;
        qCInfo(lcDesktop) << "taking the focus back from"
                          << (who == ActiveWindow::Nobody ? "nobody" : "a foreign window");
        // Asked as a pager asks: window managers grant that even where they
        // refuse an application that would take the focus from another.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = m_display;
        event.xclient.window = ourWindow();
        event.xclient.message_type = m_netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = static_cast<long>(time);
        XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
    }

    ActiveWindow activeWindow() const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window active = None;
        if (XGetWindowProperty(
                m_display, m_root, m_netActiveWindow, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data)
                == Success
            && data && format == 32 && items == 1)
            active = static_cast<Window>(reinterpret_cast<const unsigned long*>(data)[0]);
        if (data)
            XFree(data);
        // A window that is gone has no focus to keep: it was left behind.
        XWindowAttributes attributes;
        if (active == None || !XGetWindowAttributes(m_display, active, &attributes))
            return ActiveWindow::Nobody;
        if (isOurs(active))
            return ActiveWindow::Ours;
        return isSameProgram(active) ? ActiveWindow::SameProgram : ActiveWindow::Foreign;
    }

    static bool isOurs(Window window)
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
            [window](const QWidget* w) { return static_cast<Window>(w->internalWinId()) == window; });
    }

    bool isSameProgram(Window window) const
    {
        XClassHint hint{};
        if (m_ourClass.isEmpty() || !XGetClassHint(m_display, window, &hint))
            return false;
        const bool same = hint.res_class && m_ourClass == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return same;
    }

    Window ourWindow() const { return static_cast<Window>(m_window->winId()); }

    Atom claimAtom(const QString& screenName) const
    {
        return XInternAtom(m_display, ("_LOOPPLAYER_VIDEO_ON_" + screenName).toUtf8().constData(), False);
    }

    void watchClaimsOn(const QString& screenName)
    {
        if (m_xfixesEvent < 0 || screenName.isEmpty() || m_watched.contains(screenName))
            return;
        m_watched << screenName;
        XFixesSelectSelectionInput(m_display, m_root, claimAtom(screenName),
            XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                | XFixesSelectionClientCloseNotifyMask);
        XFlush(m_display);
    }

    QWidget* m_window;
    Display* m_display;
    Window m_root;
    Atom m_netActiveWindow;
    int m_xfixesEvent = -1; // first XFixes event code; -1 without XFixes
    bool m_shown = false;
    QByteArray m_ourClass; // WM_CLASS class of our windows: every copy has it
    QString m_claimed; // the screen we announced
    QStringList m_watched; // screens whose claims we follow
    FocusReclaim m_reclaim;
    QElapsedTimer m_clock;
    GnomeShellFront m_gnome;
};

} // namespace

std::unique_ptr<PlayerDesktop> createPlayerDesktop(QWidget* window)
{
    Display* display = x11Display();
    if (!display || !window)
        return nullptr;
    return std::make_unique<X11PlayerDesktop>(window, display);
}
