// X11 and freedesktop D-Bus realisation of the desktop controls.

#include "desktop.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace {

// Null without a QGuiApplication or when Qt runs on another platform than X11; callers test for
// that and then leave X alone.
Display* x11Display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";

} // namespace

// What the constructor found and changed, kept so that the destructor undoes just that. A null
// display means no X setting was touched.
struct DisplayKeepAwake::State {
    Display* display = nullptr;
    int timeout = 0;
    int interval = 0;
    int preferBlanking = 0;
    int allowExposures = 0;
    bool dpms = false;
    BOOL dpmsWasOn = False;
    bool inhibited = false;
    uint cookie = 0;
};

DisplayKeepAwake::DisplayKeepAwake()
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.display = x11Display();
    if (s.display) {
        // Read before the next call overwrites it. A timeout of 0 turns the saver off; the other
        // three values go back in as they were. With 600 found, the server runs at 0 until the
        // destructor sets 600 again.
        XGetScreenSaver(s.display, &s.timeout, &s.interval, &s.preferBlanking, &s.allowExposures);
        XSetScreenSaver(s.display, 0, s.interval, s.preferBlanking, s.allowExposures);
        int event = 0;
        int error = 0;
        if (DPMSQueryExtension(s.display, &event, &error) && DPMSCapable(s.display)) {
            CARD16 level = 0;
            // Both flags must hold before DPMS is switched off, and again before it is switched
            // on, so a user who had it off keeps it off.
            s.dpms = DPMSInfo(s.display, &level, &s.dpmsWasOn);
            if (s.dpms && s.dpmsWasOn)
                DPMSDisable(s.display);
        }
        XFlush(s.display);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusInterface saver{QLatin1String(kService), QLatin1String(kPath), QLatin1String(kService), bus};
        // The call blocks, so a service that does not answer holds the constructor up for two
        // seconds at most.
        saver.setTimeout(2000);
        const QDBusReply<uint> reply = saver.call(QStringLiteral("Inhibit"), QStringLiteral("loopplayer"),
                                                  QStringLiteral("Unattended video playback"));
        if (reply.isValid()) {
            s.inhibited = true;
            // The service's handle for this one inhibition; UnInhibit must give the same number
            // back.
            s.cookie = reply.value();
        }
    }

    m_heartbeat.setInterval(30000);
    // Every 30 s the X idle count returns to zero, so a limit of 60 s is not reached while the
    // event loop runs.
    QObject::connect(&m_heartbeat, &QTimer::timeout, [display = s.display] {
        if (display) {
            XResetScreenSaver(display);
            XFlush(display);
        }
    });
    m_heartbeat.start();
}

DisplayKeepAwake::~DisplayKeepAwake()
{
    State& s = *m_state;
    if (s.inhibited) {
        QDBusInterface saver{QLatin1String(kService), QLatin1String(kPath), QLatin1String(kService),
                             QDBusConnection::sessionBus()};
        saver.setTimeout(2000);
        saver.call(QStringLiteral("UnInhibit"), s.cookie);
    }
    // The display may already be gone when the application is.
    if (s.display && x11Display() == s.display) {
        XSetScreenSaver(s.display, s.timeout, s.interval, s.preferBlanking, s.allowExposures);
        if (s.dpms && s.dpmsWasOn)
            DPMSEnable(s.display);
        XFlush(s.display);
    }
}

bool DisplayKeepAwake::desktopInhibited() const
{
    return m_state->inhibited;
}

void keepOffTaskbar(QWidget* window)
{
    // Checked ahead of winId(), which creates the native window if there is none yet.
    Display* display = x11Display();
    if (!display || !window)
        return;
    // The toolkit merges its own states into what the unmapped window
    // already carries, so these survive showing it.
    const Window id = static_cast<Window>(window->winId());
    Atom states[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                     XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    // Format 32 means an array of C longs, which Atom matches even where long has 64 bits. The 2
    // counts atoms, not bytes; appending keeps states already set.
    XChangeProperty(display, id, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<unsigned char*>(states), 2);
    XFlush(display);
}
