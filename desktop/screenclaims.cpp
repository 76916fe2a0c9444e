#include "screenclaims.h"

#include "logging.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Open-file-description locks: they belong to the open file, not the
// process, so closing another descriptor of the same file never drops
// one, and a second claim in the same process conflicts as another
// copy's does. The kernel drops them when the last descriptor goes.
bool lockFile(int fd)
{
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool lockedByOther(int fd)
{
    struct flock lock { };
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// A folder only this account may enter: another account could otherwise
// plant lock files that hide the screens.
bool ownFolder(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st { };
    return lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

QString fileNamePart(const QString& s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s, "-_.", "~"));
}

} // namespace

QString ScreenClaims::defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/loopplayer");
    return QStringLiteral("/tmp/loopplayer-%1").arg(geteuid());
}

ScreenClaims::ScreenClaims(const QString& display, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_display(display)
{
    if (!ownFolder(folder)) {
        qCDebug(lcDesktop) << "screen claims skipped: no folder of this account's own at" << folder;
        return;
    }
    m_folder = folder;
    // Claimants open the files for writing; the checks of others only
    // read them, and a close after reading would wake every copy for
    // nothing. A claim is told by its write (after the lock is taken), a
    // release by the close; the look comes a moment later, as the kernel
    // tells of the close of a dying copy just before it drops its lock.
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0
        || inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
        qCDebug(lcDesktop) << "screen claims of other copies not followed: inotify refused";
    } else {
        m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &ScreenClaims::folderChanged);
    }
    m_settle.setSingleShot(true);
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        tryTake();
        emit changed();
    });
}

ScreenClaims::~ScreenClaims()
{
    release();
    m_notifier.reset();
    if (m_inotify >= 0)
        close(m_inotify);
}

QString ScreenClaims::lockPath(const QString& screenName) const
{
    return m_folder + QLatin1Char('/') + fileNamePart(m_display) + QLatin1Char('_') + fileNamePart(screenName)
        + QStringLiteral(".lock");
}

void ScreenClaims::claim(const QString& screenName)
{
    if (screenName == m_claimed)
        return;
    release();
    m_claimed = screenName;
    if (m_folder.isEmpty() || screenName.isEmpty())
        return;
    m_fd = open(QFile::encodeName(lockPath(screenName)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        qCDebug(lcDesktop) << "screen claim skipped:" << lockPath(screenName) << "cannot be opened";
        return;
    }
    tryTake();
}

void ScreenClaims::tryTake()
{
    if (m_fd < 0 || m_held || !lockFile(m_fd))
        return;
    m_held = true;
    // The write tells the others, once the lock is there to see.
    const QByteArray pid = QByteArray::number(static_cast<qlonglong>(getpid())) + '\n';
    if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, pid.constData(), static_cast<size_t>(pid.size()), 0) < 0)
        qCDebug(lcDesktop) << "screen claim taken but not told:" << lockPath(m_claimed);
}

void ScreenClaims::release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_held = false;
    m_claimed.clear();
}

QStringList ScreenClaims::claimedByOthers(const QStringList& names) const
{
    QStringList claimed;
    if (m_folder.isEmpty())
        return claimed;
    for (const QString& name : names) {
        if (name.isEmpty() || claimed.contains(name))
            continue;
        if (name == m_claimed && m_fd >= 0) {
            // Asked through the descriptor already open: opening the file
            // for writing once more would wake every copy.
            if (!m_held && lockedByOther(m_fd))
                claimed << name;
            continue;
        }
        const int fd = open(QFile::encodeName(lockPath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (lockedByOther(fd))
            claimed << name;
        close(fd);
    }
    return claimed;
}

void ScreenClaims::folderChanged()
{
    // Drained whole; what changed is looked at once the burst is over.
    alignas(inotify_event) char buffer[4096];
    while (read(m_inotify, buffer, sizeof buffer) > 0) { }
    m_settle.start();
}
