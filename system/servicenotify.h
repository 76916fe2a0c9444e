#pragma once
// Tells the service manager that runs the program (a systemd unit of
// Type=notify) that it is up, and, where the unit has a watchdog, that its
// GUI thread still turns: a keep-alive from a timer of that thread at half
// the watchdog's interval, so that an event loop that stops (whatever holds
// it) gets the program restarted. Datagrams to $NOTIFY_SOCKET, never waited
// for. Without the manager's variables (not started by systemd, on Windows)
// nothing is sent.
//
// Error contract: nothing here throws; a datagram that cannot be sent is
// dropped (a debug line, once).

#include <QObject>
#include <QTimer>

#include <chrono>

class ServiceNotifier final : public QObject {
    Q_OBJECT
public:
    // Reads the manager's variables; keep-alives start with the event loop.
    explicit ServiceNotifier(QObject* parent = nullptr);
    ~ServiceNotifier() override;

    // The program is up: said once, from the event loop.
    void ready();
    // The program is ending: keep-alives stop.
    void stopping();

    // The keep-alives' interval; zero where none are due.
    std::chrono::milliseconds keepAliveInterval() const { return m_keepAlive; }

private:
    void send(const char* state);

    int m_socket = -1;
    QByteArray m_address; // a sockaddr_un
    std::chrono::milliseconds m_keepAlive{0};
    QTimer m_timer;
    bool m_failureTold = false;
};
