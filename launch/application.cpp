#include "application.h"

#include "desktop.h"
#include "launcher.h"
#include "qtplatform.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <clocale>
#include <exception>

namespace {

// No exception may cross the event loop: a handler without a rule for its
// failures ends the program with the toolkit's error message instead.
class LoopApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            fail(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            fail(QStringLiteral("unknown error"));
        }
        return false;
    }

private:
    void fail(const QString& what)
    {
        if (m_failed)
            return;
        m_failed = true;
        QMessageBox::critical(nullptr, applicationName(), QStringLiteral("运行时错误：") + what);
        exit(1);
    }

    bool m_failed = false;
};

} // namespace

int runLoopPlayer(int argc, char** argv)
{
    LoopApplication app(argc, argv);
    // libmpv needs C number formatting; under zh_CN it refuses to start.
    std::setlocale(LC_NUMERIC, "C");
    app.setApplicationName(QStringLiteral("loopplayer"));
    // The launcher decides when the program ends, not the last window.
    app.setQuitOnLastWindowClosed(false);

    QTranslator qtTranslation;
    if (qtTranslation.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslation);

    // The screen stays awake as long as the program runs.
    const DisplayKeepAwake awake;
    QtPlatform platform;
    Launcher launcher(platform.platform());
    QObject::connect(&launcher, &Launcher::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    try {
        launcher.start();
    } catch (const std::exception& e) {
        QMessageBox::critical(
            nullptr, app.applicationName(), QStringLiteral("运行时错误：") + QString::fromLocal8Bit(e.what()));
        return 1;
    }
    return app.exec();
}
