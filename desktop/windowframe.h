#pragma once
// The desktop's own answer to how large a frame it draws around a window.
//
// Error contract: never throws. With no window manager the frame is empty;
// a window manager that does not answer in time, or a desktop this cannot
// ask, gives nullopt.

#include "windowservices.h"

class DesktopWindowFrame final : public WindowFrame {
public:
    // On X11 the EWMH window manager is asked (_NET_REQUEST_FRAME_EXTENTS)
    // and its answer (_NET_FRAME_EXTENTS) looked for; every answer, the X
    // server's too, is taken from the event loop (the call never waits and
    // the answer always comes later), for at most `timeoutMs` in all; the
    // native window is created only for a window manager that answers such
    // a question. On Windows the native window is created and the
    // system computes its frame.
    explicit DesktopWindowFrame(int timeoutMs = 1000)
        : m_timeoutMs(timeoutMs)
    {
    }
    void askExtentsBeforeShow(QWidget* window, std::function<void(std::optional<QMargins> frame)> answer) override;

private:
    int m_timeoutMs;
};
