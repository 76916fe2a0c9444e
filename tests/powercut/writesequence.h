#pragma once
// The writes settings_writer makes, one after another, and the exact file
// they leave: a killed writer must leave the file as it was before the write
// under way or as that write made it.

#include <QByteArray>
#include <QString>

#include <cstdint>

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

// The whole file once steps 1..step are done (0: the file the writer starts on).
inline QByteArray contentsAfter(std::uint64_t step)
{
    return "[" + section.toUtf8() + "]\n" + fileKey.toUtf8() + "=" + fileName(secondFileAfter(step)).toUtf8() + "\n"
        + loopKey.toUtf8() + "=" + loopTime(secondLoopAfter(step)).toUtf8() + "\n";
}

} // namespace writesequence
