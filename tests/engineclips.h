#pragma once
// The real media engine with no video or audio output, and the clips it
// plays, made by ffmpeg.

#include "mpvmediacontrol.h"

#include <QProcess>
#include <QString>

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

// A 320x240 H.264 test picture with AAC sound of `seconds` at `path`.
inline void makeClip(const QString& path, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
        {"-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=size=320x240:rate=25:duration=%1").arg(seconds), "-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-shortest", path});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

} // namespace engineclips
