/*
 * Looks for the session bus in the environment and file system alone, without asking the D-Bus
 * library, which might start one. Both public functions share that lookup; one picks a connection
 * by it, the other writes it back into the environment for the whole process.
 */
#include "sessionbus.h"

#include "logging.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <sys/stat.h>

namespace {

const char* const kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// A path that can never be a socket: connecting fails at once.
const QByteArray kNoBus = QByteArrayLiteral("unix:path=/dev/null/no-session-bus");

// The address a process should use, empty when no bus is there.
QByteArray addressThere()
{
    const QByteArray named = qgetenv(kAddressVariable);
    // A variable that is set decides alone: an autolaunch address gives empty, without a look at
    // the runtime folder.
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
    if (addressThere().isEmpty())
        return QDBusConnection(QStringLiteral("loopplayer-no-session-bus"));
    return QDBusConnection::sessionBus();
}

void nameOnlyASessionBusThatIsThere()
{
    const QByteArray address = addressThere();
    if (address.isEmpty()) {
        qCInfo(lcDesktop) << "no session bus is running: none is started, and what needs one goes without";
        // addressThere() recognises this value, so later lookups still find no bus.
        qputenv(kAddressVariable, kNoBus);
    } else if (address != qgetenv(kAddressVariable)) {
        qputenv(kAddressVariable, address);
    }
}
