#include "saverinhibit.h"

#include "logging.h"
#include "sessionbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// The bus daemon answers at once; this only bounds a bus that has died.
constexpr int kBusAnswerMs = 1000;

QDBusMessage saverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kSaverService, kSaverPath, kSaverService, method);
}

} // namespace

SaverInhibit::SaverInhibit()
{
    QDBusConnection bus = sessionBusIfThere();
    if (!bus.isConnected())
        return;
    QDBusMessage inhibit = saverCall(QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("loopplayer") << QStringLiteral("Unattended video playback");
    // Never waited for: a service that hangs delays neither the first
    // frame nor Escape.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), &m_answers);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_answers, [watcher, this] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCDebug(lcDesktop) << "desktop screen-saver inhibition skipped:" << reply.error().name();
            return;
        }
        m_inhibited = true;
        m_cookie = reply.value();
    });
}

SaverInhibit::~SaverInhibit()
{
    if (!m_inhibited)
        return;
    QDBusConnection bus = sessionBusIfThere();
    QDBusMessage uninhibit = saverCall(QStringLiteral("UnInhibit"));
    uninhibit << m_cookie;
    // Sent, its answer not awaited: a hung service must not hold up the
    // end. The bus itself is asked something after it, and answers only
    // once it has passed the release on, so the release is out even if
    // the process ends at once.
    bus.send(uninhibit);
    bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        QDBus::Block, kBusAnswerMs);
}
