#pragma once
// The writes settings_writer makes, one after another, and the exact file
// they leave: a killed writer must leave the file as it was before the write
// under way or as that write made it.

#include <QByteArray>
#include <QString>

#include <cstdint>

#ifdef Q_OS_WIN
#include "codepage_win.h"
#endif

namespace writesequence {

inline const QString section = QStringLiteral("config");
inline const QString fileKey = QStringLiteral("filename");
inline const QString loopKey = QStringLiteral("looptime");

// Long, of different lengths, so that a torn or interleaved write shows.
inline QString fileName(bool second)
{
    return second
        ? QStringLiteral(u"/srv/展览/") + QStringLiteral(u"第二个节目/").repeated(40) + QStringLiteral("b.mp4")
        : QStringLiteral(u"/srv/video/") + QStringLiteral("first-programme/").repeated(25)
            + QStringLiteral(u"宣传片.mp4");
}
inline QString loopTime(bool second)
{
    return second ? QStringLiteral("7200") : QStringLiteral("30");
}

// Which of the two values each key holds once steps 1..step are done; odd
// steps store filename, even steps looptime, and each store flips the value.
inline bool secondFileAfter(std::uint64_t step)
{
    return (step + 1) / 2 % 2 == 1;
}
inline bool secondLoopAfter(std::uint64_t step)
{
    return step / 2 % 2 == 1;
}

struct Write {
    QString key;
    QString value;
};

inline Write write(std::uint64_t step)
{
    return step % 2 == 1 ? Write{fileKey, fileName(secondFileAfter(step))}
                         : Write{loopKey, loopTime(secondLoopAfter(step))};
}

// Text as the store writes it into a new file: in the Chinese code page on
// Windows, UTF-8 elsewhere.
inline QByteArray stored(const QString& text)
{
#ifdef Q_OS_WIN
    return codepage936::encode(text).value_or(QByteArray());
#else
    return text.toUtf8();
#endif
}

// The line ends of a file the store makes from nothing.
#ifdef Q_OS_WIN
inline const QByteArray newLine = "\r\n";
#else
inline const QByteArray newLine = "\n";
#endif

// The whole file once steps 1..step are done (0: the file the writer starts on).
inline QByteArray contentsAfter(std::uint64_t step)
{
    return "[" + stored(section) + "]" + newLine + stored(fileKey) + "=" + stored(fileName(secondFileAfter(step)))
        + newLine + stored(loopKey) + "=" + stored(loopTime(secondLoopAfter(step))) + newLine;
}

} // namespace writesequence
