// X11 realisation of the desktop controls.

#include "desktop_unix.h"

#include "focusreclaim.h"
#include "gnomeshell.h"
#include "logging.h"
#include "saverinhibit.h"
#include "screenclaims.h"
#include "screens.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

// X11 last: its macros (None, Bool, Status...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <xcb/xcb.h>

namespace {

Display* x11Display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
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

// Whether xscreensaver says the screen is locked: the first word of
// _SCREENSAVER_STATUS on the root is the LOCK atom then (BLANK while it only
// blanks, 0 while it does neither).
bool xscreensaverLocked(Display* display)
{
    const Atom status = XInternAtom(display, "_SCREENSAVER_STATUS", True);
    const Atom lock = XInternAtom(display, "LOCK", True);
    if (status == None || lock == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool locked = XGetWindowProperty(display, DefaultRootWindow(display), status, 0, 1, False, XA_INTEGER, &type,
                            &format, &items, &after, &data)
            == Success
        && data && format == 32 && items >= 1 && static_cast<Atom>(reinterpret_cast<const long*>(data)[0]) == lock;
    if (data)
        XFree(data);
    return locked;
}

} // namespace

namespace {

struct X11SaverState {
    Display* display = nullptr;
    bool suspended = false;
    Window xscreensaver = None; // found at an earlier heartbeat

    // Idle actions that go by the server's idle counter (KDE's and LXQt's
    // power managers through KIdleTime, whose settings go down to seconds)
    // wait for as long as it keeps being reset, however short their time.
    void resetIdleTime()
    {
        if (!display)
            return;
        XResetScreenSaver(display);
        XFlush(display);
    }

