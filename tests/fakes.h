#pragma once
// Fakes of the platform's components, recording what the windows ask.

#include "mediacontrol.h"
#include "platform.h"
#include "qtplatform.h"
#include "settings.h"
#include "intervaltimer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// Records each member the window sets, as "name=value", in order.
class FakeMediaControl final : public MediaControl, public MediaControls {
public:
    explicit FakeMediaControl(QWidget* parent)
        : m_widget(new QWidget(parent))
    {
    }

    void setURL(const QString& path) override
    {
        m_url = path;
        calls << "URL=" + path;
    }
    QString URL() const override { return m_url; }
    MediaControls& controls() override { return *this; }
    // Kept apart from calls: a hint, not a member the window sets.
    void preload(const QString& path) override { preloads << path; }
    void play() override { calls << QStringLiteral("play"); }
    void setStretchToFit(bool on) override { calls << QStringLiteral("stretchToFit=%1").arg(on); }
    void setEnableContextMenu(bool on) override { calls << QStringLiteral("enableContextMenu=%1").arg(on); }
    void setFullScreen(bool on) override { calls << QStringLiteral("fullScreen=%1").arg(on); }
    void setUiMode(const QString& mode) override { calls << "uiMode=" + mode; }
    void setLeft(int twips) override { calls << QStringLiteral("Left=%1").arg(twips); }
    void setTop(int twips) override { calls << QStringLiteral("Top=%1").arg(twips); }
    void setWidth(int twips) override { calls << QStringLiteral("Width=%1").arg(twips); }
    void setHeight(int twips) override { calls << QStringLiteral("Height=%1").arg(twips); }
    void setVisible(bool on) override { calls << QStringLiteral("Visible=%1").arg(on); }
    void setMember(const QString& name, const QVariant&) override
    {
        calls << "member:" + name;
        throw std::runtime_error("no such member");
    }
    QWidget* widget() override { return m_widget; }

    void notify(int state) { emit playStateChange(state); }

    QStringList calls;
    QStringList preloads;

private:
    QString m_url;
    QWidget* m_widget = nullptr; // owned by the parent window
};

// Answers as a desktop would about the frame it draws, at once or when
// told (answerNow); records when it was asked.
class FakeWindowFrame final : public WindowFrame {
public:
    void askExtentsBeforeShow(QWidget* window, std::function<void(std::optional<QMargins>)> answer) override
    {
        ++asked;
        askedWhileShown = askedWhileShown || window->isVisible();
        if (createsWindow)
            window->winId();
        if (answersLater)
            m_answer = std::move(answer);
        else
            answer(extents);
    }
    void answerNow()
    {
        if (const auto answer = std::exchange(m_answer, nullptr))
            answer(extents);
    }
    std::optional<QMargins> extents = QMargins(); // no window manager
    bool createsWindow = false; // the question made the native window
    bool answersLater = false; // only on answerNow()
    int asked = 0;
    bool askedWhileShown = false;

private:
    std::function<void(std::optional<QMargins>)> m_answer;
};

class FakeFileDialog final : public FileDialog {
public:
    void showOpen(QWidget*) override
    {
        ++shown;
        if (!answer.has_value()) {
            if (cancelError)
                throw std::runtime_error("cancelled");
            fileName.clear();
            return;
        }
        fileName = *answer;
    }
    std::optional<QString> answer; // empty: the operator cancels
    int shown = 0;
};

class FakeProcessStarter final : public ProcessStarter {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started << (QStringList{program} + arguments);
        return true;
    }
    QList<QStringList> started;
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class FakeMessageBox final : public MessageBox {
public:
    void information(QWidget*, const QString& title, const QString& text) override { shown << (title + "|" + text); }
    void critical(QWidget*, const QString& title, const QString& text) override { errors << (title + "|" + text); }
    QStringList shown;
    QStringList errors; // the standard error messages
};

// Time moves only when told: advance() runs the ticks that fall due.
class FakeIntervalTimer final : public IntervalTimer {
public:
    void start(int intervalMs, std::function<void()> tick) override
    {
        ++starts;
        interval = intervalMs;
        m_tick = std::move(tick);
        m_startedAt = now;
        m_nextAt = now + intervalMs;
        m_active = true;
    }
    void stop() override
    {
        m_active = false;
        m_tick = nullptr;
    }
    bool isActive() const override { return m_active; }
    qint64 elapsedMs() const override { return now - m_startedAt; }

    void advance(qint64 ms)
    {
        const qint64 end = now + ms;
        while (m_active && interval > 0 && m_nextAt <= end) {
            now = m_nextAt;
            m_nextAt += interval;
            ++ticks;
            // A copy runs: the tick may stop this timer.
            if (const std::function<void()> tick = m_tick)
                tick();
        }
        now = end;
    }

    qint64 now = 0;
    int starts = 0;
    int interval = 0;
    int ticks = 0;

private:
    std::function<void()> m_tick;
    qint64 m_startedAt = 0;
    qint64 m_nextAt = 0;
    bool m_active = false;
};

// The real test on the files it is asked about (QtExistenceTest), which
// answers at once, only when told (answerNow: a share that answers late),
// or never (a stalled share).
class FakeExistenceTest final : public ExistenceTest {
public:
    enum class Answers { AtOnce, WhenTold, Never };
    void askFileExists(const QString& path, QObject* context, std::function<void(bool)> answer) const override
    {
        ++asked;
        if (answers == Answers::AtOnce)
            m_real.askFileExists(path, context, std::move(answer));
        else if (answers == Answers::WhenTold)
            m_pending.push_back(Question{path, context, std::move(answer)});
    }
    // Answers what was asked so far, from the files as they are now.
    void answerNow()
    {
        for (const Question& q : std::exchange(m_pending, {}))
            m_real.askFileExists(q.path, q.context.data(), q.answer);
    }
    Answers answers = Answers::AtOnce;
    mutable int asked = 0;

private:
    struct Question {
        QString path;
        QPointer<QObject> context;
        std::function<void(bool)> answer;
    };
    QtExistenceTest m_real;
    mutable std::vector<Question> m_pending;
};

// A program folder of its own and a platform of fakes; the last media
// control made is kept for inspection.
struct FakePlatform {
    FakePlatform()
    {
        platform.programDir = dir.path();
        platform.screen = ScreenMetrics(QRect(0, 0, 1280, 720), 96, 96);
        platform.createMediaControl = [this](QWidget* parent) -> std::unique_ptr<MediaControl> {
            auto control = std::make_unique<FakeMediaControl>(parent);
            lastMedia = control.get();
            return control;
        };
        platform.existence = &existence;
        platform.fileDialog = &dialog;
        platform.processes = &processes;
        platform.urls = &urls;
        platform.messages = &messages;
        platform.windowFrame = &frame;
        platform.videoWatchTimer = &watchTimer;
    }

    // The settings file beside the program, as the program names it.
    QString iniPath() const { return configPathIn(platform.programDir); }
    void writeIni(const QByteArray& bytes) const
    {
        QFile f(iniPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    QByteArray readIni() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An existing regular file in the program folder.
    QString makeFile(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }

    QTemporaryDir dir;
    // The files it is asked about are real files.
    FakeExistenceTest existence;
    FakeFileDialog dialog;
    FakeProcessStarter processes;
    FakeUrlOpener urls;
    FakeMessageBox messages;
    FakeWindowFrame frame;
    FakeIntervalTimer watchTimer;
    FakeMediaControl* lastMedia = nullptr;
    Platform platform;
};
