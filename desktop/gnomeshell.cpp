#include "gnomeshell.h"

#include "logging.h"
#include "sessionbus.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace {

const QString kShell = QStringLiteral("org.gnome.Shell");
const QString kShellPath = QStringLiteral("/org/gnome/Shell");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kRemoteDesktopPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");

// After the window was shown: long enough for the shell to map it (and
// its map animation), so that the pointer is picked over the finished
// window; once more for a machine slow to put it up.
constexpr int kAfterShowMs[] = {400, 1500};
// After the overview closed: the shell reports that once its animation is
// done, with the window already in view.
constexpr int kAfterOverviewMs[] = {50, 1000};

QDBusMessage methodCall(const QString& service, const QString& path, const QString& interface, const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    // Only a running shell is asked; nothing is started for us.
    message.setAutoStartService(false);
    return message;
}

} // namespace

GnomeShellFront::GnomeShellFront(QObject* parent)
    : QObject(parent)
    , m_bus(QStringLiteral("none"))
{
}

GnomeShellFront::~GnomeShellFront() = default;

void GnomeShellFront::start()
{
    if (m_started)
        return;
    // Not before the window is on screen: the video is opened first.
    m_bus = sessionBusIfThere();
    if (!m_bus.isConnected())
        return;
    m_started = true;
    // The match and the name's owner come from the bus daemon, which
    // answers at once; no call waits for the shell.
    m_bus.connect(kShell, kShellPath, kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(shellPropertiesChanged(QString, QVariantMap, QStringList)));

    QDBusMessage get = methodCall(kShell, kShellPath, kProperties, QStringLiteral("Get"));
    get << kShell << QStringLiteral("OverviewActive");
    call(get, [this](const QDBusMessage& reply) {
        m_shellPresent = true;
        if (reply.arguments().value(0).value<QDBusVariant>().variant().toBool()) {
            overviewIs(true);
            return;
        }
        for (const int delay : kAfterShowMs)
            nudgePointerSoon(delay);
    });
}

void GnomeShellFront::shellPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != kShell || !changed.contains(QStringLiteral("OverviewActive")))
        return;
    m_shellPresent = true;
    overviewIs(changed.value(QStringLiteral("OverviewActive")).toBool());
}

void GnomeShellFront::overviewIs(bool active)
{
    if (!active) {
        // The window is in view: now the pointer.
        for (const int delay : kAfterOverviewMs)
            nudgePointerSoon(delay);
        return;
    }
    qCInfo(lcDesktop) << "closing the Activities overview";
    QDBusMessage set = methodCall(kShell, kShellPath, kProperties, QStringLiteral("Set"));
    set << kShell << QStringLiteral("OverviewActive") << QVariant::fromValue(QDBusVariant(false));
    // Picked now, the pointer is over the overview as it goes; the
    // compositor picks again when what is under the pointer goes away, so
    // the window's blank cursor comes with the window.
    call(set, [this](const QDBusMessage&) { nudgePointer(); });
}

void GnomeShellFront::nudgePointerSoon(int delayMs)
{
    QTimer::singleShot(delayMs, this, &GnomeShellFront::nudgePointer);
}

void GnomeShellFront::nudgePointer()
{
    if (!m_shellPresent)
        return;
    call(methodCall(kRemoteDesktop, kRemoteDesktopPath, kRemoteDesktop, QStringLiteral("CreateSession")),
        [this](const QDBusMessage& reply) {
            const QString session = reply.arguments().value(0).value<QDBusObjectPath>().path();
            if (session.isEmpty())
                return;
            sessionCall(session, QStringLiteral("Start"), {}, [this, session] {
                // Stopped whatever the motion's answer: the session must not
                // outlive its use.
                QDBusMessage motion
                    = methodCall(kRemoteDesktop, session, kSession, QStringLiteral("NotifyPointerMotionRelative"));
                motion << 0.0 << 0.0;
                call(
                    motion,
                    [this, session](const QDBusMessage&) { sessionCall(session, QStringLiteral("Stop"), {}, nullptr); },
                    Answer::Any);
            });
        });
}

void GnomeShellFront::sessionCall(
    const QString& session, const QString& method, const QVariantList& arguments, std::function<void()> then)
{
    QDBusMessage message = methodCall(kRemoteDesktop, session, kSession, method);
    message.setArguments(arguments);
    call(message, [then = std::move(then)](const QDBusMessage&) {
        if (then)
            then();
    });
}

void GnomeShellFront::call(
    const QDBusMessage& message, std::function<void(const QDBusMessage& reply)> then, Answer wanted)
{
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [watcher, then = std::move(then), wanted, method = message.member()] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            if (reply.type() == QDBusMessage::ErrorMessage) {
                qCDebug(lcDesktop) << "GNOME Shell:" << method << "skipped:" << reply.errorName();
                if (wanted == Answer::Success)
                    return;
            }
            if (then)
                then(reply);
        });
}
