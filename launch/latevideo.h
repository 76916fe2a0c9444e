#pragma once
// A start that found no video shows the settings window; often the video
// only lives on a drive that is mounted a few seconds later (a USB stick, a
// second disk, a network share, a drive letter that comes late). Until the
// operator touches that window, LateVideoWatch asks the existence test once
// a second whether the stored path has become a regular file, never waiting
// for the answer (a stalled share answers late, or never: no new question
// goes out while one is unanswered); FirstTouch tells it when the window was
// touched, which ends the watch for good.
//
// Error contract: nothing here throws; an existence question that cannot be
// answered is a no.

#include <QObject>
#include <QString>

#include <functional>

class ExistenceTest;
class IntervalTimer;
class QEvent;
class QWidget;

class LateVideoWatch final : public QObject {
    Q_OBJECT
public:
    // Idle: nothing watched (yet). Watching: checking every kIntervalMs.
    // Asking: watching, a check's answer awaited. Appeared: the file is
    // there, the watch has stopped. GivenUp: the window was touched;
    // nothing happens any more.
    enum class State { Idle, Watching, Asking, Appeared, GivenUp };
    static constexpr int kIntervalMs = 1000;

    // Both outlive the watch.
    LateVideoWatch(const ExistenceTest& existence, IntervalTimer& timer);
    ~LateVideoWatch() override;

    // From Idle: watches path from now on. An empty path is never watched.
    void watch(const QString& path);
    // The operator touched the window. Also after Appeared: until the owner
    // acts on it, a touch still keeps the operator's session.
    void touched();
    State state() const { return m_state; }

signals:
    // Once, on entering Appeared; afterMs since watch().
    void appeared(qint64 afterMs);

private:
    void check();
    void answered(bool exists);

    const ExistenceTest& m_existence;
    IntervalTimer& m_timer;
    QString m_path;
    State m_state = State::Idle;
};

// Calls touched() once, at the first thing someone does in a window: a key,
// a click, a wheel turn, text from an input method, a touch, a pen, a drop;
// on the window, its controls, or a list or dialog opened from it. Moving
// the pointer over it is no touch. Needs the application object.
class FirstTouch final : public QObject {
public:
    FirstTouch(QWidget* window, std::function<void()> touched);
    ~FirstTouch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopListening();

    QWidget* m_window = nullptr;
    std::function<void()> m_touched;
    bool m_listening = false;
};
