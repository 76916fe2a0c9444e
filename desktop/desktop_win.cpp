// Windows realisation of the desktop controls.

#include "desktop.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

namespace {

// The display and the system stay on for the thread that asked, the GUI
// thread, until it lets go. The screen saver does not go by that: the
// system starts it by sending its command to the window in front, which
// refuses it here, as it refuses turning the monitor off.
class WindowsKeepAwake final : public DisplayKeepAwake, public QAbstractNativeEventFilter {
public:
    WindowsKeepAwake()
        : m_previous(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED))
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~WindowsKeepAwake() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
        SetThreadExecutionState(ES_CONTINUOUS);
    }
    bool desktopInhibited() const override { return m_previous != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_SYSCOMMAND)
            return false;
        const WPARAM command = msg->wParam & 0xFFF0;
        if (command != SC_SCREENSAVE && command != SC_MONITORPOWER)
            return false;
        if (result)
            *result = 0;
        return true;
    }

private:
    EXECUTION_STATE m_previous;
};

} // namespace

QByteArray platformFallback()
{
    return {};
}

std::unique_ptr<DisplayKeepAwake> createDisplayKeepAwake()
{
    return std::make_unique<WindowsKeepAwake>();
}

void keepOffTaskbar(QWidget* window)
{
    if (!window)
        return;
    // A tool window has no taskbar button; Qt keeps the extended style it
    // finds when it changes the window's state.
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
}

QCursor invisibleCursor()
{
    return QCursor(Qt::BlankCursor);
}

std::unique_ptr<PlayerDesktop> createPlayerDesktop(QWidget*)
{
    // A window that stays on top is in front of everything, the taskbar
    // included, and Windows itself keeps other programs from taking the
    // focus from the window in front.
    return nullptr;
}
