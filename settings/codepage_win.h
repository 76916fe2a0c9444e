#pragma once
// Text in Windows' Chinese ANSI code page (936), the code page in which the
// program's settings files have always been written on Windows: a subset of
// GB18030, byte for byte. Qt for Windows has no converter of its own for it.
//
// Error contract: decoding never fails (bytes that are not text in it read
// as the code page's replacement); encoding gives nullopt for text the code
// page cannot hold.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace codepage936 {

QString decode(QByteArrayView bytes);
std::optional<QByteArray> encode(QStringView text);

} // namespace codepage936
