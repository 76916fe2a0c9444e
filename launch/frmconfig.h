#pragma once
// The settings window, the program's first window: the video path, the
// pause as minutes and seconds, and Apply, Shut down and Exit. Its load
// handler decides at start between playback and showing the window.

#include "platform.h"

#include <QWidget>

#include <memory>

class KeyPreview;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class FrmConfig final : public QWidget {
    Q_OBJECT
public:
    explicit FrmConfig(const Platform& platform, QWidget* parent = nullptr);
    ~FrmConfig() override;

    enum class LoadOutcome { StartPlayer, ShowWindow };
    // Fills the window from the settings file, then decides; a step that
    // fails is skipped. ShowWindow has laid out the compact window.
    LoadOutcome load();

    // The operator's actions, also reached from the controls.
    void openClicked();
    void applyClicked();
    void shutdownClicked();
    void exitClicked();
    void logoClicked();

    QLineEdit* Text_video1 = nullptr;
    QComboBox* Combo_Loop_Minute = nullptr;
    QComboBox* Combo_Loop_Second = nullptr;
    QPushButton* Cmd_video1 = nullptr;
    QPushButton* Cmd_config = nullptr;
    QPushButton* Cmd_shutdown = nullptr;
    QPushButton* Cmd_exit = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* Image1 = nullptr;
    QGroupBox* FrameConfig = nullptr;

signals:
    // Apply stored the settings: the owner unloads this window and shows
    // the player without waiting.
    void applied();
    // Exit, Escape, or the title bar's close button: the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    bool keyPressed(int keyAscii);
    void place(QWidget* widget, int left, int top, int width, int height) const;
    void selectPosition(QComboBox* list, qint64 position);

    Platform m_platform;
    std::unique_ptr<KeyPreview> m_keyPreview;
};
