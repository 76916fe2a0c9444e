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

// _NET_FRAME_EXTENTS of window as left, top, right, bottom; nullopt when
// it has none. Read on a connection of its own.
std::optional<QMargins> frameExtents(xcb_window_t window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    static constexpr char kName[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    std::optional<QMargins> extents;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            uint32_t v[4];
            std::memcpy(v, xcb_get_property_value(reply), sizeof v);
            extents = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                static_cast<int>(v[3]));
        }
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return extents;
}

bool windowManagerRuns()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    static constexpr char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr);
    bool runs = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        runs = reply && xcb_get_property_value_length(reply) == 4;
        std::free(reply);
    }
    std::free(atom);
    xcb_disconnect(c);
    return runs;
}

TEST(X11WindowFrame, NeitherTheCallNorTheEventLoopWaitsForAServerAnotherClientHolds)
{
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    const bool managed = windowManagerRuns();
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
        const std::optional<QMargins> set = frameExtents(static_cast<xcb_window_t>(window.winId()));
        ASSERT_TRUE(set.has_value()) << "the window manager set no frame extents";
        EXPECT_EQ(answer, set);
        EXPECT_GT(answer->top(), 0) << "no title bar in the answer";
    } else {
        EXPECT_EQ(answer, QMargins());
    }
}

} // namespace
