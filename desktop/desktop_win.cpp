// Windows realisation of the desktop controls.

#include "desktop.h"

#include <QWidget>

#include <windows.h>

namespace {

class WindowsKeepAwake final : public DisplayKeepAwake {
public:
    WindowsKeepAwake()
        : m_previous(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED))
    {
    }
    ~WindowsKeepAwake() override { SetThreadExecutionState(ES_CONTINUOUS); }
    bool desktopInhibited() const override { return m_previous != 0; }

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
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
}

QCursor invisibleCursor()
{
    return QCursor(Qt::BlankCursor);
}

std::unique_ptr<PlayerDesktop> createPlayerDesktop(QWidget*)
{
    // The window's stays-on-top flag is all Windows needs.
    return nullptr;
}
