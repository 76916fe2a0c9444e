#pragma once
// Runs part of a test as an ordinary account. Root reads and writes past
// every permission bit, and CI runs as root, so a case about a folder or file
// this account may not write would otherwise prove nothing there.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace unprivileged {

// nobody, the account Debian keeps for owning nothing.
inline uid_t accountId()
{
    const passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}
inline gid_t groupId()
{
    const passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_gid : 65534;
}

// Runs body in a forked child that, when this process is root, first becomes
// nobody. Folders made before and used by the body are handed to that account
// (they must not lie under a folder it cannot enter, such as /root). The
// child's failures are printed as they happen and fail the calling test; what
// the body changes in the environment or the working folder stays in the
// child.
template <class Body> void run(const QStringList& handOver, Body&& body)
{
    const bool root = geteuid() == 0;
    if (root) {
        for (const QString& path : handOver)
            ASSERT_EQ(chown(path.toLocal8Bit().constData(), accountId(), groupId()), 0) << path.toStdString();
    }
    // Output still buffered would be printed twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(groupId()) != 0 || setuid(accountId()) != 0)) {
            std::perror("cannot become nobody");
            std::_Exit(3);
        }
        try {
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // No destructors or exit handlers: what the child inherited belongs
        // to the parent, which cleans it up.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << (root ? "as nobody, " : "")
                        << "the test's child failed (see above): " << (WIFEXITED(status) ? "exit status " : "signal ")
                        << (WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
}

} // namespace unprivileged
