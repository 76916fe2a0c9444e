/*
 * Shares one xcb connection, the toolkit's own, between atom lookups and property reads, splitting
 * each into sending a request and taking its reply. Atom requests go out in one batch into a
 * static table, whose count of answers is advanced both by the polling path and by the waiting
 * one, so either can carry on where the other stopped. A property request owns its cookie until
 * the reply is taken or discarded, and the reply is copied into a value that outlives it. Requests
 * sit in xcb's buffer until flushed, so code that polls must flush first.
 */
#include "x11server.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <array>
#include <cstring>
#include <utility>

#include <xcb/xcbext.h> // xcb_poll_for_reply
// For DisplayString alone, a field of the toolkit's Xlib display (a macro:
// nothing of Xlib is called or linked).
#include <X11/Xlib.h>

namespace {

// The order must follow X11Atom, because x11Atom() uses the enum's value as the index:
// NetFrameExtents is 1 and finds the second name. The check below compares only the count, so two
// swapped names would still compile.
constexpr std::array kAtomNames{
    "_NET_ACTIVE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_STATE",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_SCREENSAVER_VERSION",
    "_SCREENSAVER_STATUS",
    "SCREENSAVER",
    "DEACTIVATE",
    "LOCK",
};
static_assert(kAtomNames.size() == static_cast<std::size_t>(X11Atom::Lock) + 1, "a name for every atom");

// The atoms of one connection: the toolkit's, which lives as long as the
// application (a new application gets a new table). GUI thread only.
struct AtomTable {
    xcb_connection_t* connection = nullptr;
    std::array<xcb_intern_atom_cookie_t, kAtomNames.size()> cookies{};
    std::array<xcb_atom_t, kAtomNames.size()> atoms{};
    // Entries of atoms below this index are final and their cookies are spent; a cookie's reply
    // can be taken only once.
    std::size_t answered = 0; // the first ones, in order
};

AtomTable& atomTable()
{
    static AtomTable table;
    return table;
}

// The toolkit's X11 side; null without an application or on another platform.
QNativeInterface::QX11Application* toolkitX11()
{
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

xcb_connection_t* x11Connection()
{
    QNativeInterface::QX11Application* x11 = toolkitX11();
    return x11 ? x11->connection() : nullptr;
}

QByteArray x11DisplayName()
{
    // The name the toolkit opened its display with (-display, else
    // $DISPLAY). Not through the toolkit's private state: a program using
    // that depends on the very Qt build it was made with, and its package
    // installs beside no other.
    QNativeInterface::QX11Application* x11 = toolkitX11();
    Display* display = x11 ? x11->display() : nullptr;
    return display ? QByteArray(DisplayString(display)) : qgetenv("DISPLAY");
}

xcb_window_t x11Root(xcb_connection_t* c)
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A name such as ":0.1" gives screen 1. If the name cannot be parsed, there is no host to
    // free.
    if (xcb_parse_display(x11DisplayName().constData(), &host, &display, &screen))
        std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops at the last root, so a screen number beyond the server's list gives the last screen
    // instead of running off the end.
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

void x11InternAtoms(xcb_connection_t* c)
{
    AtomTable& table = atomTable();
    if (table.connection == c)
        return;
    // Another connection makes the old atoms and cookies meaningless, so the count of answers
    // starts at 0 again too.
    table = AtomTable{};
    table.connection = c;
    for (std::size_t i = 0; i < kAtomNames.size(); ++i)
        table.cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    // Polling sends nothing by itself: without this, x11AtomsAnswered() could stay false for good.
    xcb_flush(c);
}

bool x11AtomsAnswered(xcb_connection_t* c)
{
    x11InternAtoms(c);
    AtomTable& table = atomTable();
    for (; table.answered < kAtomNames.size(); ++table.answered) {
        void* answer = nullptr;
        xcb_generic_error_t* error = nullptr;
        // False means still outstanding. The count stays put, so the next call resumes at this
        // same cookie.
        if (!xcb_poll_for_reply(c, table.cookies[table.answered].sequence, &answer, &error))
            return false;
        std::free(error);
        const X11Reply<xcb_intern_atom_reply_t> reply(static_cast<xcb_intern_atom_reply_t*>(answer));
        // A refused atom is stored as none and counts as answered, so it is not waited for again.
        table.atoms[table.answered] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return true;
}

xcb_atom_t x11Atom(xcb_connection_t* c, X11Atom atom)
{
    x11InternAtoms(c);
    AtomTable& table = atomTable();
    // Takes only the replies that polling has not taken yet; once all are in, this is a plain
    // table lookup.
    for (; table.answered < kAtomNames.size(); ++table.answered) {
        xcb_generic_error_t* error = nullptr;
        const auto reply = x11Reply(xcb_intern_atom_reply(c, table.cookies[table.answered], &error), &error);
        table.atoms[table.answered] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return table.atoms[static_cast<std::size_t>(atom)];
}

X11Property::X11Property(const xcb_get_property_reply_t* reply, xcb_atom_t askedType)
    : m_askedType(askedType)
{
    // No reply (an error or a broken connection) leaves the type at none, so exists() is false and
    // both readers return empty.
    if (!reply)
        return;
    m_type = reply->type;
    m_format = reply->format;
    const int length = xcb_get_property_value_length(reply);
    if (length > 0)
        m_value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
}

std::vector<uint32_t> X11Property::words() const
{
    if (!typeAsAsked() || m_format != 32)
        return {};
    // The length is in bytes: 16 bytes make 4 items. Copied rather than cast, as the byte array
    // promises no alignment for 32-bit reads.
    std::vector<uint32_t> items(static_cast<std::size_t>(m_value.size()) / sizeof(uint32_t));
    std::memcpy(items.data(), m_value.constData(), items.size() * sizeof(uint32_t));
    return items;
}

QByteArray X11Property::bytes() const
{
    return typeAsAsked() && m_format == 8 ? m_value : QByteArray();
}

X11PropertyRequest::X11PropertyRequest(
    xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t maxWords)
    : m_connection(c)
    , m_cookie(xcb_get_property(c, 0, window, name, type, 0, maxWords))
    , m_type(type)
{
}

X11PropertyRequest::X11PropertyRequest(X11PropertyRequest&& other) noexcept
    : m_connection(other.m_connection)
    , m_cookie(other.m_cookie)
    , m_type(other.m_type)
    , m_pending(std::exchange(other.m_pending, false))
{
}

X11PropertyRequest::~X11PropertyRequest()
{
    // Otherwise xcb would keep the unread reply queued for as long as the connection lives.
    if (m_pending)
        xcb_discard_reply(m_connection, m_cookie.sequence);
}

X11Property X11PropertyRequest::wait()
{
    if (!m_pending)
        return {};
    m_pending = false;
    xcb_generic_error_t* error = nullptr;
    const auto reply = x11Reply(xcb_get_property_reply(m_connection, m_cookie, &error), &error);
    return X11Property(reply.get(), m_type);
}

std::optional<X11Property> X11PropertyRequest::poll()
{
    // An answer already taken reads as an empty property, not nullopt, which would tell the caller
    // to keep polling.
    if (!m_pending)
        return X11Property();
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(m_connection, m_cookie.sequence, &answer, &error))
        return std::nullopt;
    m_pending = false;
    std::free(error);
    const X11Reply<xcb_get_property_reply_t> reply(static_cast<xcb_get_property_reply_t*>(answer));
    return X11Property(reply.get(), m_type);
}
