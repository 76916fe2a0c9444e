#pragma once
// The settings window, the program's first window: the video path, the
// pause as minutes and seconds, and Apply, Shut down and Exit. Its load
// handler decides at start between playback and showing the window.

#include "platform.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KeyPreview;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class FrmConfig final : public QWidget {
    Q_OBJECT
public:
    // When the window gets its controls, fonts and logo: at once, or only
    // once it is going to be seen (by load() choosing ShowWindow, or by
    // showing it), so that an unattended start never builds what nobody
    // sees. Until then the control members are null.
    enum class MakeUp { AtOnce, WhenShown };
    explicit FrmConfig(const Platform& platform, QWidget* parent = nullptr, MakeUp makeUp = MakeUp::AtOnce);
    ~FrmConfig() override;

    enum class LoadOutcome { StartPlayer, ShowWindow };
    // Fills the window from the settings file, then asks whether the stored
    // video is there and decides on the answer: decided gets the outcome
    // once, from within the call when the answer is known at once, else
    // from the event loop, at the latest ExistenceTest::kAnswerWithin later
    // (no answer by then counts as no video). A step that fails is
    // skipped. ShowWindow has laid out the compact window. A window not
    // made up yet keeps what it read for its controls, which get it when
    // they are made, before anything is visible.
    void load(std::function<void(LoadOutcome)> decided = {});
    // After ShowWindow: shows the window once it is laid out, which waits
    // for the desktop's word on its frame (at once when that has come).
    void showOncePlaced();
    // The video path load() read from the settings.
    const QString& storedPath() const { return m_storedPath; }

    void setVisible(bool visible) override;

    // The operator's actions, also reached from the controls. Apply asks
    // whether the video is there and acts on the answer (no answer within
    // ExistenceTest::kAnswerWithin counts as no video); a click while its
    // question is under way does nothing.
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
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeUp();
    void buildControls();
    bool keyPressed(int keyAscii);
    void place(QWidget* widget, int left, int top, int width, int height) const;
    void showSelectedEntry(QComboBox* list);
    void selectPosition(QComboBox* list, std::optional<int>& kept, int entries, qint64 position);
    void placeInFrame(std::optional<QMargins> frame);
    // The one existence question under way: for whom, the path, and the
    // answer (nullopt: none came in time).
    enum class Question { None, Start, Apply };
    void ask(Question question, const QString& path);
    void answered(quint64 serial, std::optional<bool> exists);
    void decideStart(std::optional<bool> exists);
    void applyChecked(bool exists);

    Platform m_platform;
    std::unique_ptr<KeyPreview> m_keyPreview;
    bool m_madeUp = false;
    QString m_storedPath;
    // What load() read for controls that did not exist yet.
    std::optional<QString> m_keptPath;
    std::optional<int> m_keptMinute;
    std::optional<int> m_keptSecond;
    // The window frame the size limits were last given with (resizeEvent).
    QMargins m_frameOfLimits;
    // Laying the window out in the frame the desktop draws: NotAsked until
    // load() asks for it, then Asked until the answer, ShowWhenPlaced when
    // it is to be shown then, and Placed.
    enum class Placing { NotAsked, Asked, ShowWhenPlaced, Placed };
    Placing m_placing = Placing::NotAsked;
    Question m_question = Question::None;
    // Tells a question's answer from a late one to an earlier question.
    quint64 m_questionSerial = 0;
    QString m_askedPath;
    // The path box as Apply was clicked.
    QString m_applyText;
    std::unique_ptr<QTimer> m_answerDeadline;
    std::function<void(LoadOutcome)> m_decided;
};
