// The window-frame question on a real X server (run by
// screen/windowframe_x11_screen_test.sh, with and without a window
// manager): while another client holds the server, the question neither
// waits in the call nor stops the event loop, and once the server is let
// go the answer is the frame the window manager set, or none without one.

#include "windowframe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Another client that grabs the server until told to let go, or at the
// latest after a few seconds, so that a question that waits in the call
// fails the test rather than hanging it.
class ServerHolder {
public:
    ServerHolder()
        : m_thread([this] { hold(); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held || m_failed; });
    }
    ~ServerHolder()
    {
        letGo();
        m_thread.join();
    }
    bool held() const { return m_held && !m_released; }
    bool failed() const { return m_failed; }
    void letGo()
    {
        const std::lock_guard lock(m_mutex);
        m_letGo = true;
        m_changed.notify_all();
    }

private:
    void hold()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            const std::lock_guard lock(m_mutex);
            m_failed = true;
            m_changed.notify_all();
            return;
        }
        xcb_grab_server(c);
        // Held once the server has answered a request after the grab.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(4), [this] { return m_letGo; });
        xcb_ungrab_server(c);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        m_released = true;
        xcb_disconnect(c);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_letGo = false;
    std::atomic<bool> m_held = false;
    std::atomic<bool> m_released = false;
    std::atomic<bool> m_failed = false;
    std::thread m_thread;
};

// The 32-bit items of a property, read on a connection of its own (of the
// root when window is none); empty when it is absent.
std::vector<uint32_t> words(xcb_window_t window, const char* name, xcb_atom_t type)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (window == XCB_WINDOW_NONE)
        window = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    std::vector<uint32_t> items;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, type, 0, 16), nullptr);
        if (reply && reply->format == 32) {
            items.resize(static_cast<std::size_t>(xcb_get_property_value_length(reply)) / sizeof(uint32_t));
            std::memcpy(items.data(), xcb_get_property_value(reply), items.size() * sizeof(uint32_t));
        }
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return items;
}

TEST(X11WindowFrame, NeitherTheCallNorTheEventLoopWaitsForAServerAnotherClientHolds)
{
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    const bool managed = !words(XCB_WINDOW_NONE, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
    QWidget window;
    window.setFixedSize(300, 200);
    window.winId();
    DesktopWindowFrame frame(10000);

    ServerHolder holder;
    ASSERT_FALSE(holder.failed()) << "no connection to the X server";
    bool answered = false;
    std::optional<QMargins> answer;
    frame.askExtentsBeforeShow(&window, [&](std::optional<QMargins> f) {
        answered = true;
        answer = f;
    });
    EXPECT_TRUE(holder.held()) << "the question waited in the call until the server was let go";

    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    tick.start(10);
    const QDeadlineTimer turning(3000);
    while (turns < 5 && !turning.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(holder.held()) << "the event loop stopped while the server was held";
    EXPECT_FALSE(answered) << "answered while the server was held";
    holder.letGo();

    const QDeadlineTimer waiting(8000);
    while (!answered && !waiting.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(answered);
    if (managed) {
        // Left, right, top, bottom.
        const std::vector<uint32_t> set
            = words(static_cast<xcb_window_t>(window.winId()), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        ASSERT_EQ(set.size(), 4U) << "the window manager set no frame extents";
        const auto at = [&set](std::size_t i) { return static_cast<int>(set[i]); };
        EXPECT_EQ(answer, QMargins(at(0), at(2), at(1), at(3)));
        EXPECT_GT(answer->top(), 0) << "no title bar in the answer";
    } else {
        EXPECT_EQ(answer, QMargins());
    }
}

} // namespace
