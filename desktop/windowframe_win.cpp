// Windows realisation: the system computes the frame from the window's
// styles as soon as the native window exists.

#include "windowframe.h"

#include <QWidget>
#include <QWindow>

void DesktopWindowFrame::askExtentsBeforeShow(
    QWidget* window, std::function<void(std::optional<QMargins> frame)> answer)
{
    if (!window) {
        answer(std::nullopt);
        return;
    }
    window->winId();
    const QWindow* handle = window->windowHandle();
    answer(handle ? std::optional<QMargins>(handle->frameMargins()) : std::nullopt);
}
