// Windows realisation: the system computes the frame from the window's
// styles as soon as the native window exists.

#include "windowframe.h"

#include <QWidget>
#include <QWindow>

std::optional<QMargins> DesktopWindowFrame::extentsBeforeShow(QWidget* window)
{
    if (!window)
        return std::nullopt;
    window->winId();
    const QWindow* handle = window->windowHandle();
    if (!handle)
        return std::nullopt;
    return handle->frameMargins();
}
