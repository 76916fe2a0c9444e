// X11 realisation of the desktop controls.

#include "desktop_unix.h"

#include "focusreclaim.h"
#include "gnomeshell.h"
#include "logging.h"
#include "saverinhibit.h"
#include "screenclaims.h"
#include "screens.h"
#include "x11server.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/screensaver.h>

namespace {

// A window's attributes (map state, the events this client selects),
// geometry, place on the root and children; null or empty for a window
// that is gone. Each a round trip to the server.
X11Reply<xcb_get_window_attributes_reply_t> windowAttributes(xcb_connection_t* c, xcb_window_t window)
{
    xcb_generic_error_t* error = nullptr;
    return x11Reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error), &error);
}

bool isViewable(xcb_connection_t* c, xcb_window_t window)
{
    const auto attributes = windowAttributes(c, window);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The window's children, bottom first, and its parent.
struct WindowTree {
    xcb_window_t parent = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> children;
};
std::optional<WindowTree> windowTree(xcb_connection_t* c, xcb_window_t window)
{
    xcb_generic_error_t* error = nullptr;
    const auto reply = x11Reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), &error), &error);
    if (!reply)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return WindowTree{
        reply->parent, std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()))};
}

// Where window is on the root, in the server's pixels.
QRect rootArea(xcb_connection_t* c, xcb_window_t root, xcb_window_t window)
{
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, window);
    const xcb_translate_coordinates_cookie_t placeAsked = xcb_translate_coordinates(c, window, root, 0, 0);
    xcb_generic_error_t* error = nullptr;
    const auto geometry = x11Reply(xcb_get_geometry_reply(c, geometryAsked, &error), &error);
    const auto place = x11Reply(xcb_translate_coordinates_reply(c, placeAsked, &error), &error);
    if (!geometry || !place)
        return {};
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

// WM_CLASS: the instance's name and the class's, each nul-terminated.
struct WindowClass {
    QByteArray instance;
    QByteArray name;
};
std::optional<WindowClass> windowClass(xcb_connection_t* c, xcb_window_t window)
{
    const X11Property property = x11ReadProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 2048);
    if (!property.exists())
        return std::nullopt;
    const QByteArray value = property.bytes();
    const qsizetype end = value.indexOf('\0');
    if (end < 0)
        return WindowClass{value, {}};
    const QByteArray rest = value.mid(end + 1);
    return WindowClass{value.left(end), rest.left(rest.indexOf('\0'))};
}

void sendClientMessage(xcb_connection_t* c, xcb_window_t to, uint32_t mask, xcb_window_t window, xcb_atom_t type,
    std::initializer_list<uint32_t> words)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(words.begin(), words.end(), message.data.data32);
    xcb_send_event(c, 0, to, mask, reinterpret_cast<const char*>(&message));
}

// xscreensaver's own window carries _SCREENSAVER_VERSION: asked whether
// window does (a window that is gone does not).
X11PropertyRequest askIsXScreenSaver(xcb_connection_t* c, xcb_window_t window)
{
    return X11PropertyRequest(c, window, x11Atom(c, X11Atom::ScreenSaverVersion), XCB_GET_PROPERTY_TYPE_ANY, 0);
}

// xscreensaver's own window: a child of the root with _SCREENSAVER_VERSION
// on it, as its command-line tool finds it. All children asked at once.
xcb_window_t findXScreenSaver(xcb_connection_t* c, xcb_window_t root)
{
    const std::optional<WindowTree> tree = windowTree(c, root);
    if (!tree)
        return XCB_WINDOW_NONE;
    std::vector<X11PropertyRequest> asked;
    asked.reserve(tree->children.size());
    for (const xcb_window_t child : tree->children)
        asked.push_back(askIsXScreenSaver(c, child));
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (asked[i].wait().exists())
            return tree->children[i];
    }
    return XCB_WINDOW_NONE;
}

// Whether xscreensaver says the screen is locked: the first word of
// _SCREENSAVER_STATUS on the root is the LOCK atom then (BLANK while it only
// blanks, 0 while it does neither).
bool xscreensaverLocked(xcb_connection_t* c, xcb_window_t root)
{
    const std::vector<uint32_t> status
        = x11ReadProperty(c, root, x11Atom(c, X11Atom::ScreenSaverStatus), XCB_ATOM_INTEGER, 1).words();
    return !status.empty() && status.front() == x11Atom(c, X11Atom::Lock);
}

} // namespace

