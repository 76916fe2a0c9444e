/*
 * Finds out whether a session bus exists without having one started, and sees the last messages
 * off at the end. addressThere decides from the environment and the account's runtime folder;
 * nameOnlyASessionBusThatIsThere writes the decision into the environment, and sessionBusIfThere
 * asks anew at each call. sayFarewell adds a ping to a list owned by the application object, and
 * letFarewellsArrive takes that list and turns the event loop until all are answered or the time
 * is up.
 */
#include "sessionbus.h"

#include "logging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

// The farewells asked and not yet seen answered; they go with the
// application object, before the bus library does.
class Farewells final : public QObject {
public:
    using QObject::QObject;
    QList<QDBusPendingCall> calls;
};

Farewells* farewells()
{
    // Becomes null when the application object deletes the list. Callers get null when there is no
    // application object, and must check for it.
    static QPointer<Farewells> list;
    if (!list && QCoreApplication::instance())
        list = new Farewells(QCoreApplication::instance());
    return list;
}

const char* const kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// A path that can never be a socket: connecting fails at once.
const QByteArray kNoBus = QByteArrayLiteral("unix:path=/dev/null/no-session-bus");

// The address a process should use, empty when no bus is there.
QByteArray addressThere()
{
    const QByteArray named = qgetenv(kAddressVariable);
    // kNoBus is what this program itself puts into the variable, so it has to read as no bus on
    // later calls. Any other named address is taken as it stands, without connecting.
    if (!named.isEmpty())
        return named.startsWith("autolaunch:") || named == kNoBus ? QByteArray() : named;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    const QByteArray socket = runtime + "/bus";
    struct stat status { };
    if (stat(socket.constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return {};
    return "unix:path=" + socket;
}

} // namespace

QDBusConnection sessionBusIfThere()
{
    // A connection object made from a name that was never connected is simply not connected;
    // sessionBus() would try to connect.
    if (addressThere().isEmpty())
        return QDBusConnection(QStringLiteral("loopplayer-no-session-bus"));
    return QDBusConnection::sessionBus();
}

void nameOnlyASessionBusThatIsThere()
{
    const QByteArray address = addressThere();
    if (address.isEmpty()) {
        qCInfo(lcDesktop) << "no session bus is running: none is started, and what needs one goes without";
        qputenv(kAddressVariable, kNoBus);
    } else if (address != qgetenv(kAddressVariable)) {
        // Reached when the address came from the runtime folder; a named address is already equal.
        qputenv(kAddressVariable, address);
    }
}

void sayFarewell(QDBusConnection& bus)
{
    Farewells* list = farewells();
    if (!list)
        return;
    list->calls.removeIf([](const QDBusPendingCall& c) { return c.isFinished(); });
    // The bus answers only once it has passed on what was sent before.
    list->calls.append(bus.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))));
}

void letFarewellsArrive(std::chrono::milliseconds within)
{
    Farewells* list = farewells();
    if (!list)
        return;
    // Taken out first: the loop below runs other code, and a farewell added meanwhile stays in the
    // list for a later call.
    const QList<QDBusPendingCall> calls = std::exchange(list->calls, {});
    const auto allAnswered = [&calls] {
        return std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
    };
    if (calls.isEmpty() || allAnswered())
        return;
    QEventLoop loop;
    // The upper bound; the last answer ends the loop sooner.
    QTimer::singleShot(within, &loop, &QEventLoop::quit);
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> watchers;
    for (const QDBusPendingCall& call : calls) {
        watchers.push_back(std::make_unique<QDBusPendingCallWatcher>(call));
        QObject::connect(watchers.back().get(), &QDBusPendingCallWatcher::finished, &loop, [&] {
            if (allAnswered())
                loop.quit();
        });
    }
    loop.exec();
    if (!allAnswered())
        qCDebug(lcDesktop) << "the session bus did not answer the farewell in time";
}
