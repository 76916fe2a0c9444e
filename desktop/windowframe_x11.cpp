// X11 realisation: the EWMH window manager is asked for the frame it will
// draw around the still unmapped window (_NET_REQUEST_FRAME_EXTENTS) and
// answers in the window's _NET_FRAME_EXTENTS property. Every answer, the
// server's and the window manager's, is looked for from the event loop:
// the window manager answers in its own time, and another client may hold
// the server.

#include "windowframe.h"

#include "x11server.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// One question about one window, from the check for a window manager to
// its answer; goes with the window.
class FrameQuestion final : public QObject {
public:
    using Answer = std::function<void(std::optional<QMargins> frame)>;

    FrameQuestion(xcb_connection_t* c, QWidget* window, int timeoutMs, Answer answer)
        : QObject(window)
        , m_connection(c)
        , m_root(x11Root(c))
        , m_window(window)
        , m_deadline(timeoutMs)
        , m_answer(std::move(answer))
    {
        x11InternAtoms(c);
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, &FrameQuestion::look);
        m_poll.start();
    }

private:
    enum class Phase {
        Interning, // the atoms' names sent to the server
        FindingManager, // the root's _NET_SUPPORTING_WM_CHECK asked for
        CheckingManager, // the same asked of the window it names, and whether the manager supports the question
        Waiting, // the question sent, the window's _NET_FRAME_EXTENTS asked for
    };

    xcb_atom_t atom(X11Atom a) const { return x11Atom(m_connection, a); }

    void look()
    {
        switch (m_phase) {
        case Phase::Interning:
            askForManager();
            break;
        case Phase::FindingManager:
            lookForManager();
            break;
        case Phase::CheckingManager:
            checkManager();
            break;
        case Phase::Waiting:
            lookForAnswer();
            break;
        }
        if (m_poll.isActive() && m_deadline.hasExpired())
            finish(std::nullopt);
    }

    void askForManager()
    {
        if (!x11AtomsAnswered(m_connection))
            return;
        // Without an EWMH window manager nothing decorates the window. (One
        // without EWMH, rare today, is taken for none.)
        m_rootCheck.emplace(m_connection, m_root, atom(X11Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
        m_supported.emplace(m_connection, m_root, atom(X11Atom::NetSupported), XCB_ATOM_ATOM, 4096);
        xcb_flush(m_connection);
        m_phase = Phase::FindingManager;
    }

    void lookForManager()
    {
        const std::optional<X11Property> check = m_rootCheck->poll();
        if (!check)
            return;
        m_wm = check->words();
        if (m_wm.empty()) {
            finish(QMargins());
            return;
        }
        m_wmCheck.emplace(m_connection, m_wm.front(), atom(X11Atom::NetSupportingWmCheck), XCB_ATOM_WINDOW, 1);
        xcb_flush(m_connection);
        m_phase = Phase::CheckingManager;
    }

    void checkManager()
    {
        if (!m_wmSays) {
            const std::optional<X11Property> check = m_wmCheck->poll();
            if (!check)
                return;
            // A check window left behind by a window manager that is gone
            // names another, or nothing.
            if (check->words() != m_wm) {
                finish(QMargins());
                return;
            }
            m_wmSays = true;
        }
        const std::optional<X11Property> supported = m_supported->poll();
        if (!supported)
            return;
        const xcb_atom_t request = atom(X11Atom::NetRequestFrameExtents);
        const std::vector<uint32_t> names = supported->words();
        if (request == XCB_ATOM_NONE || std::find(names.begin(), names.end(), request) == names.end()) {
            finish(std::nullopt);
            return;
        }
        ask(request);
    }

    void ask(xcb_atom_t request)
    {
        // The toolkit creates the window with its hints (fixed size, which
        // buttons), from which the window manager works out its frame.
        m_id = static_cast<xcb_window_t>(m_window->winId());
        // An earlier answer must not pass for this one.
        xcb_delete_property(m_connection, m_id, atom(X11Atom::NetFrameExtents));
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_id;
        message.type = request;
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        m_phase = Phase::Waiting;
        askForExtents();
    }

    void askForExtents()
    {
        m_extents.emplace(m_connection, m_id, atom(X11Atom::NetFrameExtents), XCB_ATOM_CARDINAL, 4);
        xcb_flush(m_connection);
    }

    void lookForAnswer()
    {
        const std::optional<X11Property> extents = m_extents->poll();
        if (!extents)
            return;
        const std::vector<uint32_t> v = extents->words();
        if (v.size() != 4) {
            // Not yet: asked again at the next look.
            askForExtents();
            return;
        }
        // Left, right, top, bottom, in device pixels.
        const double ratio = m_window->devicePixelRatioF();
        const auto logical = [ratio](uint32_t px) { return static_cast<int>(std::lround(px / ratio)); };
        finish(QMargins(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3])));
    }

    void finish(std::optional<QMargins> frame)
    {
        m_poll.stop();
        deleteLater();
        // Moved out first: the answer may drop the window, and this with it.
        const Answer answer = std::move(m_answer);
        answer(frame);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QWidget* m_window; // the parent
    QDeadlineTimer m_deadline;
    Answer m_answer;
    Phase m_phase = Phase::Interning;
    std::optional<X11PropertyRequest> m_rootCheck;
    std::optional<X11PropertyRequest> m_supported;
    std::vector<uint32_t> m_wm; // the manager's check window, as the root names it
    std::optional<X11PropertyRequest> m_wmCheck;
    bool m_wmSays = false; // its check window names itself
    xcb_window_t m_id = XCB_WINDOW_NONE; // the window's native window, once made
    std::optional<X11PropertyRequest> m_extents;
    QTimer m_poll;
};

} // namespace

void DesktopWindowFrame::askExtentsBeforeShow(
    QWidget* window, std::function<void(std::optional<QMargins> frame)> answer)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !window) {
        answer(std::nullopt);
        return;
    }
    new FrameQuestion(c, window, m_timeoutMs, std::move(answer));
}
