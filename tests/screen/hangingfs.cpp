// A file system with one read-only file whose reads hang, like a network
// share that stalls:
//   hangingfs SOURCE NAME HANG_AT MOUNTPOINT [unkillable] [stall-while=FILE]
// serves the bytes of SOURCE as MOUNTPOINT/NAME; a read that reaches byte
// HANG_AT or beyond never returns until the reader is killed, as with a
// stalled NFS or SMB share, or the file system is unmounted. With
// "unkillable" not even a killed reader gets its read back: the kernel
// waits for this process's answer, which only comes when it ends (as with a
// FUSE file system that takes no interrupts). The first such read prints
// "hanging at OFFSET" to standard output. With stall-while=FILE every call
// (getattr, open, read, readdir, statfs) waits for as long as FILE exists,
// as a hard-mounted share does while its server is away, and the kernel
// keeps no attributes or names cached: each stat reaches this process.
// Runs in the foreground; SIGTERM unmounts.

#define FUSE_USE_VERSION 31

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<char> g_bytes;
std::string g_name;
off_t g_hangAt = 0;
bool g_unkillable = false;
std::atomic<bool> g_reported{false};
std::string g_stallWhile; // the control file; empty: no stalls

// Whether the caller may have its answer now: false once a killed caller's
// interrupt (with interrupts taken) or the end of the file system came.
bool mayGoOn()
{
    fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
    return !(fuse_interrupted() && !g_unkillable) && !fuse_session_exited(session);
}

// Waits while the control file exists; false when the wait was cut short
// (the caller then gets EINTR).
bool stallAsTold()
{
    if (g_stallWhile.empty())
        return true;
    while (access(g_stallWhile.c_str(), F_OK) == 0) {
        if (!mayGoOn())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool isOurFile(const char* path)
{
    return path[0] == '/' && g_name == path + 1;
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*)
{
    if (!stallAsTold())
        return -EINTR;
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (!isOurFile(path))
        return -ENOENT;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(g_bytes.size());
    return 0;
}

int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    if (!stallAsTold())
        return -EINTR;
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, g_name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int openFile(const char* path, fuse_file_info* info)
{
    if (!stallAsTold())
        return -EINTR;
    if (!isOurFile(path))
        return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    // Every read reaches us, none is answered from the page cache.
    info->direct_io = 1;
    return 0;
}

int readFile(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    if (!stallAsTold())
        return -EINTR;
    const off_t end = offset + static_cast<off_t>(size);
    if (end > g_hangAt && offset < static_cast<off_t>(g_bytes.size())) {
        if (!g_reported.exchange(true)) {
            std::printf("hanging at %lld\n", static_cast<long long>(offset));
            std::fflush(stdout);
        }
        while (mayGoOn())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return -EINTR;
    }
    if (offset >= static_cast<off_t>(g_bytes.size()))
        return 0;
    const size_t count = std::min(size, g_bytes.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, g_bytes.data() + offset, count);
    return static_cast<int>(count);
}

int fileSystemStatus(const char*, struct statvfs* status)
{
    if (!stallAsTold())
        return -EINTR;
    std::memset(status, 0, sizeof *status);
    status->f_bsize = 4096;
    status->f_frsize = 4096;
    status->f_blocks = (g_bytes.size() + 4095) / 4096;
    status->f_files = 2;
    status->f_namemax = 255;
    return 0;
}

void* initialise(fuse_conn_info*, fuse_config* config)
{
    if (!g_stallWhile.empty()) {
        // Every stat to this process, none answered by the kernel's cache.
        config->attr_timeout = 0;
        config->entry_timeout = 0;
        config->negative_timeout = 0;
    }
    // The kernel's interrupt for a reader that is killed reaches the read:
    // libfuse 3.17 otherwise answers it by switching interrupts off, and
    // the killed reader then waits for the read for good.
    config->intr = 1;
    return nullptr;
}

// With interrupts on, libfuse signals the thread of an interrupted read
// (SIGUSR1), and libfuse 3.14 sets no handler for that when interrupts are
// switched on here rather than on the command line: the signal would end
// this process. The read polls, so the signal need do nothing.
void onInterruptSignal(int) { }

} // namespace

int main(int argc, char** argv)
{
    bool usage = argc < 5;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "unkillable") == 0)
            g_unkillable = true;
        else if (std::strncmp(argv[i], "stall-while=", 12) == 0 && argv[i][12] != '\0')
            g_stallWhile = argv[i] + 12;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s SOURCE NAME HANG_AT MOUNTPOINT [unkillable] [stall-while=FILE]\n", argv[0]);
        return 2;
    }
    std::ifstream source(argv[1], std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    g_bytes.assign(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
    g_name = argv[2];
    g_hangAt = std::strtoll(argv[3], nullptr, 10);

    std::signal(SIGUSR1, onInterruptSignal);
    fuse_operations operations{};
    operations.init = initialise;
    operations.getattr = getAttributes;
    operations.readdir = readDirectory;
    operations.open = openFile;
    operations.read = readFile;
    operations.statfs = fileSystemStatus;
    char* fuseArgs[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"), const_cast<char*>("ro"), argv[4]};
    return fuse_main(5, fuseArgs, &operations, nullptr);
}