namespace {

class X11SaverState {
public:
    explicit X11SaverState(xcb_connection_t* c)
        : m_connection(c)
        , m_root(x11Root(c))
    {
    }

    // Idle actions that go by the server's idle counter (KDE's and LXQt's
    // power managers through KIdleTime, whose settings go down to seconds)
    // wait for as long as it keeps being reset, however short their time.
    void resetIdleTime()
    {
        xcb_force_screen_saver(m_connection, XCB_SCREEN_SAVER_RESET);
        xcb_flush(m_connection);
    }

    void heartbeat()
    {
        xcb_connection_t* c = m_connection;
        resetIdleTime();
        // xscreensaver 6 watches input itself; video players are to tell it
        // of activity with its deactivate command, a client message to its
        // window. Sent whenever one runs, whether or not it has a D-Bus helper,
        // but not while the operator has locked the screen: xscreensaver
        // then takes it as someone at the keyboard and asks for the password.
        if (m_xscreensaver == XCB_WINDOW_NONE || !askIsXScreenSaver(c, m_xscreensaver).wait().exists())
            m_xscreensaver = findXScreenSaver(c, m_root);
        if (m_xscreensaver != XCB_WINDOW_NONE && !xscreensaverLocked(c, m_root))
            sendClientMessage(c, m_xscreensaver, 0, m_xscreensaver, x11Atom(c, X11Atom::ScreenSaver),
                {x11Atom(c, X11Atom::Deactivate)});
        xcb_flush(c);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_window_t m_xscreensaver = XCB_WINDOW_NONE; // found at an earlier heartbeat
};

class X11KeepAwake final : public DisplayKeepAwake {
public:
    explicit X11KeepAwake(xcb_connection_t* c);
    ~X11KeepAwake() override;
    bool desktopInhibited() const override { return m_bus.inhibited(); }

private:
    // Twice a second: below any timeout a desktop lets one set.
    static constexpr int kIdleResetMs = 500;
    xcb_connection_t* m_connection;
    bool m_suspended = false;
    X11SaverState m_state;
    QTimer m_heartbeat; // tells screen savers that watch input for themselves of activity
    QTimer m_idleReset; // keeps the server's idle counter near zero
    SaverInhibit m_bus;
};

// An X server that is XWayland: it has the extension of that name, or, with
// an older one, the session says it is a Wayland one.
bool throughXWayland(xcb_connection_t* c)
{
    static constexpr char kName[] = "XWAYLAND";
    xcb_generic_error_t* error = nullptr;
    const auto reply
        = x11Reply(xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kName - 1, kName), &error), &error);
    return (reply && reply->present) || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Through XWayland the server's screen saver and idle counter are its own:
// the compositor's idle time (sway's swayidle, weston's idle-time) goes on
// counting. Only the desktop's screen-saver service, where there is one
// (GNOME, KDE), holds it off from here; without it the operator is told
// once how to run natively.
void warnIfNothingHoldsTheCompositor(xcb_connection_t* c, bool serviceAccepted)
{
    if (serviceAccepted || x11Connection() != c || !throughXWayland(c))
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

// Whether the server has MIT-SCREEN-SAVER 1.1, whose suspension this needs.
bool canSuspendScreenSaver(xcb_connection_t* c)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return false;
    xcb_generic_error_t* error = nullptr;
    const auto version
        = x11Reply(xcb_screensaver_query_version_reply(c, xcb_screensaver_query_version(c, 1, 1), &error), &error);
    return version
        && (version->server_major_version > 1
            || (version->server_major_version == 1 && version->server_minor_version >= 1));
}

X11KeepAwake::X11KeepAwake(xcb_connection_t* c)
    : m_connection(c)
    , m_state(c)
    , m_bus([c](bool accepted) { warnIfNothingHoldsTheCompositor(c, accepted); })
{
    // Suspension, not new settings: nothing server-wide to restore, and
    // the server lifts it when this client goes, however it ends. Where
    // the server has DPMS, that waits too.
    if (canSuspendScreenSaver(c)) {
        xcb_screensaver_suspend(c, 1);
        m_suspended = true;
    } else {
        qCDebug(lcDesktop) << "X screen-saver suspension skipped: the server has no MIT-SCREEN-SAVER 1.1";
    }
    xcb_flush(c);

    m_heartbeat.setInterval(kHeartbeatMs);
    QObject::connect(&m_heartbeat, &QTimer::timeout, [state = &m_state] { state->heartbeat(); });
    m_heartbeat.start();
    m_idleReset.setInterval(kIdleResetMs);
    QObject::connect(&m_idleReset, &QTimer::timeout, [state = &m_state] { state->resetIdleTime(); });
    m_idleReset.start();
    m_state.heartbeat();
}

X11KeepAwake::~X11KeepAwake()
{
    // The connection may already be gone when the application is.
    if (m_suspended && x11Connection() == m_connection) {
        xcb_screensaver_suspend(m_connection, 0);
        xcb_flush(m_connection);
    }
}

} // namespace

