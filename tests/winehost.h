#pragma once
// The Windows tests run under wine, on the Linux machine that builds them.
// Some fixtures need that machine's own programs (chmod, ln, ffmpeg), as
// wine has no access lists or symbolic links of its own and no encoder of
// test clips: a Windows program under wine may start a Linux program, but
// gets no handle to wait on, so its exit status comes back through a file.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <optional>
#include <string>

#include <windows.h>
// Its MessageBox macro would rename the platform's MessageBox class.
#undef MessageBox

namespace winehost {

// The host's name for a Windows path; nullopt when not under wine.
inline std::optional<QString> unixPath(const QString& path)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName)
        return std::nullopt;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    char* name = unixFileName(native.c_str());
    if (!name)
        return std::nullopt;
    const QString result = QString::fromUtf8(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

inline bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Runs command (a program on the host's PATH and its arguments, paths in
// the host's form) and returns its exit status once it has ended, within
// timeoutMs; nullopt when not under wine or when it did not end in time.
inline std::optional<int> run(const QStringList& command, int timeoutMs = 60000)
{
    if (!underWine() || command.isEmpty())
        return std::nullopt;
    QTemporaryFile status(QDir::tempPath() + QStringLiteral("/winehost-XXXXXX"));
    if (!status.open())
        return std::nullopt;
    status.close();
    const std::optional<QString> statusPath = unixPath(status.fileName());
    if (!statusPath)
        return std::nullopt;
    // sh -c 'quoted command; echo $? > status', in the quoting of a Windows
    // command line, which wine takes apart into the host program's arguments.
    const auto shellQuoted = [](QString s) {
        return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    };
    QStringList words;
    for (const QString& word : command)
        words << shellQuoted(word);
    const QString script = words.join(QLatin1Char(' ')) + QStringLiteral(" </dev/null >/dev/null 2>&1; echo $? > ")
        + shellQuoted(*statusPath) + QStringLiteral(".done; mv ") + shellQuoted(*statusPath + QStringLiteral(".done"))
        + QLatin1Char(' ') + shellQuoted(*statusPath);
    QString commandLine = QStringLiteral("/bin/sh -c \"")
        + QString(script).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    std::wstring line = commandLine.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No console: wine would give the program one that outlives it.
    if (!CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs); GetTickCount64() < deadline;
         Sleep(20)) {
        QFile done(status.fileName());
        if (done.open(QIODevice::ReadOnly)) {
            const QByteArray text = done.readAll().trimmed();
            if (!text.isEmpty())
                return text.toInt();
        }
    }
    return std::nullopt;
}

} // namespace winehost