    void heartbeat()
    {
        if (!display)
            return;
        resetIdleTime();
        // xscreensaver 6 watches input itself; video players are to tell it
        // of activity with its deactivate command, a client message to its
        // window. Sent whenever one runs, whether or not it has a D-Bus helper,
        // but not while the operator has locked the screen: xscreensaver
        // then takes it as someone at the keyboard and asks for the password.
        const Atom version = XInternAtom(display, "_SCREENSAVER_VERSION", True);
        if (xscreensaver == None || version == None || !hasProperty(display, xscreensaver, version))
            xscreensaver = findXScreenSaver(display);
        if (xscreensaver != None && !xscreensaverLocked(display)) {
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

class X11KeepAwake final : public DisplayKeepAwake {
public:
    explicit X11KeepAwake(Display* display);
    ~X11KeepAwake() override;
    bool desktopInhibited() const override { return m_bus.inhibited(); }

private:
    // Twice a second: below any timeout a desktop lets one set.
    static constexpr int kIdleResetMs = 500;
    X11SaverState m_state;
    QTimer m_heartbeat; // tells screen savers that watch input for themselves of activity
    QTimer m_idleReset; // keeps the server's idle counter near zero
    SaverInhibit m_bus;
};

// An X server that is XWayland: it has the extension of that name, or, with
// an older one, the session says it is a Wayland one.
bool throughXWayland(Display* display)
{
    int opcode = 0;
    int event = 0;
    int error = 0;
    return XQueryExtension(display, "XWAYLAND", &opcode, &event, &error)
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Through XWayland the server's screen saver and idle counter are its own:
// the compositor's idle time (sway's swayidle, weston's idle-time) goes on
// counting. Only the desktop's screen-saver service, where there is one
// (GNOME, KDE), holds it off from here; without it the operator is told
// once how to run natively.
void warnIfNothingHoldsTheCompositor(Display* display, bool serviceAccepted)
{
    if (serviceAccepted || !throughXWayland(display))
        return;
    const QString fix = qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("xcb"))
        ? QStringLiteral("do not set QT_QPA_PLATFORM=xcb (and have Qt's Wayland plugin, package qt6-wayland)")
        : QStringLiteral("install Qt's Wayland plugin (package qt6-wayland), and do not set QT_QPA_PLATFORM=xcb");
    qCWarning(lcDesktop).noquote() << QStringLiteral(
        "running through XWayland: nothing from here can hold the Wayland compositor's idle time "
        "off, and the desktop has no screen-saver service, so the display may blank during "
        "plays; to run natively on Wayland, %1")
                                          .arg(fix);
}

X11KeepAwake::X11KeepAwake(Display* display)
    : m_bus([display](bool accepted) { warnIfNothingHoldsTheCompositor(display, accepted); })
{
    X11SaverState& s = m_state;
    s.display = display;
    {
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

    m_heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&m_heartbeat, &QTimer::timeout, [state = &s] { state->heartbeat(); });
    m_heartbeat.start();
    m_idleReset.setInterval(kIdleResetMs);
    QObject::connect(&m_idleReset, &QTimer::timeout, [state = &s] { state->resetIdleTime(); });
    m_idleReset.start();
    s.heartbeat();
}

X11KeepAwake::~X11KeepAwake()
{
    X11SaverState& s = m_state;
    // The display may already be gone when the application is.
    if (s.suspended && x11Display() == s.display) {
        XScreenSaverSuspend(s.display, False);
        XFlush(s.display);
    }
}

} // namespace

std::unique_ptr<DisplayKeepAwake> createX11KeepAwake()
{
    Display* display = x11Display();
    return display ? std::make_unique<X11KeepAwake>(display) : nullptr;
}

void x11KeepOffTaskbar(QWidget* window)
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
// and tells other copies of the program which screen it plays on.
class X11PlayerDesktop final : public PlayerDesktop, private QAbstractNativeEventFilter {
public:
    X11PlayerDesktop(QWidget* window, Display* display)
        : m_window(window)
        , m_display(display)
        , m_root(DefaultRootWindow(display))
        , m_netActiveWindow(XInternAtom(display, "_NET_ACTIVE_WINDOW", False))
        , m_claims(QString::fromLocal8Bit(DisplayString(display)))
    {
        // Root property changes tell of the active window, and windows that
        // close there of a focus that may have gone nowhere; added to what
        // the toolkit selects there.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, m_root, &attributes))
            XSelectInput(m_display, m_root, attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
        connect(&m_claims, &ScreenClaims::changed, this, &PlayerDesktop::otherCopiesChanged);
        XFlush(m_display);
        m_clock.start();
        m_again.setSingleShot(true);
        connect(&m_again, &QTimer::timeout, this, [this] { lookAtFocus(); });
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11PlayerDesktop() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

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
        QTimer::singleShot(500, this, [this] { lookAtFocus(); });
    }

    void playOn(const QString& screenName) override { m_claims.claim(screenName); }

    QStringList screensOfOtherCopies() const override { return m_claims.claimedByOthers(screenNames()); }

    bool coversLieBelow() const override { return true; }

    void keepInPlace(QWidget* cover, const QString& screenName, const QRect& area, const QRect& videoArea,
        std::function<void()> putBack) override
    {
        if (!cover)
            return;
        auto [found, added] = m_coverWatches.try_emplace(cover);
        CoverWatch& watch = found->second;
        watch.screenName = screenName;
        watch.placement.ask(area, videoArea);
        watch.putBack = std::move(putBack);
        if (added) {
            watch.settle.setSingleShot(true);
            connect(&watch.settle, &QTimer::timeout, this, [this, cover] { lookAtCover(cover); });
            connect(cover, &QObject::destroyed, this, [this, cover] { m_coverWatches.erase(cover); });
            cover->installEventFilter(this);
            // Below what is there already; a window shown or activated
            // later comes above it anyway.
            cover->lower();
        }
        watch.settle.start(kSettleMs);
    }

private:
    // A cover is looked at once the window manager is done with it for
    // now: a move comes as several changes.
    static constexpr int kSettleMs = 300;
    struct CoverWatch {
        QString screenName;
        CoverPlacement placement;
        std::function<void()> putBack;
        QTimer settle;
    };

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) {
            const auto found = m_coverWatches.find(static_cast<QWidget*>(watched));
            if (found != m_coverWatches.end())
                found->second.settle.start(kSettleMs);
        }
        return false;
    }

    void lookAtCover(QWidget* cover)
    {
        const auto found = m_coverWatches.find(cover);
        if (found == m_coverWatches.end() || !cover->isVisible())
            return;
        CoverWatch& watch = found->second;
        // Where the server has it, not where the toolkit last heard.
        const QRect actual = rootArea(static_cast<Window>(cover->winId()));
        const QString rect = QStringLiteral("%1x%2+%3+%4");
        const auto text = [&rect](const QRect& r) { return rect.arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()); };
        switch (watch.placement.liesAt(actual, stackedAbove(static_cast<Window>(cover->winId()), ourWindow()))) {
        case CoverPlacement::Action::Stay:
            return;
        case CoverPlacement::Action::PutBack:
            if (watch.placement.putBacks() == 1)
                qCInfo(lcDesktop).noquote() << QStringLiteral("the window manager placed the black cover of %1 at %2, "
                                                              "not at %3 as asked: putting it back")
                                                   .arg(watch.screenName, text(actual), text(watch.placement.asked()));
            watch.putBack();
            cover->lower();
            // Looked at again even if the window manager does not move it.
            watch.settle.start(kSettleMs);
            return;
        case CoverPlacement::Action::Withdraw:
            qCWarning(lcDesktop).noquote() << QStringLiteral("the window manager keeps the black cover of %1 at %2, "
                                                             "over the video's screen and in front of it: withdrawn, "
                                                             "%1 is not blacked out")
                                                  .arg(watch.screenName, text(actual));
            cover->hide();
            return;
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Read at once, each time: a change told several times over
            // (and another that follows it closely) is told apart from the
            // next only by what the property held at each.
            if (notify->window == m_root && notify->atom == m_netActiveWindow)
                lookAtFocus();
        } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            // The window that had the focus may be the one that closed, and
            // some window managers (openbox) then leave the focus nowhere
            // and the active window as it was.
            const auto* unmap = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            if (unmap->event == m_root && m_shown && !isOurs(unmap->window) && !madeHere(unmap->window))
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        // The window it gave way to may be the one that went.
                        if (m_lastForeign != None && !isViewable(m_lastForeign)) {
                            m_lastForeign = None;
                            m_reclaim.holderGone();
                        }
                        lookAtFocus();
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }

