#pragma once
// The real media engine with no video or audio output (or with an output
// that writes each frame it shows to a folder), and the clips it plays,
// made by ffmpeg.

#include "mpvmediacontrol.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

#ifdef Q_OS_WIN
#include "winehost.h"
#else
#include "spawned.h"
#endif

namespace engineclips {

inline std::unique_ptr<MediaControl> nullEngine(QWidget* parent)
{
    MpvConfig config;
    config.vo = QStringLiteral("null");
    config.ao = QStringLiteral("null");
    return std::make_unique<MpvMediaControl>(parent, config);
}

// The engine with an output that writes every frame it shows, as it shows
// it, into folder (PNG files numbered in order). Late frames are shown
// late rather than dropped: a loaded test machine must not lose any.
inline std::unique_ptr<MediaControl> imageEngine(QWidget* parent, const QString& folder)
{
    MpvConfig config;
    config.vo = QStringLiteral("image");
    config.ao = QStringLiteral("null");
    config.moreOptions = {{"vo-image-outdir", folder}, {"vo-image-format", QStringLiteral("png")},
        {"vo-image-png-compression", QStringLiteral("0")}, {"framedrop", QStringLiteral("no")}};
    return std::make_unique<MpvMediaControl>(parent, config);
}

// Runs program; a failure to start or a failing exit fails the test. The
// Windows tests run under wine, where the program is the host's, given
// its paths in the host's form.
inline void runProgram(const QString& program, const QStringList& args)
{
#ifdef Q_OS_WIN
    QStringList command{program};
    for (const QString& arg : args)
        command << (QDir::isAbsolutePath(arg) ? winehost::unixPath(arg).value_or(arg) : arg);
    ASSERT_EQ(winehost::run(command), 0) << command.join(' ').toStdString();
    return;
#endif
#ifndef Q_OS_WIN
    // Its errors go to the test's own standard error.
    Spawned process(program, args);
    ASSERT_TRUE(process.started()) << program.toStdString() << " did not start";
    const std::optional<int> status = process.waitForExit(60000);
    ASSERT_TRUE(status) << program.toStdString() << " did not end within 60 s";
    ASSERT_EQ(*status, 0) << program.toStdString() << " failed";
#endif
}

// Renames from over to, or removes path, while the engine may hold the file
// open, as an operator replaces or deletes the video during the pause:
// the name goes at once and the engine's open file lives on. Windows 10 does
// that on NTFS; wine keeps the older rule (a file held open keeps its name
// until it is closed, and cannot be renamed over), so under wine the host
// does it.
inline void renameOver(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    if (winehost::underWine()) {
        ASSERT_EQ(winehost::run({QStringLiteral("mv"), QStringLiteral("-f"), winehost::unixPath(from).value_or(from),
                      winehost::unixPath(to).value_or(to)}),
            0)
            << from.toStdString();
        return;
    }
#endif
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0)
        << from.toStdString();
}

inline void removeFile(const QString& path)
{
#ifdef Q_OS_WIN
    if (winehost::underWine()) {
        ASSERT_EQ(
            winehost::run({QStringLiteral("rm"), QStringLiteral("-f"), winehost::unixPath(path).value_or(path)}), 0)
            << path.toStdString();
        return;
    }
#endif
    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
}

inline void runFfmpeg(const QStringList& args)
{
    runProgram("ffmpeg", QStringList{"-v", "error", "-y"} + args);
}

// A 320x240 H.264 test picture with AAC sound of `seconds` at `path`.
inline void makeClip(const QString& path, int seconds)
{
    runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=320x240:rate=25:duration=%1").arg(seconds), "-f",
        "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-shortest", path});
}

// Frames that carry their own number: frame n is one flat colour, each of
// its channels one of six levels, far enough apart for any codec; the
// numbers go round after 215. rate frames every secondsPerFrame seconds.
inline QString numberedFrames(double seconds, int rate = 25, int offset = 0, int secondsPerFrame = 1)
{
    return QStringLiteral("color=black:size=64x64:rate=%1/%4:duration=%2,format=rgb24,"
                          "geq=r='20+40*mod(N+%3\\,6)':g='20+40*mod(floor((N+%3)/6)\\,6)':"
                          "b='20+40*mod(floor((N+%3)/36)\\,6)'")
        .arg(rate)
        .arg(seconds)
        .arg(offset)
        .arg(secondsPerFrame);
}

// The number a frame of numberedFrames carries; -1 for black, -2 for
// anything else.
inline int frameNumber(const QImage& frame)
{
    if (frame.isNull())
        return -2;
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    if (c.red() < 12 && c.green() < 12 && c.blue() < 12)
        return -1;
    auto level = [](int v) { return v / 40; };
    for (int v : {c.red(), c.green(), c.blue()}) {
        if (v % 40 < 5 || v % 40 > 35)
            return -2; // between two levels
    }
    return level(c.red()) + 6 * level(c.green()) + 36 * level(c.blue());
}

} // namespace engineclips
