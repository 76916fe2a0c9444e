// Prints the X server's own screen-saver state as the MIT-SCREEN-SAVER
// extension reports it: "on", "off" or "disabled" (no timeout, or held
// off by a client), then the milliseconds till it starts (off) or since
// it started (on), then the milliseconds since the last input (the idle
// time that KIdleTime and the desktops' power managers go by). Exits 1
// without a display or the extension.

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    int event = 0;
    int error = 0;
    if (!display || !XScreenSaverQueryExtension(display, &event, &error))
        return 1;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        return 1;
    const char* state = info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled";
    std::printf("%s %lu %lu\n", state, info->til_or_since, info->idle);
    XFree(info);
    XCloseDisplay(display);
    return 0;
}
