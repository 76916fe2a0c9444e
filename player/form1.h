#pragma once
// The player window: borderless, black, covering the screen, its whole
// surface the media control playing the configured video, again and again.
// Escape unloads it.

#include "platform.h"
#include "repeatcycle.h"
#include "timer.h"

#include <QWidget>

#include <memory>

class KeyPreview;
class MediaControl;

class Form1 final : public QWidget {
    Q_OBJECT
public:
    // Throws when the media control cannot be created.
    explicit Form1(const Platform& platform, QWidget* parent = nullptr);
    ~Form1() override;

    // Reads the settings, fills the screen and starts playback; a step
    // that fails is skipped.
    void load();

    qint16 loopSeconds() const { return m_cycle.loopSeconds(); }
    const QString& videoPath() const { return m_cycle.videoPath(); }
    MediaControl& media() { return *m_media; }
    RepeatCycle& cycle() { return m_cycle; }
    LoopTimer& timerLoop() { return m_timerLoop; }

signals:
    // Escape: the owner destroys the window (and ends the program when it
    // was the last one).
    void unloaded();

private:
    bool keyPressed(int keyAscii);

    Platform m_platform;
    // Teardown runs bottom-up: the cycle and timer stop before the media
    // control (and its engine) goes, all before the window itself.
    std::unique_ptr<MediaControl> m_media;
    QtLoopTimer m_timerLoop{1000};
    RepeatCycle m_cycle;
    std::unique_ptr<KeyPreview> m_keyPreview;
};
