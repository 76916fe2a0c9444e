#include "filestamp.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// File systems whose stamps cannot be trusted to change with the content
// (statfs(2) magic numbers).
bool trustedFileSystem(const char* path)
{
    struct statfs fs { };
    if (statfs(path, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE (sshfs, ntfs-3g, exFAT through FUSE, ...)
    case 0x01021997: // 9p
    case 0x4d44: // FAT
    case 0x2011BAB0: // exFAT
    case 0x73717368: // squashfs
    case 0x9660: // ISO 9660
    case 0x15013346: // UDF
        return false;
    default:
        return true;
    }
}

std::int64_t nanoseconds(const timespec& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

PathLook lookAt(const QString& path)
{
    PathLook look;
    const QByteArray name = QFile::encodeName(path);
    struct stat status { };
    if (name.isEmpty() || stat(name.constData(), &status) != 0)
        return look;
    look.present = true;
    if (!S_ISREG(status.st_mode))
        return look;
    FileStamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    stamp.trusted = trustedFileSystem(name.constData());
    look.stamp = stamp;
    return look;
}
