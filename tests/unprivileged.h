#pragma once
// Runs part of a test as an ordinary account. Root reads and writes past
// every permission bit, and CI runs as root, so a case about a folder or file
// this account may not write would otherwise prove nothing there. And takes
// this account's rights to a file or folder away, as the system does for an
// ordinary account: permission bits, or on Windows the access list.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include "winehost.h"

#include <aclapi.h>
#include <windows.h>
// Its MessageBox macro would rename the platform's MessageBox class.
#undef MessageBox
#else
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

namespace unprivileged {

enum class Access { ReadOnly, WriteOnly, Full };

#ifdef Q_OS_WIN

// Windows keeps a folder's rights in its access list (the read-only
// attribute does not stop files being made in a folder): the list is
// replaced by one entry for everybody, not inherited from the folder above.
// Wine keeps no access lists: there the host's permission bits hold.
inline bool setAccess(const QString& path, Access access)
{
    if (winehost::underWine()) {
        const std::optional<QString> unixPath = winehost::unixPath(path);
        const char* mode = access == Access::ReadOnly ? "500" : access == Access::WriteOnly ? "200" : "700";
        return unixPath && winehost::run({QStringLiteral("chmod"), QString::fromLatin1(mode), *unixPath}) == 0;
    }
    std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD mask = access == Access::ReadOnly ? (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE)
        : access == Access::WriteOnly             ? (FILE_GENERIC_WRITE | SYNCHRONIZE)
                                                  : FILE_ALL_ACCESS;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    if (!CreateWellKnownSid(WinWorldSid, nullptr, sid, &sidSize))
        return false;
    alignas(ACL) BYTE buffer[256];
    auto* acl = reinterpret_cast<PACL>(buffer);
    if (!InitializeAcl(acl, sizeof buffer, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, mask, sid))
        return false;
    return SetNamedSecurityInfoW(native.data(), SE_FILE_OBJECT,
               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr)
        == ERROR_SUCCESS;
}

// The Windows tests run as an ordinary account already: under wine, root
// without its power over permission bits (tests/wine/run.sh). The body runs
// here; the environment and the working folder are put back after it.
template <class Body> void run(const QStringList&, Body&& body)
{
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    const QString folder = QDir::currentPath();
    try {
        body();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "exception: " << e.what();
    }
    const QProcessEnvironment after = QProcessEnvironment::systemEnvironment();
    for (const QString& name : after.keys()) {
        if (!before.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    }
    for (const QString& name : before.keys()) {
        if (after.value(name) != before.value(name))
            qputenv(name.toLocal8Bit().constData(), before.value(name).toLocal8Bit());
    }
    QDir::setCurrent(folder);
}

#else

inline bool setAccess(const QString& path, Access access)
{
    const QFileDevice::Permissions permissions = access == Access::ReadOnly
        ? (QFileDevice::ReadOwner | QFileDevice::ExeOwner)
        : access == Access::WriteOnly ? QFileDevice::WriteOwner
                                      : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFile::setPermissions(path, permissions);
}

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

#endif

} // namespace unprivileged
