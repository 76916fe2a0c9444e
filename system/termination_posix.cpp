#include "termination.h"

#include "logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler only writes the signal's number into this pair; the notifier
// on the other end reads it in the event loop (the one thing a signal
// handler may safely do is a write).
int s_pipe[2] = {-1, -1};

void handle(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(s_pipe[0], &number, 1);
    errno = saved;
}

const char* nameOf(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace

void onTerminationRequest(std::function<void(const char* signalName)> ended)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0) {
        qCDebug(lcDesktop) << "termination requests not watched for: no socket pair";
        return;
    }
    fcntl(s_pipe[0], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [ended = std::move(ended)] {
        unsigned char number = 0;
        if (read(s_pipe[1], &number, 1) == 1)
            ended(nameOf(number));
    });
    struct sigaction action { };
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : std::array{SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(signal, &action, nullptr) != 0)
            qCDebug(lcDesktop) << "termination request not watched for:" << nameOf(signal);
    }
}
