#pragma once
// The real media engine with no video or audio output (or with an output
// that writes each frame it shows to a folder), and the clips it plays,
// made by ffmpeg.

#include "mpvmediacontrol.h"

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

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

// Runs program; a failure to start or a failing exit fails the test.
inline void runProgram(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    ASSERT_TRUE(process.waitForFinished(60000))
        << program.toStdString() << " did not run: " << process.errorString().toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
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
// its channels one of six levels (0..215), far enough apart for any codec.
inline QString numberedFrames(double seconds, int rate = 25, int offset = 0)
{
    return QStringLiteral("color=black:size=64x64:rate=%1:duration=%2,format=rgb24,"
                          "geq=r='20+40*mod(N+%3\\,6)':g='20+40*mod(floor((N+%3)/6)\\,6)':b='20+40*floor((N+%3)/36)'")
        .arg(rate)
        .arg(seconds)
        .arg(offset);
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
