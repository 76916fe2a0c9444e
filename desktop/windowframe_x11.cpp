// X11 realisation: the EWMH window manager is asked for the frame it will
// draw around the still unmapped window (_NET_REQUEST_FRAME_EXTENTS) and
// answers in the window's _NET_FRAME_EXTENTS property.

#include "windowframe.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

// Errors come back here rather than as events, where the toolkit would
// log them: a window manager's check window may be gone.
template <class T> Reply<T> checked(T* reply, xcb_generic_error_t* error)
{
    std::free(error);
    return Reply<T>(reply);
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_generic_error_t* error = nullptr;
    const auto reply = checked(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), &error), error);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The items of a 32-bit property; empty when it is absent or of another type.
std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_generic_error_t* error = nullptr;
    const auto reply
        = checked(xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), &error), error);
    if (!reply || reply->format != 32 || reply->type != type)
        return {};
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(items, items + reply->value_len);
}

} // namespace

void DesktopWindowFrame::askExtentsBeforeShow(
    QWidget* window, std::function<void(std::optional<QMargins> frame)> answer)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !x11->display() || !window) {
        answer(std::nullopt);
        return;
    }
    const auto root = static_cast<xcb_window_t>(DefaultRootWindow(x11->display()));

    // Without an EWMH window manager nothing decorates the window. (One
    // without EWMH, rare today, is taken for none.)
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<uint32_t> wm = property32(c, root, check, XCB_ATOM_WINDOW);
    if (wm.empty() || property32(c, wm.front(), check, XCB_ATOM_WINDOW) != wm) {
        answer(QMargins());
        return;
    }
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const std::vector<uint32_t> supported = property32(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (request == XCB_ATOM_NONE || std::find(supported.begin(), supported.end(), request) == supported.end()) {
        answer(std::nullopt);
        return;
    }

    // The toolkit creates the window with its hints (fixed size, which
    // buttons), from which the window manager works out its frame.
    const auto id = static_cast<xcb_window_t>(window->winId());
    // An earlier answer must not pass for this one.
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    xcb_delete_property(c, id, extents);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    // The window manager answers in its own time: its answer is looked for
    // from the event loop, by a timer that goes with the window.
    const QDeadlineTimer deadline(m_timeoutMs);
    auto* poll = new QTimer(window);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [c, id, extents, deadline, window, poll, answer] {
        const std::vector<uint32_t> v = property32(c, id, extents, XCB_ATOM_CARDINAL);
        std::optional<QMargins> frame;
        if (v.size() == 4) {
            // Left, right, top, bottom, in device pixels.
            const double ratio = window->devicePixelRatioF();
            const auto logical = [ratio](uint32_t px) { return static_cast<int>(std::lround(px / ratio)); };
            frame = QMargins(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3]));
        } else if (!deadline.hasExpired()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        answer(frame);
    });
    poll->start();
}
