// A stand-in for a desktop's screen-saver service on a private session bus:
// prints each inhibition and its release, one line each.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

#include <cstdio>

class FakeScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        std::printf("Inhibit %s cookie %u (%s)\n", qPrintable(application), m_next, qPrintable(reason));
        std::fflush(stdout);
        return m_next++;
    }
    void UnInhibit(uint cookie)
    {
        std::printf("UnInhibit cookie %u\n", cookie);
        std::fflush(stdout);
    }

private:
    uint m_next = 42;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeScreenSaver saver;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_screensaver.moc"
