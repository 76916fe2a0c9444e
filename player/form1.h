#pragma once
// The player window: borderless, black, covering the screen, its whole
// surface the media control playing the configured video, again and again.
// Escape unloads it.
//
// With more than one screen it plays on the one the setting `screen`
// names (as xrandr prints it), else on the primary one, and keeps every
// other screen black, except where another copy of the program plays. It
// follows screens that come, go or change their size.

#include "platform.h"
#include "repeatcycle.h"
#include "looptimer.h"

#include <QWidget>

#include <map>
#include <memory>

class KeyPreview;
class MediaControl;
class PlayerDesktop;
class ScreenCover;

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
    // The screen the video plays on, and the black windows over the others.
    const QString& videoScreen() const { return m_videoScreen; }
    QStringList coveredScreens() const;
    QWidget* cover(const QString& screenName) const;
    MediaControl& media() { return *m_media; }
    RepeatCycle& cycle() { return m_cycle; }
    LoopTimer& timerLoop() { return m_timerLoop; }

signals:
    // Escape: the owner destroys the window (and ends the program when it
    // was the last one).
    void unloaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool keyPressed(int keyAscii);
    QRect videoScreenArea() const;
    // Covers the video's screen and blacks out the others, as they are now.
    void placeOnScreens();

    Platform m_platform;
    QString m_screenName; // the setting: the screen to play on
    QString m_videoScreen; // the screen it plays on
    bool m_toldScreenMissing = false; // warned that the named screen is not there
    // Teardown runs bottom-up: the cycle and timer stop before the media
    // control (and its engine) goes, all before the window itself.
    std::unique_ptr<MediaControl> m_media;
    QtLoopTimer m_timerLoop{1000};
    RepeatCycle m_cycle;
    std::unique_ptr<KeyPreview> m_keyPreview;
    std::unique_ptr<PlayerDesktop> m_desktop;
    std::map<QString, std::unique_ptr<ScreenCover>> m_covers; // by screen name
};
