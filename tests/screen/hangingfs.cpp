// A file system with one read-only file whose reads hang, like a network
// share that stalls: hangingfs SOURCE NAME HANG_AT MOUNTPOINT [unkillable]
// serves the bytes of SOURCE as MOUNTPOINT/NAME; a read that reaches byte
// HANG_AT or beyond never returns until the reader is killed, as with a
// stalled NFS or SMB share, or the file system is unmounted. With
// "unkillable" not even a killed reader gets its read back: the kernel
// waits for this process's answer, which only comes when it ends (as with a
// FUSE file system that takes no interrupts). The first such read prints
// "hanging at OFFSET" to standard output. Runs in the foreground; SIGTERM
// unmounts.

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
#include <thread>
#include <vector>

namespace {

std::vector<char> g_bytes;
std::string g_name;
off_t g_hangAt = 0;
bool g_unkillable = false;
std::atomic<bool> g_reported{false};

bool isOurFile(const char* path)
{
    return path[0] == '/' && g_name == path + 1;
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*)
{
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
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, g_name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int openFile(const char* path, fuse_file_info* info)
{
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
    const off_t end = offset + static_cast<off_t>(size);
    if (end > g_hangAt && offset < static_cast<off_t>(g_bytes.size())) {
        if (!g_reported.exchange(true)) {
            std::printf("hanging at %lld\n", static_cast<long long>(offset));
            std::fflush(stdout);
        }
        fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
        while (!(fuse_interrupted() && !g_unkillable) && !fuse_session_exited(session))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return -EINTR;
    }
    if (offset >= static_cast<off_t>(g_bytes.size()))
        return 0;
    const size_t count = std::min(size, g_bytes.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, g_bytes.data() + offset, count);
    return static_cast<int>(count);
}

void* initialise(fuse_conn_info*, fuse_config* config)
{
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
    if (argc != 5 && !(argc == 6 && std::strcmp(argv[5], "unkillable") == 0)) {
        std::fprintf(stderr, "usage: %s SOURCE NAME HANG_AT MOUNTPOINT [unkillable]\n", argv[0]);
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
    g_unkillable = argc == 6;

    std::signal(SIGUSR1, onInterruptSignal);
    fuse_operations operations{};
    operations.init = initialise;
    operations.getattr = getAttributes;
    operations.readdir = readDirectory;
    operations.open = openFile;
    operations.read = readFile;
    char* fuseArgs[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"), const_cast<char*>("ro"), argv[4]};
    return fuse_main(5, fuseArgs, &operations, nullptr);
}
