// A stand-in for a desktop's screen-saver service on a private session bus:
// prints each inhibition and its release, one line each, with the time it
// arrived (ms since the epoch). Given "hang-inhibit" or "hang-uninhibit",
// it never answers that call, as a hung service would not. It stands in
// for the power manager's inhibition service too, whose lines start with
// "Power", and for GNOME's session manager, whose lines start with
// "Session" (both always answer).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDateTime>
#include <QObject>

#include <cstdio>

class FakeScreenSaver final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit FakeScreenSaver(QString hang)
        : m_hang(std::move(hang))
    {
    }

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        if (m_hang == QLatin1String("hang-inhibit")) {
            print(QStringLiteral("Inhibit %1 unanswered (%2)").arg(application, reason));
            hold();
            return 0;
        }
        print(QStringLiteral("Inhibit %1 cookie %2 (%3)").arg(application).arg(m_next).arg(reason));
        return m_next++;
    }
    void UnInhibit(uint cookie)
    {
        if (m_hang == QLatin1String("hang-uninhibit")) {
            print(QStringLiteral("UnInhibit cookie %1 unanswered").arg(cookie));
            hold();
            return;
        }
        print(QStringLiteral("UnInhibit cookie %1").arg(cookie));
    }

private:
    static void print(const QString& line)
    {
        std::printf("%s at %lld\n", qPrintable(line), QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
    }
    // The caller waits until its own timeout.
    void hold()
    {
        setDelayedReply(true);
        m_held << message();
    }

    QString m_hang;
    uint m_next = 42;
    QList<QDBusMessage> m_held;
};

class FakePowerManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")
public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        std::printf("PowerInhibit %s cookie %u (%s) at %lld\n", qPrintable(application), m_next, qPrintable(reason),
            QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
        return m_next++;
    }
    void UnInhibit(uint cookie)
    {
        std::printf("PowerUnInhibit cookie %u at %lld\n", cookie, QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
    }

private:
    uint m_next = 7;
};

class FakeSessionManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public slots:
    uint Inhibit(const QString& application, uint window, const QString& reason, uint flags)
    {
        std::printf("SessionInhibit %s window %u flags %u cookie %u (%s) at %lld\n", qPrintable(application), window,
            flags, m_next, qPrintable(reason), QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
        return m_next++;
    }
    void Uninhibit(uint cookie)
    {
        std::printf("SessionUninhibit cookie %u at %lld\n", cookie, QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
    }

private:
    uint m_next = 3;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeScreenSaver saver(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePowerManager power;
    FakeSessionManager session;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
        || !bus.registerObject(
            QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"), &power, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.PowerManagement"))
        || !bus.registerObject(QStringLiteral("/org/gnome/SessionManager"), &session, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.gnome.SessionManager")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_screensaver.moc"
