#pragma once
// Looks at paths (lookAt, filestamp.h) on worker threads, so that a file
// system that stops answering (a hard-mounted network share whose server
// went away, a drive that hangs) never holds up the thread that asks: its
// calls wait for minutes, or for ever.
// - One look per path at a time: asked again while one is under way, the
//   probe waits for that one, so a stall costs one thread, not one a check.
// - A look under way is never waited for at the end: its thread is left to
//   the operating system, which ends it with the process.
// - The log says once when a path's file system has not answered for
//   kSilenceTold, and once when it answers again, with how long it was
//   gone.
//
// Error contract: nothing here throws; a look whose thread cannot be
// started is answered as nothing there.

#include "filestamp.h"
#include "windowservices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;

class FileProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSilenceTold{5000};

    explicit FileProbe(QObject* parent = nullptr);
    ~FileProbe() override;

    // Looks at path; answered() follows on this object's thread, never
    // from within the call.
    void ask(const QString& path);

signals:
    void answered(const QString& path, const PathLook& look);

private:
    struct Look;
    struct UnderWay {
        std::shared_ptr<Look> look;
        QElapsedTimer since;
        std::unique_ptr<QTimer> silence;
        bool silenceTold = false;
    };

    // Queued by a worker once its look has its answer: the looks under way
    // that have one are done. Called by name, so that the worker hands the
    // event loop nothing of its own making: the answer passes under the
    // look's lock alone, the hand-over ThreadSanitizer sees (the toolkit's
    // own queue it cannot).
    Q_INVOKABLE void answersArrived();
    void arrived(const QString& path);
    void silent(const QString& path);

    std::map<QString, UnderWay> m_underWay;
};

// The program's existence test: each question a look through a FileProbe,
// answered when the look is (an empty path at once, as a no). Its askers
// count a look that does not answer within kAnswerWithin as a no.
class ProbedExistenceTest final : public ExistenceTest {
public:
    ProbedExistenceTest();
    ~ProbedExistenceTest() override;

    void askFileExists(const QString& path, QObject* context, std::function<void(bool)> answer) const override;

private:
    struct Asker {
        QString path;
        QPointer<QObject> context;
        std::function<void(bool)> answer;
    };

    void answered(const QString& path, const PathLook& look) const;

    std::unique_ptr<FileProbe> m_probe;
    mutable std::vector<Asker> m_askers;
};
