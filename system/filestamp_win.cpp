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

PathLook lookAt(const QString& path)
{
    PathLook look;
    if (path.isEmpty())
        return look;
    const auto* name = reinterpret_cast<const wchar_t*>(path.utf16());
    // A folder opens only with backup semantics: it fails here, and is
    // told apart from nothing at all by its attributes.
    const HANDLE file = CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        look.present = GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES;
        return look;
    }
    look.present = true;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        && GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        FileStamp s;
        s.device = info.dwVolumeSerialNumber;
        s.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        s.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        s.modifiedNs = ticks(basic.LastWriteTime);
        s.changedNs = ticks(basic.ChangeTime);
        s.trusted = trustedVolume(file);
        look.stamp = s;
    }
    CloseHandle(file);
    return look;
}