std::unique_ptr<DisplayKeepAwake> createX11KeepAwake()
{
    xcb_connection_t* c = x11Connection();
    if (!c)
        return nullptr;
    x11InternAtoms(c);
    return std::make_unique<X11KeepAwake>(c);
}

void x11KeepOffTaskbar(QWidget* window)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !window)
        return;
    // The toolkit merges its own states into what the unmapped window
    // already carries, so these survive showing it.
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t states[] = {x11Atom(c, X11Atom::NetWmStateSkipTaskbar), x11Atom(c, X11Atom::NetWmStateSkipPager)};
    xcb_change_property(
        c, XCB_PROP_MODE_APPEND, id, x11Atom(c, X11Atom::NetWmState), XCB_ATOM_ATOM, 32, std::size(states), states);
    xcb_flush(c);
}

namespace {

// The player window on an X server: keeps the focus (and with it, under
// window managers that lower unfocused full-screen windows, the front)
// and tells other copies of the program which screen it plays on.
class X11PlayerDesktop final : public PlayerDesktop, private QAbstractNativeEventFilter {
public:
    X11PlayerDesktop(QWidget* window, xcb_connection_t* c)
        : m_window(window)
        , m_connection(c)
        , m_root(x11Root(c))
        , m_netActiveWindow(x11Atom(c, X11Atom::NetActiveWindow))
        , m_claims(QString::fromLocal8Bit(x11DisplayName()))
    {
        // Root property changes tell of the active window, and windows that
        // close there of a focus that may have gone nowhere; added to what
        // the toolkit selects there.
        if (const auto attributes = windowAttributes(c, m_root)) {
            const uint32_t mask
                = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
        }
        connect(&m_claims, &ScreenClaims::changed, this, &PlayerDesktop::otherCopiesChanged);
        xcb_flush(c);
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
        if (const std::optional<WindowClass> ours = windowClass(m_connection, ourWindow()))
            m_ourClass = ours->name;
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
        const auto coverId = static_cast<xcb_window_t>(cover->winId());
        const QRect actual = rootArea(m_connection, m_root, coverId);
        const QString rect = QStringLiteral("%1x%2+%3+%4");
        const auto text = [&rect](const QRect& r) { return rect.arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()); };
        switch (watch.placement.liesAt(actual, stackedAbove(coverId, ourWindow()))) {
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
                        if (m_lastForeign != XCB_WINDOW_NONE && !isViewable(m_connection, m_lastForeign)) {
                            m_lastForeign = XCB_WINDOW_NONE;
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
        m_lastForeign = holder.who == ActiveWindow::Foreign ? static_cast<xcb_window_t>(holder.window)
                                                            : xcb_window_t{XCB_WINDOW_NONE};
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
        // No time stamp: one of the change that called for it is older
        // than the other window's own last use, and KWin turns such a
        // request down.
        sendClientMessage(m_connection, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, ourWindow(), m_netActiveWindow,
            {kFromPager, XCB_CURRENT_TIME});
        xcb_flush(m_connection);
    }

    // Who has the focus, and for the log a name for it: "nobody", or the
    // window's WM_CLASS class.
    FocusHolder focusHolder(QString& name) const
    {
        name = QStringLiteral("nobody");
        const std::vector<uint32_t> named
            = x11ReadProperty(m_connection, m_root, m_netActiveWindow, XCB_ATOM_WINDOW, 1).words();
        const xcb_window_t active = named.size() == 1 ? named.front() : xcb_window_t{XCB_WINDOW_NONE};
        FocusHolder holder;
        holder.window = active;
        // A window that is gone, or not on the screen (minimised, on
        // another workspace), has no focus to keep: it was left behind.
        if (active == XCB_WINDOW_NONE || !isViewable(m_connection, active))
            return holder;
        if (isOurs(active)) {
            holder.who = ActiveWindow::Ours;
            name = QStringLiteral("this program");
            return holder;
        }
        const WindowClass hint = windowClass(m_connection, active).value_or(WindowClass{});
        const QString instanceName = QString::fromLocal8Bit(hint.instance);
        const QString className = QString::fromLocal8Bit(hint.name);
        name = className.isEmpty() ? QStringLiteral("a window without a class") : className;
        if (!m_ourClass.isEmpty() && m_ourClass == className.toLocal8Bit()) {
            holder.who = ActiveWindow::SameProgram;
            return holder;
        }
        holder.who = ActiveWindow::Foreign;
        holder.desktopPrompt = isDesktopPrompt(instanceName, className);
        holder.overVideoScreen
            = rootArea(m_connection, m_root, active).intersects(rootArea(m_connection, m_root, ourWindow()));
        return holder;
    }

    // The child of the root that holds window: its window manager's frame,
    // or the window itself.
    xcb_window_t topLevelOf(xcb_window_t window) const
    {
        for (;;) {
            const std::optional<WindowTree> tree = windowTree(m_connection, window);
            if (!tree)
                return XCB_WINDOW_NONE;
            if (tree->parent == XCB_WINDOW_NONE || tree->parent == m_root)
                return window;
            window = tree->parent;
        }
    }

    // Whether window lies in front of other, as the server stacks them.
    bool stackedAbove(xcb_window_t window, xcb_window_t other) const
    {
        const xcb_window_t mine = topLevelOf(window);
        const xcb_window_t theirs = topLevelOf(other);
        if (mine == XCB_WINDOW_NONE || theirs == XCB_WINDOW_NONE)
            return false;
        const std::optional<WindowTree> tree = windowTree(m_connection, m_root);
        if (!tree)
            return false;
        // Bottom first.
        const auto place = [&tree](xcb_window_t w) {
            const auto found = std::find(tree->children.begin(), tree->children.end(), w);
            return found == tree->children.end() ? -1 : static_cast<int>(found - tree->children.begin());
        };
        return place(mine) > place(theirs);
    }

    static bool isOurs(xcb_window_t window)
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
            [window](const QWidget* w) { return static_cast<xcb_window_t>(w->internalWinId()) == window; });
    }

