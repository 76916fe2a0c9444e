/*
 * Converts between code page 936 bytes and UTF-16 through the Windows API, each direction calling
 * it once for the length and again to fill a buffer of that size.
 */
#include "codepage_win.h"

#include <limits>

#include <windows.h>

namespace codepage936 {
namespace {

constexpr UINT kCodePage = 936;

} // namespace

QString decode(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int>::max())
        return {};
    const int size = static_cast<int>(bytes.size());
    // The explicit size means no terminating null is needed or counted.
    const int length = MultiByteToWideChar(kCodePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(kCodePage, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

std::optional<QByteArray> encode(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    // A UTF-16 unit becomes at most two bytes, so half the int range keeps the byte count within
    // int.
    if (text.size() > std::numeric_limits<int>::max() / 2)
        return std::nullopt;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    // No nearest look-alike for a character the code page lacks: that is a
    // failure, not another character.
    BOOL replaced = FALSE;
    const int length = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr, &replaced);
    // A character that cannot be mapped still yields a positive length through its substitute;
    // only the flag tells.
    if (length <= 0 || replaced)
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), length, nullptr, &replaced);
    if (replaced)
        return std::nullopt;
    return bytes;
}

} // namespace codepage936
