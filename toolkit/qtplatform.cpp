/*
 * Each adapter turns one call from the windows into a Qt or file-system call and gives the result
 * back as a return value, a callback or a field. The open dialog and both message boxes first pass
 * through the shared translator setup, so the Chinese texts are in place before a box is built.
 * The dialog also runs its filter string through the pair parser.
 */
#include "qtplatform.h"

#include "attempt.h"
#include "standarderror.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

void useChineseToolkitTexts()
{
    // Owned by the application, so that a later application loads it anew.
    static QPointer<QTranslator> installed;
    if (installed || !QCoreApplication::instance())
        return;
    auto* translation = new QTranslator(QCoreApplication::instance());
    if (translation->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translation);
    // Set even when the load failed, so a missing translation is tried once per application and
    // not at each dialog.
    installed = translation;
}

bool QtExistenceTest::fileExists(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Both calls follow symbolic links, so a link counts as what it points to; isFile also turns
    // down folders and FIFOs.
    return info.exists() && info.isFile();
}

void QtExistenceTest::askFileExists(const QString& path, QObject* context, std::function<void(bool)> answer) const
{
    // With a null context the answer is never called.
    if (context)
        answer(fileExists(path));
}

NameFilters nameFilters(const QString& filter, int filterIndex)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    NameFilters result;
    // Steps over whole pairs: "A|*.a|B" splits into 3 parts, so i = 0 is taken and i = 2 stops at
    // 3 < 3. An empty filter splits into one part and gives no pairs.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        result.filters << (description.contains(pattern)
                ? description
                : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    if (filterIndex >= 1 && filterIndex <= result.filters.size())
        result.selected = result.filters[filterIndex - 1];
    return result;
}

void QtFileDialog::showOpen(QWidget* parent)
{
    const NameFilters filters = nameFilters(filter, filterIndex);
    useChineseToolkitTexts();
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters.filters);
    if (!filters.selected.isEmpty())
        dialog.selectNameFilter(filters.selected);
    if (flags & 4)
        dialog.setOption(QFileDialog::ReadOnly, false);
    // On cancel fileName is emptied, or with cancelError left as it was while StepFailed goes to
    // the caller.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        if (cancelError)
            throw StepFailed("open dialog cancelled");
        fileName.clear();
        return;
    }
    fileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

bool QtProcessStarter::startDetached(const QString& program, const QStringList& arguments)
{
    const QString found = QStandardPaths::findExecutable(program);
    // The second check lets through a path relative to the working folder, which the PATH search
    // does not find.
    if (found.isEmpty() && !QFileInfo(program).isExecutable())
        return false;
    // A named local, so it lives until startDetached has returned.
    const RealStandardErrorForChildren childStream;
    return QProcess::startDetached(found.isEmpty() ? program : found, arguments);
}

bool QtUrlOpener::openUrl(const QUrl& url)
{
    // The opener is a child process of ours (xdg-open, then a browser).
    const RealStandardErrorForChildren childStream;
    return QDesktopServices::openUrl(url);
}

void QtMessageBox::information(QWidget* parent, const QString& title, const QString& text)
{
    useChineseToolkitTexts();
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtMessageBox::critical(QWidget* parent, const QString& title, const QString& text)
{
    useChineseToolkitTexts();
    QMessageBox::critical(parent, title, text);
}

ScreenMetrics screenMetrics(const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the caller gets default-constructed metrics.
    if (!screen)
        return {};
    return ScreenMetrics(screen->geometry(), screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}
