#pragma once
// Owns the program's windows, of which at most one exists at a time apart
// from the hand-over: the settings window first, then the player.
//
// Error contract: nothing throws out of start() or the hand-overs. A failure
// there (a window or the media engine that cannot be made) shows the
// toolkit's standard error message, unloads every window and finishes with
// exit code 1.

#include "frmconfig.h"
#include "platform.h"

#include <QObject>

#include <memory>
#include <optional>

class FirstTouch;
class Form1;
class LateVideoWatch;

class Launcher final : public QObject {
    Q_OBJECT
public:
    explicit Launcher(const Platform& platform);
    ~Launcher() override;

    // Creates the settings window and runs its load handler, which asks
    // whether the stored video is there and decides on the answer, the
    // event loop going on meanwhile (a share that does not answer within a
    // second counts as no video): either the player takes over unseen, or
    // the settings window is shown. Shown for
    // want of the stored video, it waits for that video as long as nobody
    // touches it: when the video comes, the start runs again, unattended.
    void start();

    FrmConfig* settingsWindow() const { return m_settings.get(); }
    Form1* playerWindow() const { return m_player.get(); }
    // What the program ends with: 0, or 1 after a failure.
    int exitCode() const { return m_exitCode; }

signals:
    // No window is left: the program ends.
    void finished();

private:
    template <class Step> void handOver(Step&& step) noexcept;
    void fail(const QString& what) noexcept;
    void loadSettings();
    // later: told from the event loop rather than from within load().
    void startDecided(FrmConfig* window, FrmConfig::LoadOutcome outcome, bool later);
    void watchForLateVideo();
    void showPlayer();
    void unloadSettings();
    void unloadPlayer();
    void endIfNoWindow();

    Platform m_platform;
    int m_exitCode = 0;
    // Where the settings window's load puts an outcome decided from within
    // the call; null outside it.
    std::optional<FrmConfig::LoadOutcome>* m_decidedAtOnce = nullptr;
    std::unique_ptr<FrmConfig> m_settings;
    // Go before the settings window they watch.
    std::unique_ptr<LateVideoWatch> m_lateVideo;
    std::unique_ptr<FirstTouch> m_firstTouch;
    std::unique_ptr<Form1> m_player;
};
