/*
 * Takes a file's stamp on Windows through one open handle, so identity, size, times and trust all
 * describe the same file even if the path is renamed over meanwhile. Trust is judged last, from
 * the file system's name and then from whether the file is reached over a network. A path that
 * cannot be opened, or names a directory, gives no stamp.
 */
#include "filestamp.h"

#include <string>

#include <windows.h>

namespace {

std::int64_t ticks(const LARGE_INTEGER& t)
{
    // 100 ns units.
    return t.QuadPart * 100;
}

bool trustedVolume(HANDLE file)
{
    wchar_t fileSystem[MAX_PATH + 1] = {};
    // A volume that will not name its file system counts as untrusted.
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH + 1))
        return false;
    const std::wstring name(fileSystem);
    // FAT keeps two-second times and no file identity; CD and DVD images
    // keep every number when one is swapped for another.
    if (name == L"FAT" || name == L"FAT32" || name == L"exFAT" || name == L"CDFS" || name == L"UDF")
        return false;
    FILE_REMOTE_PROTOCOL_INFO remote{};
    // Only files on a network share have a remote protocol.
    return !GetFileInformationByHandleEx(file, FileRemoteProtocolInfo, &remote, sizeof remote);
}

} // namespace

std::optional<FileStamp> fileStamp(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    // Stays empty unless both queries below succeed; either way the handle is closed before
    // returning.
    std::optional<FileStamp> stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        && GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        FileStamp s;
        s.device = info.dwVolumeSerialNumber;
        // Widened first, as shifting a 32-bit value by 32 is undefined: high 1 and low 5 give
        // 4294967301.
        s.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        s.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        s.modifiedNs = ticks(basic.LastWriteTime);
        s.changedNs = ticks(basic.ChangeTime);
        s.trusted = trustedVolume(file);
        stamp = s;
    }
    CloseHandle(file);
    return stamp;
}
