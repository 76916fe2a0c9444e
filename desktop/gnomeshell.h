#pragma once
// GNOME Shell hides a window behind its Activities overview, which it
// opens at every login, and keeps drawing its own arrow over a window that
// appeared under a pointer that has not moved since. This brings the
// player into view there: it closes the overview whenever it is open while
// the player runs, and then makes the compositor pick the window under the
// pointer again (a pointer motion of zero through the compositor's own
// remote-desktop input), which takes on the player's blank cursor.
//
// Error contract: nothing throws, nothing waits. Every call is
// asynchronous and never starts a service: without GNOME Shell on the
// session bus nothing happens; a call that fails leaves a debug line.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QDBusMessage;
class QDBusPendingCall;

class GnomeShellFront final : public QObject {
    Q_OBJECT
public:
    explicit GnomeShellFront(QObject* parent = nullptr);
    ~GnomeShellFront() override;

    // The player window is on screen.
    void start();

private slots:
    void shellPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void overviewIs(bool active);
    void nudgePointerSoon(int delayMs);
    void nudgePointer();
    void sessionCall(
        const QString& session, const QString& method, const QVariantList& arguments, std::function<void()> then);
    // then runs on a successful answer, or on any answer.
    enum class Answer { Success, Any };
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage& reply)> then,
        Answer wanted = Answer::Success);

    QDBusConnection m_bus; // the session bus once started
    bool m_started = false;
    bool m_shellPresent = false;
};
