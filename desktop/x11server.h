#pragma once
// The X server as this program talks to it: through the toolkit's own xcb
// connection, with the atoms it uses interned once, in one batch, and one
// way to ask for a window's property and read the answer, at once or later
// from the event loop.
//
// Error contract: never throws. Without an X display (another platform)
// x11Connection() is nullptr. A request about a window that went away
// reads as empty: its error comes back with the reply, never to the
// toolkit's error handler. A connection the server broke answers every
// request at once, empty.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

// The toolkit's connection; nullptr where it does not run on X11.
xcb_connection_t* x11Connection();
// The name of the display the toolkit opened (e.g. ":0"), as it was given.
QByteArray x11DisplayName();
// The root window of the display's default screen.
xcb_window_t x11Root(xcb_connection_t* c);

struct X11Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using X11Reply = std::unique_ptr<T, X11Free>;

// The reply to a request, its error (if any) dropped: call as
// x11Reply(xcb_..._reply(c, cookie, &error), &error).
template <class T> X11Reply<T> x11Reply(T* reply, xcb_generic_error_t** error)
{
    std::free(*error);
    *error = nullptr;
    return X11Reply<T>(reply);
}

enum class X11Atom {
    NetActiveWindow,
    NetFrameExtents,
    NetRequestFrameExtents,
    NetSupported,
    NetSupportingWmCheck,
    NetWmState,
    NetWmStateSkipPager,
    NetWmStateSkipTaskbar,
    // xscreensaver's own: its window, its state, its commands.
    ScreenSaverVersion,
    ScreenSaverStatus,
    ScreenSaver,
    Deactivate,
    Lock,
};

// Starts interning every atom above on c, without waiting; the first
// x11Atom() takes the answers. Again on the same connection, nothing.
void x11InternAtoms(xcb_connection_t* c);
// Whether x11Atom() answers without waiting: the server has answered
// x11InternAtoms() (started here if it was not). Never waits.
bool x11AtomsAnswered(xcb_connection_t* c);
// The atom on c's server (XCB_ATOM_NONE if the server refused it); waits
// for the answers to x11InternAtoms() the first time. The atoms are
// created where missing: xscreensaver's exist once one has run, and one
// may start after this program does.
xcb_atom_t x11Atom(xcb_connection_t* c, X11Atom atom);

// What a window held under a property's name.
class X11Property {
public:
    X11Property() = default;
    X11Property(const xcb_get_property_reply_t* reply, xcb_atom_t askedType);

    // Whether the window has it, of any type.
    bool exists() const { return m_type != XCB_ATOM_NONE; }
    // Its 32-bit items; empty when absent, of another type than asked or
    // another format.
    std::vector<uint32_t> words() const;
    // Its 8-bit items; empty likewise.
    QByteArray bytes() const;

private:
    bool typeAsAsked() const { return m_askedType == XCB_GET_PROPERTY_TYPE_ANY || m_type == m_askedType; }

    xcb_atom_t m_type = XCB_ATOM_NONE;
    xcb_atom_t m_askedType = XCB_GET_PROPERTY_TYPE_ANY;
    uint8_t m_format = 0;
    QByteArray m_value;
};

// A property asked for at once (of type, XCB_GET_PROPERTY_TYPE_ANY for any,
// at most maxWords 32-bit words of it); the answer is read when wanted. One
// dropped unread lets go of its answer.
class X11PropertyRequest {
public:
    X11PropertyRequest(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t maxWords);
    ~X11PropertyRequest();
    X11PropertyRequest(const X11PropertyRequest&) = delete;
    X11PropertyRequest& operator=(const X11PropertyRequest&) = delete;
    X11PropertyRequest(X11PropertyRequest&& other) noexcept;
    X11PropertyRequest& operator=(X11PropertyRequest&&) = delete;

    // Waits for the answer: a round trip to the server.
    X11Property wait();
    // The answer if it has come, without waiting; nullopt until then.
    // Needs the request sent (xcb_flush) to come at all.
    std::optional<X11Property> poll();

private:
    xcb_connection_t* m_connection;
    xcb_get_property_cookie_t m_cookie;
    xcb_atom_t m_type;
    bool m_pending = true;
};

// A window's property read now (a round trip to the server).
inline X11Property x11ReadProperty(
    xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t maxWords)
{
    return X11PropertyRequest(c, window, name, type, maxWords).wait();
}
