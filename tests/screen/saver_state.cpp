// Prints the X server's own screen-saver state as the MIT-SCREEN-SAVER
// extension reports it: "on", "off" or "disabled" (no timeout, or held
// off by a client), then the milliseconds till it starts (off) or since
// it started (on), then the milliseconds since the last input (the idle
// time that KIdleTime and the desktops' power managers go by). Exits 1
// without a display or the extension.

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return 1;
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; screen > 0 && roots.rem > 1; --screen)
        xcb_screen_next(&roots);
    xcb_screensaver_query_info_reply_t* info
        = xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, roots.data->root), nullptr);
    if (!info)
        return 1;
    const char* state = info->state == XCB_SCREENSAVER_STATE_ON ? "on"
        : info->state == XCB_SCREENSAVER_STATE_OFF              ? "off"
                                                                : "disabled";
    std::printf("%s %lu %lu\n", state, static_cast<unsigned long>(info->ms_until_server),
        static_cast<unsigned long>(info->ms_since_user_input));
    std::free(info);
    xcb_disconnect(c);
    return 0;
}
