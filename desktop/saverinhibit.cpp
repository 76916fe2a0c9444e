#include "saverinhibit.h"

#include "logging.h"
#include "sessionbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace {

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// The power manager's own (KDE's PowerDevil, xfce4-power-manager): its
// idle actions, suspend among them, wait while it is held.
const QString kPowerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString kPowerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPowerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// GNOME's session manager: held with its idle flag, the session is not idle
// for it, nor for what goes by it (the screen's blanking and lock,
// gnome-settings-daemon's suspend on idle).
const QString kSessionService = QStringLiteral("org.gnome.SessionManager");
const QString kSessionPath = QStringLiteral("/org/gnome/SessionManager");
constexpr uint kSessionIdleFlag = 8;

QDBusMessage saverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, method);
}

QDBusMessage powerCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kPowerService, kPowerPath, kPowerInterface, method);
}

QDBusMessage sessionCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kSessionService, kSessionPath, kSessionService, method);
}

} // namespace

SaverInhibit::SaverInhibit(std::function<void(bool accepted)> answered)
{
    QDBusConnection bus = sessionBusIfThere();
    if (!bus.isConnected()) {
        if (answered)
            QTimer::singleShot(0, &m_answers, [answered] { answered(false); });
        return;
    }
    // Never waited for: a service that hangs delays neither the first
    // frame nor Escape.
    const auto ask = [&](QDBusMessage inhibit, const char* what, bool& held, uint& cookie,
                         std::function<void(bool accepted)> then) {
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), &m_answers);
        QObject::connect(
            watcher, &QDBusPendingCallWatcher::finished, &m_answers, [watcher, what, &held, &cookie, then] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    qCDebug(lcDesktop) << what << "skipped:" << reply.error().name();
                } else {
                    held = true;
                    cookie = reply.value();
                }
                if (then)
                    then(held);
            });
    };
    const QString application = QStringLiteral("loopplayer");
    const QString reason = QStringLiteral("Unattended video playback");
    ask(saverCall(QStringLiteral("Inhibit")) << application << reason, "desktop screen-saver inhibition", m_inhibited,
        m_cookie, std::move(answered));
    ask(powerCall(QStringLiteral("Inhibit")) << application << reason, "power manager inhibition", m_powerInhibited,
        m_powerCookie, {});
    // No window named: the inhibition is the program's, on X11 and Wayland.
    ask(sessionCall(QStringLiteral("Inhibit")) << application << uint(0) << reason << kSessionIdleFlag,
        "session manager inhibition", m_sessionInhibited, m_sessionCookie, {});
}

SaverInhibit::~SaverInhibit()
{
    if (!m_inhibited && !m_powerInhibited && !m_sessionInhibited)
        return;
    QDBusConnection bus = sessionBusIfThere();
    // Sent, their answers not awaited: a hung service must not hold up the
    // end. The bus itself is asked something after them, its answer not
    // awaited here either: the program's end lets it come.
    if (m_inhibited) {
        QDBusMessage uninhibit = saverCall(QStringLiteral("UnInhibit"));
        uninhibit << m_cookie;
        bus.send(uninhibit);
    }
    if (m_powerInhibited) {
        QDBusMessage uninhibit = powerCall(QStringLiteral("UnInhibit"));
        uninhibit << m_powerCookie;
        bus.send(uninhibit);
    }
    if (m_sessionInhibited) {
        QDBusMessage uninhibit = sessionCall(QStringLiteral("Uninhibit"));
        uninhibit << m_sessionCookie;
        bus.send(uninhibit);
    }
    sayFarewell(bus);
}