    void lookAtFocus()
    {
        if (!m_shown)
            return;
        QString name;
        const FocusHolder holder = focusHolder(name);
        const qint64 now = m_clock.elapsed();
        qCDebug(lcDesktop).noquote() << QStringLiteral("the focus is with %1 (window 0x%2%3%4)")
                                            .arg(name, QString::number(holder.window, 16),
                                                holder.overVideoScreen ? QStringLiteral(", over the video") : QString(),
                                                holder.desktopPrompt ? QStringLiteral(", a desktop prompt")
                                                                     : QString());
        m_lastForeign = holder.who == ActiveWindow::Foreign ? static_cast<Window>(holder.window) : None;
        const FocusReclaim::Decision decision = m_reclaim.focusIs(holder, now);
        if (decision.againAtMs)
            m_again.start(static_cast<int>(std::max<qint64>(0, *decision.againAtMs - now)));
        else
            m_again.stop();
        // Said of a window that fought for the focus; requests that nobody
        // answered (no window manager) are no fight.
        if (decision.gaveWay && holder.who == ActiveWindow::Foreign) {
            qCInfo(lcDesktop).noquote() << QStringLiteral("leaving the focus with %1 for now: it took it back %2 times "
                                                          "within %3 s")
                                               .arg(name)
                                               .arg(FocusReclaim::kMaxReclaims)
                                               .arg(FocusReclaim::kWindowMs / 1000);
            m_gaveWay = true;
        }
        if (!decision.reclaim)
            return;
        // Each change once: not again for a request made again.
        const bool afterGivingWay = std::exchange(m_gaveWay, false);
        if (!decision.repeated || afterGivingWay)
            qCInfo(lcDesktop).noquote() << "taking the focus back from" << name;
        // Asked as a pager asks: window managers grant that even where they
        // refuse an application that would take the focus from another.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = m_display;
        event.xclient.window = ourWindow();
        event.xclient.message_type = m_netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        // No time stamp: one of the change that called for it is older
        // than the other window's own last use, and KWin turns such a
        // request down.
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(m_display);
    }

