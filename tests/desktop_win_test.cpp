// The Windows desktop controls on the system's own calls: the execution
// state held for the display and the system while the keep-awake lives and
// let go after it, and the screen saver's and the monitor's power-off
// commands refused meanwhile.

#include "desktop.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

constexpr EXECUTION_STATE kHeld = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;

// The thread's execution state now: setting it returns the one before, so
// it is set to itself.
EXECUTION_STATE heldNow()
{
    const EXECUTION_STATE now = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(now);
    return now & kHeld;
}

// Whether a system command reaching a window of this program is refused.
bool refused(WPARAM command)
{
    MSG msg{};
    msg.message = WM_SYSCOMMAND;
    msg.wParam = command;
    qintptr result = 1;
    return QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("windows_generic_MSG"), &msg,
               &result)
        && result == 0;
}

TEST(WindowsKeepAwake, HoldsTheDisplayAndTheSystemWhileItLivesAndLetsGoAfter)
{
    SetThreadExecutionState(ES_CONTINUOUS);
    {
        const auto awake = createDisplayKeepAwake();
        EXPECT_EQ(heldNow(), kHeld);
        EXPECT_TRUE(awake->desktopInhibited());
        EXPECT_TRUE(refused(SC_SCREENSAVE));
        EXPECT_TRUE(refused(SC_MONITORPOWER));
        EXPECT_TRUE(refused(SC_SCREENSAVE | 3)); // the low bits are the system's own
        EXPECT_FALSE(refused(SC_CLOSE));
        EXPECT_FALSE(refused(SC_KEYMENU));
    }
    EXPECT_EQ(heldNow(), static_cast<EXECUTION_STATE>(ES_CONTINUOUS));
    EXPECT_FALSE(refused(SC_SCREENSAVE));
}

} // namespace
