#pragma once
// The small interfaces through which the windows reach the toolkit and the
// desktop. The real adapters (qtplatform.h) are thin; tests answer these
// with fakes.

#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QUrl;
class QWidget;

// Whether a path names an existing regular file (a folder is not a file),
// asked without waiting for the file system: the GUI thread asks, and goes
// on. Never throws.
class ExistenceTest {
public:
    // How long an asker waits for an answer before it counts the question
    // a no, as a question that cannot be answered is (a stalled share
    // answers late, or never).
    static constexpr std::chrono::milliseconds kAnswerWithin{1000};

    virtual ~ExistenceTest() = default;
    // answer gets it on the asking thread, from within the call or later,
    // and only while context lives. A question that is never answered (a
    // stalled share) never calls answer.
    virtual void askFileExists(const QString& path, QObject* context, std::function<void(bool)> answer) const = 0;
};

// The modal open-file dialog. showOpen() puts the chosen full path into
// fileName; on cancel it throws StepFailed when cancelError is set, and
// otherwise leaves fileName empty.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual void showOpen(QWidget* parent) = 0;

    bool cancelError = false;
    int flags = 0; // 4: hide the read-only check box
    QString filter; // "description|pattern|description|pattern..."
    int filterIndex = 1; // 1-based pair to open on
    QString fileName;
};

// Starts a detached program with an argument list, never through a shell.
// Returns false when the program could not be started.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

// Opens a web address in the desktop's browser; false when nothing opened it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl& url) = 0;
};

// A modal message box with one OK button; returns when it is dismissed.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // The toolkit's standard error message, for a failure nothing handles.
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The title bar and borders the desktop draws around a top-level window.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;
    // Asked before the window is first shown (its native window may be
    // created for the question): answer gets the frame the desktop will
    // draw, in logical pixels; zero margins when no window manager draws
    // one; nullopt when the desktop does not say (in time). From within the
    // call where the answer is known at once, else later from the event
    // loop, which is never held up waiting for it; never once the window
    // has gone. Never throws.
    virtual void askExtentsBeforeShow(QWidget* window, std::function<void(std::optional<QMargins> frame)> answer) = 0;
};

// The screen in logical pixels and its dots per inch: converts twips
// (1/1440 inch) to pixels and back.
class ScreenMetrics {
public:
    ScreenMetrics() = default;
    ScreenMetrics(QRect geometry, double dpiX, double dpiY)
        : m_geometry(geometry)
        , m_dpiX(dpiX)
        , m_dpiY(dpiY)
    {
    }

    QRect geometry() const { return m_geometry; }
    int widthTwips() const { return toTwipsX(m_geometry.width()); }
    int heightTwips() const { return toTwipsY(m_geometry.height()); }
    int toPixelsX(double twips) const { return roundToInt(twips * m_dpiX / 1440.0); }
    int toPixelsY(double twips) const { return roundToInt(twips * m_dpiY / 1440.0); }
    int toTwipsX(double pixels) const { return roundToInt(pixels * 1440.0 / m_dpiX); }
    int toTwipsY(double pixels) const { return roundToInt(pixels * 1440.0 / m_dpiY); }

private:
    static int roundToInt(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

    QRect m_geometry{0, 0, 1024, 768};
    double m_dpiX = 96.0;
    double m_dpiY = 96.0;
};
