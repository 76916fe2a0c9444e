#pragma once
// The desktop's screen saver, power manager and session manager held off
// over the session bus for the object's life, on X11 and Wayland alike:
// org.freedesktop.ScreenSaver, which GNOME, KDE Plasma and Xfce serve;
// org.freedesktop.PowerManagement.Inhibit, KDE's and Xfce's power managers,
// whose idle actions include suspend; org.gnome.SessionManager with its
// idle flag, which GNOME's own idleness goes by.
//
// Error contract: nothing throws and nothing waits for the service: the
// inhibition is asked for asynchronously; without a bus or a service it is
// skipped with a debug line. The release is sent at destruction without
// waiting for the service's answer, or the bus's (letFarewellsArrive,
// sessionbus.h, at the program's end, lets them out).

#include <QObject>

#include <functional>

class SaverInhibit final {
public:
    // answered, where given, is called once from the event loop with
    // whether the screen-saver service has accepted the inhibition (false
    // at once without a bus), unless the object has gone by then.
    explicit SaverInhibit(std::function<void(bool accepted)> answered = {});
    ~SaverInhibit();
    SaverInhibit(const SaverInhibit&) = delete;
    SaverInhibit& operator=(const SaverInhibit&) = delete;

    // Whether the screen-saver service has accepted the inhibition (false
    // until its answer has come).
    bool inhibited() const { return m_inhibited; }

private:
    QObject m_answers; // receives the D-Bus answers while the object lives
    bool m_inhibited = false;
    uint m_cookie = 0;
    bool m_powerInhibited = false;
    uint m_powerCookie = 0;
    bool m_sessionInhibited = false;
    uint m_sessionCookie = 0;
};
