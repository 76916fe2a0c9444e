#pragma once
// What tells one state of a file from another: the file itself (its device
// and inode), its size, and its modification and status-change times to
// the nanosecond. Copying over, renaming over, rewriting in place, a swap
// of folders or of mounted images: each gives another stamp, even when
// the size and times were made the same.
//
// Error contract: nothing here throws; a path that names no regular file
// has no stamp. A look can wait on the file system for as long as it takes
// to answer (a network share whose server went away: minutes, or for
// ever): look from a worker thread (FileProbe, fileprobe.h).

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    // Where stamps say little: network shares (their times come from
    // another machine, cached), FUSE (what the daemon says), FAT and exFAT
    // (no inodes, two-second times), read-only images (squashfs, ISO 9660:
    // one image swapped for another keeps every number). A file there is
    // opened afresh for every play.
    bool trusted = true;

    // The same state of the same file; trust is not part of it.
    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
            && changedNs == other.changedNs;
    }
};

// What a look at a path found: the stamp of the regular file there
// (symbolic links followed); none for anything else or when it cannot be
// read, and then whether anything is there at all (a folder, a device).
struct PathLook {
    std::optional<FileStamp> stamp;
    bool present = false;
};

PathLook lookAt(const QString& path);
