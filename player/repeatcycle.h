#pragma once
// Plays the video again after the pause: a stop or end of the media starts
// the one-second timer; at the tick that completes the pause the file is
// reloaded and played, and the timer goes off until the next end. One tick
// ahead of the restart the media control is told which file comes, so that
// it can have the first frame ready.

#include <QString>
#include <QtGlobal>

#include <functional>

class LoopTimer;
class MediaControl;

class RepeatCycle {
public:
    // showWindow brings the player window up again after a restart.
    RepeatCycle(LoopTimer& timer, MediaControl& media, std::function<void()> showWindow);

    // The pause in seconds and the file; set once when the window loads.
    void setLoopSeconds(qint16 seconds) { m_loopSeconds = seconds; }
    qint16 loopSeconds() const { return m_loopSeconds; }
    void setVideoPath(const QString& path) { m_videoPath = path; }
    const QString& videoPath() const { return m_videoPath; }
    qint16 elapsedSeconds() const { return m_elapsedSeconds; }

    // The media control's play-state notification.
    void playStateChange(int newState);
    // One tick of the timer; skips steps that fail.
    void tick();

private:
    bool restartsAtNextTick() const;
    void hintNextFile();

    LoopTimer& m_timer;
    MediaControl& m_media;
    std::function<void()> m_showWindow;
    qint16 m_loopSeconds = 0;
    QString m_videoPath;
    qint16 m_elapsedSeconds = 0;
};
