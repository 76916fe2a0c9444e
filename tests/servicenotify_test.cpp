// The service manager's notifications, read from a notify socket of the
// test's own as systemd would: the datagrams a Type=notify unit with a
// watchdog gets, and none without the manager's variables.

#include "casenames.h"
#include "servicenotify.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using casenames::PrintTo;

// A datagram socket bound where $NOTIFY_SOCKET will say.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& name)
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        bound = m_fd >= 0
            && bind(m_fd, reinterpret_cast<const sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size()))
                == 0;
    }
    ~NotifySocket() { close(m_fd); }

    // What came while the event loop ran for ms, each with its time.
    std::vector<std::pair<std::string, qint64>> readFor(int ms)
    {
        std::vector<std::pair<std::string, qint64>> got;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 5) == 1) {
                char buffer[256];
                const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    got.emplace_back(std::string(buffer, static_cast<size_t>(n)), clock.elapsed());
            }
        }
        return got;
    }

    bool bound = false;

private:
    int m_fd = -1;
};

struct NotifyCase {
    const char* name;
    bool abstract; // an abstract socket's name (@...)
    const char* watchdogUsec; // nullptr: not set
    bool watchdogForUs; // WATCHDOG_PID ours, or another's
    int keepAlivesAtLeast; // within 1 s
    int keepAlivesAtMost;
};

class ServiceNotify : public ::testing::TestWithParam<NotifyCase> {
protected:
    void TearDown() override
    {
        for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
            qunsetenv(name);
    }
};

TEST_P(ServiceNotify, SaysReadyOnceAndKeepsTheWatchdogFedAtHalfItsInterval)
{
    const NotifyCase& c = GetParam();
    QTemporaryDir folder;
    const std::string name
        = c.abstract ? "@loopplayer-notify-test-" + std::to_string(getpid()) : folder.filePath("notify").toStdString();
    NotifySocket manager(name);
    ASSERT_TRUE(manager.bound) << std::strerror(errno);
    qputenv("NOTIFY_SOCKET", QByteArray::fromStdString(name));
    if (c.watchdogUsec)
        qputenv("WATCHDOG_USEC", c.watchdogUsec);
    qputenv("WATCHDOG_PID", QByteArray::number(c.watchdogForUs ? getpid() : getpid() + 1));

    ServiceNotifier notifier;
    notifier.ready();
    const auto got = manager.readFor(1000);
    ASSERT_FALSE(got.empty()) << "nothing told";
    EXPECT_EQ(got.front().first, "READY=1");
    EXPECT_LT(got.front().second, 200);
    int keepAlives = 0;
    qint64 last = 0;
    for (const auto& [text, at] : got) {
        if (text == "READY=1")
            continue;
        EXPECT_EQ(text, "WATCHDOG=1");
        ++keepAlives;
        // Half the interval between two keep-alives, never the whole.
        if (keepAlives > 1) {
            EXPECT_LT(at - last, 400) << "a keep-alive came late";
        }
        last = at;
    }
    EXPECT_GE(keepAlives, c.keepAlivesAtLeast);
    EXPECT_LE(keepAlives, c.keepAlivesAtMost);

    notifier.stopping();
    const auto after = manager.readFor(600);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().first, "STOPPING=1");
    EXPECT_EQ(after.size(), 1u) << "keep-alives after the end began";
}

INSTANTIATE_TEST_SUITE_P(Units, ServiceNotify,
    ::testing::Values(
        // A 400 ms watchdog: told every 200 ms.
        NotifyCase{"watchdog", false, "400000", true, 4, 6}, NotifyCase{"abstractSocket", true, "400000", true, 4, 6},
        NotifyCase{"noWatchdog", false, nullptr, true, 0, 0},
        NotifyCase{"watchdogOfAnotherProcess", false, "400000", false, 0, 0}),
    casenames::caseName);

// Not started by a service manager (a watchdog's interval in the
// environment all the same): the socket hears nothing.
TEST(ServiceNotifyOutsideSystemd, TellsNothing)
{
    QTemporaryDir folder;
    NotifySocket manager(folder.filePath("notify").toStdString());
    ASSERT_TRUE(manager.bound);
    qunsetenv("NOTIFY_SOCKET");
    qputenv("WATCHDOG_USEC", "200000");
    ServiceNotifier notifier;
    notifier.ready();
    EXPECT_EQ(notifier.keepAliveInterval().count(), 0);
    EXPECT_TRUE(manager.readFor(400).empty());
    qunsetenv("WATCHDOG_USEC");
}

} // namespace
