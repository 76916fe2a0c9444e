#pragma once
// The thin Qt adapters behind the windows' interfaces: Qt's dialogs, file
// information, process start, URL opener and screen metrics.

#include "windowservices.h"

class QScreen;

// Qt's own texts in Chinese (standard buttons read 确定 / 取消, the text
// boxes' menus 复制 / 粘贴), installed the first time a window, box or
// dialog that shows them is made: the unattended player never loads them.
// Needs the application object; never throws.
void useChineseToolkitTexts();

// Asks the file system on the calling thread, and answers askFileExists
// from within the call: for files that cannot stall (the program's own
// folder, tests). The video's path goes through ProbedExistenceTest.
class QtExistenceTest final : public ExistenceTest {
public:
    // The answer askFileExists gives.
    bool fileExists(const QString& path) const;
    void askFileExists(const QString& path, QObject* context, std::function<void(bool)> answer) const override;
};

class QtFileDialog final : public FileDialog {
public:
    void showOpen(QWidget* parent) override;
};

// The dialog's "description|pattern|..." filter as the toolkit's name
// filters, each description keeping its text and gaining its pattern in
// brackets where it lacks it, and the filter of the 1-based filterIndex;
// selected is empty when no pair has that index. An unpaired last piece is
// dropped.
struct NameFilters {
    QStringList filters;
    QString selected;
};
NameFilters nameFilters(const QString& filter, int filterIndex);

class QtProcessStarter final : public ProcessStarter {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

class QtUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

class QtMessageBox final : public MessageBox {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
};

// Logical geometry and DPI of the given screen (the primary one when null).
ScreenMetrics screenMetrics(const QScreen* screen = nullptr);
