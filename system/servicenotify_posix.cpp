/*
 * Service states go out as single datagrams to the socket the environment names. The constructor
 * builds the address, opens the socket and, where a watchdog is asked for, starts the keep-alive
 * timer; ready, stopping and that timer all end in send. m_socket is also the switch: it stays
 * negative when the address is absent or unusable or no socket can be had, and send then does
 * nothing.
 */
#include "servicenotify.h"

#include "logging.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The interval systemd asks for, in microseconds; zero when none is asked
// for, or when it is meant for another process (WATCHDOG_PID).
std::chrono::microseconds watchdogInterval()
{
    bool ok = false;
    // An unset variable reads as empty text, which fails the conversion and so gives zero.
    const qulonglong usec = qEnvironmentVariable("WATCHDOG_USEC").toULongLong(&ok);
    if (!ok || usec == 0)
        return std::chrono::microseconds(0);
    if (qEnvironmentVariableIsSet("WATCHDOG_PID")) {
        // A child process that inherited both variables has another pid and gets no interval.
        const qlonglong pid = qEnvironmentVariable("WATCHDOG_PID").toLongLong(&ok);
        if (!ok || pid != static_cast<qlonglong>(getpid()))
            return std::chrono::microseconds(0);
    }
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(usec));
}

} // namespace

ServiceNotifier::ServiceNotifier(QObject* parent)
    : QObject(parent)
{
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // "@name": an abstract socket, its name after a zero byte.
    if (path.isEmpty() || (path[0] != '/' && path[0] != '@')
        || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    // Counts the name's own bytes only: in an abstract address every byte within the length
    // belongs to the name, so the size of the whole structure would name another socket. "@ab"
    // gives the offset plus 3.
    const auto length = static_cast<qsizetype>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(path.size()));
    m_address = QByteArray(reinterpret_cast<const char*>(&address), length);
    m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0) {
        qCDebug(lcDesktop) << "no service manager told: no socket";
        return;
    }
    // 30000000 microseconds become 15000 ms. Anything below 2000 microseconds is cut to zero and
    // starts no timer.
    const auto interval = std::chrono::duration_cast<std::chrono::milliseconds>(watchdogInterval() / 2);
    if (interval.count() > 0) {
        m_keepAlive = interval;
        // Nothing is gained by an early one, and a late one may be too late.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
        m_timer.start(m_keepAlive);
        qCDebug(lcDesktop).noquote()
            << QStringLiteral("the service manager's watchdog is told every %1 ms").arg(m_keepAlive.count());
    }
}

ServiceNotifier::~ServiceNotifier()
{
    if (m_socket >= 0)
        close(m_socket);
}

void ServiceNotifier::ready()
{
    if (m_socket < 0)
        return;
    // Goes out only once the event loop turns, and not at all if this object is gone by then.
    QTimer::singleShot(0, this, [this] { send("READY=1"); });
}

void ServiceNotifier::stopping()
{
    m_timer.stop();
    send("STOPPING=1");
}

void ServiceNotifier::send(const char* state)
{
    if (m_socket < 0)
        return;
    // Never waits: a manager that reads nothing gets nothing more.
    if (sendto(m_socket, state, std::strlen(state), MSG_DONTWAIT | MSG_NOSIGNAL,
            reinterpret_cast<const sockaddr*>(m_address.constData()), static_cast<socklen_t>(m_address.size()))
        >= 0)
        return;
    // A keep-alive that fails would otherwise repeat this line at each interval.
    if (!m_failureTold) {
        m_failureTold = true;
        qCDebug(lcDesktop).noquote() << QStringLiteral("the service manager was not told %1: %2")
                                            .arg(QLatin1String(state), QString::fromLocal8Bit(std::strerror(errno)));
    }
}
