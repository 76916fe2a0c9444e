// Windows realisation of the desktop controls.

#include "desktop.h"

#include <QWidget>

#include <windows.h>

struct DisplayKeepAwake::State {
    EXECUTION_STATE previous = 0;
};

DisplayKeepAwake::DisplayKeepAwake()
    : m_state(std::make_unique<State>())
{
    m_state->previous = SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
}

DisplayKeepAwake::~DisplayKeepAwake()
{
    SetThreadExecutionState(ES_CONTINUOUS);
}

bool DisplayKeepAwake::desktopInhibited() const
{
    return m_state->previous != 0;
}

void keepOffTaskbar(QWidget* window)
{
    if (!window)
        return;
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
}

std::unique_ptr<PlayerDesktop> createPlayerDesktop(QWidget*)
{
    // The window's stays-on-top flag is all Windows needs.
    return nullptr;
}