    // Who has the focus, and for the log a name for it: "nobody", or the
    // window's WM_CLASS class.
    FocusHolder focusHolder(QString& name) const
    {
        name = QStringLiteral("nobody");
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
        FocusHolder holder;
        holder.window = active;
        // A window that is gone, or not on the screen (minimised, on
        // another workspace), has no focus to keep: it was left behind.
        XWindowAttributes attributes;
        if (active == None || !XGetWindowAttributes(m_display, active, &attributes)
            || attributes.map_state != IsViewable)
            return holder;
        if (isOurs(active)) {
            holder.who = ActiveWindow::Ours;
            name = QStringLiteral("this program");
            return holder;
        }
        QString instanceName;
        QString className;
        XClassHint hint{};
        if (XGetClassHint(m_display, active, &hint)) {
            instanceName = QString::fromLocal8Bit(hint.res_name);
            className = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        name = className.isEmpty() ? QStringLiteral("a window without a class") : className;
        if (!m_ourClass.isEmpty() && m_ourClass == className.toLocal8Bit()) {
            holder.who = ActiveWindow::SameProgram;
            return holder;
        }
        holder.who = ActiveWindow::Foreign;
        holder.desktopPrompt = isDesktopPrompt(instanceName, className);
        holder.overVideoScreen = rootArea(active, attributes).intersects(rootArea(ourWindow()));
        return holder;
    }

    // Where window is on the root, in the server's pixels.
    QRect rootArea(Window window, const XWindowAttributes& attributes) const
    {
        int x = 0;
        int y = 0;
        Window child = None;
        if (!XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child))
            return {};
        return QRect(x, y, attributes.width, attributes.height);
    }
    QRect rootArea(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) ? rootArea(window, attributes) : QRect();
    }

    // The child of the root that holds window: its window manager's frame,
    // or the window itself.
    Window topLevelOf(Window window) const
    {
        for (;;) {
            Window root = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
                return None;
            if (children)
                XFree(children);
            if (parent == None || parent == m_root)
                return window;
            window = parent;
        }
    }

    // Whether window lies in front of other, as the server stacks them.
    bool stackedAbove(Window window, Window other) const
    {
        const Window mine = topLevelOf(window);
        const Window theirs = topLevelOf(other);
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (mine == None || theirs == None || !XQueryTree(m_display, m_root, &root, &parent, &children, &count))
            return false;
        // Bottom first.
        int minePlace = -1;
        int theirsPlace = -1;
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == mine)
                minePlace = static_cast<int>(i);
            if (children[i] == theirs)
                theirsPlace = static_cast<int>(i);
        }
        if (children)
            XFree(children);
        return minePlace > theirsPlace;
    }

    // Shown: mapped, and inside a window manager's frame that is mapped too.
    // One that is gone reads as not shown.
    bool isViewable(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    static bool isOurs(Window window)
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
            [window](const QWidget* w) { return static_cast<Window>(w->internalWinId()) == window; });
    }

    // Made through this process's own connection: the toolkit's helper
    // windows (its OpenGL set-up makes and drops a few, never shown).
    static bool madeHere(Window window)
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        const xcb_setup_t* setup = x11 ? xcb_get_setup(x11->connection()) : nullptr;
        return setup && (window & ~setup->resource_id_mask) == setup->resource_id_base;
    }

    Window ourWindow() const { return static_cast<Window>(m_window->winId()); }

    QWidget* m_window;
    Display* m_display;
    Window m_root;
    Atom m_netActiveWindow;
    bool m_shown = false;
    QByteArray m_ourClass; // WM_CLASS class of our windows: every copy has it
    ScreenClaims m_claims;
    FocusReclaim m_reclaim;
    QElapsedTimer m_clock;
    QTimer m_again; // until an unanswered request is made again, or the tries are back
    Window m_lastForeign = None; // another program's window that had the focus when last looked at
    std::map<QWidget*, CoverWatch> m_coverWatches; // by cover, while it lives
    bool m_gaveWay = false; // and said so
    GnomeShellFront m_gnome;
};

} // namespace

std::unique_ptr<PlayerDesktop> createX11PlayerDesktop(QWidget* window)
{
    Display* display = x11Display();
    if (!display || !window)
        return nullptr;
    return std::make_unique<X11PlayerDesktop>(window, display);
}