    // Made through this process's own connection: the toolkit's helper
    // windows (its OpenGL set-up makes and drops a few, never shown).
    bool madeHere(xcb_window_t window) const
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        return setup && (window & ~setup->resource_id_mask) == setup->resource_id_base;
    }

    xcb_window_t ourWindow() const { return static_cast<xcb_window_t>(m_window->winId()); }

    // _NET_ACTIVE_WINDOW's source: a pager's request, not an application's.
    static constexpr uint32_t kFromPager = 2;

    QWidget* m_window;
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_netActiveWindow;
    bool m_shown = false;
    QByteArray m_ourClass; // WM_CLASS class of our windows: every copy has it
    ScreenClaims m_claims;
    FocusReclaim m_reclaim;
    QElapsedTimer m_clock;
    QTimer m_again; // until an unanswered request is made again, or the tries are back
    xcb_window_t m_lastForeign = XCB_WINDOW_NONE; // another program's window that had the focus when last looked at
    std::map<QWidget*, CoverWatch> m_coverWatches; // by cover, while it lives
    bool m_gaveWay = false; // and said so
    GnomeShellFront m_gnome;
};

} // namespace

std::unique_ptr<PlayerDesktop> createX11PlayerDesktop(QWidget* window)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !window)
        return nullptr;
    x11InternAtoms(c);
    return std::make_unique<X11PlayerDesktop>(window, c);
}
