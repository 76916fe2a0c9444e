/*
 * Each look runs on a detached thread and its result comes back to the probe's thread. ask puts an
 * entry in m_underWay and starts the worker; the worker stores its result in the shared Look and
 * queues answersArrived, which passes every finished path to arrived, and arrived drops the entry
 * and emits answered. The worker touches only the Look, under its mutex, never the map.
 * ProbedExistenceTest sits on top: it lists who asked about which path and turns one answer into a
 * yes or no for each of them.
 */
#include "fileprobe.h"

#include "logging.h"

#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// Shared by the probe and the worker that looks: whichever goes first, the
// other still finds it.
struct FileProbe::Look {
    std::mutex mutex;
    // Empty while the look is running. A PathLook without a stamp is an answer too, so "nothing
    // there" and "not yet known" stay apart.
    std::optional<PathLook> answer;
    // Cleared by the probe when it goes; the worker tells it the answer only
    // while it is there (the lock keeps it there while the answer is posted).
    FileProbe* owner = nullptr;
};

namespace {

QString seconds(qint64 ms)
{
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

} // namespace

FileProbe::FileProbe(QObject* parent)
    : QObject(parent)
{
}

// Disowns the looks without waiting for them. Under the lock a worker has either posted already,
// and Qt drops that call with this object, or it will find owner null.
FileProbe::~FileProbe()
{
    for (auto& [path, underWay] : m_underWay) {
        const std::lock_guard lock(underWay.look->mutex);
        underWay.look->owner = nullptr;
    }
}

void FileProbe::ask(const QString& path)
{
    // The first question's clock and timer run on, so repeats do not put off the silence warning.
    if (m_underWay.contains(path))
        return;
    auto look = std::make_shared<Look>();
    look->owner = this;
    UnderWay& underWay = m_underWay[path];
    underWay.look = look;
    underWay.since.start();
    underWay.silence = std::make_unique<QTimer>();
    underWay.silence->setSingleShot(true);
    // Not early: the log says how long it has been.
    underWay.silence->setTimerType(Qt::PreciseTimer);
    // The timer belongs to the map entry, so erasing the entry also calls off the warning.
    connect(underWay.silence.get(), &QTimer::timeout, this, [this, path] { silent(path); });
    underWay.silence->start(kSilenceTold);
    try {
        std::thread([look, path] {
            const PathLook found = lookAt(path);
            // Locked only after the look is done: held during it, a stalled file system would
            // block the destructor and answersArrived as well.
            const std::lock_guard lock(look->mutex);
            look->answer = found;
            if (FileProbe* owner = look->owner)
                QMetaObject::invokeMethod(owner, "answersArrived", Qt::QueuedConnection);
        }).detach();
    } catch (const std::exception& e) {
        qCWarning(lcDesktop).noquote()
            << QStringLiteral("cannot look at \"%1\": %2").arg(path, QLatin1String(e.what()));
        // No worker was started, so no lock is needed. The answer is still queued, to arrive after
        // ask has returned.
        look->answer = PathLook{};
        QMetaObject::invokeMethod(this, "answersArrived", Qt::QueuedConnection);
    }
}

void FileProbe::silent(const QString& path)
{
    const auto found = m_underWay.find(path);
    if (found == m_underWay.end())
        return;
    found->second.silenceTold = true;
    qCWarning(lcDesktop).noquote() << QStringLiteral(
        "\"%1\": its file system has not answered for %2 (a network share or drive that went away?)")
                                          .arg(path, seconds(found->second.since.elapsed()));
}

void FileProbe::answersArrived()
{
    std::vector<QString> answered;
    // The paths are gathered first because arrived erases from this map and its receivers may add
    // to it. Two workers done before the first queued call are both served by it; the second call
    // then finds nothing.
    for (const auto& [path, underWay] : m_underWay) {
        const std::lock_guard lock(underWay.look->mutex);
        if (underWay.look->answer)
            answered.push_back(path);
    }
    for (const QString& path : answered)
        arrived(path);
}

void FileProbe::arrived(const QString& path)
{
    // (A look asked anew from an earlier answer's receiver may be under
    // way for this path by now.)
    const auto found = m_underWay.find(path);
    if (found == m_underWay.end())
        return;
    // Copied out and unlocked before the erase below, which may free the Look with its mutex.
    PathLook look;
    {
        const std::lock_guard lock(found->second.look->mutex);
        if (!found->second.look->answer)
            return;
        look = *found->second.look->answer;
    }
    if (found->second.silenceTold)
        qCInfo(lcDesktop).noquote() << QStringLiteral(
            "\"%1\": its file system answers again, after %2 without an answer")
                                           .arg(path, seconds(found->second.since.elapsed()));
    // Erased before the signal, so that a receiver asking for the same path again starts a new
    // look.
    m_underWay.erase(found);
    emit answered(path, look);
}

ProbedExistenceTest::ProbedExistenceTest()
    : m_probe(std::make_unique<FileProbe>())
{
    QObject::connect(m_probe.get(), &FileProbe::answered, m_probe.get(),
        [this](const QString& path, const PathLook& look) { answered(path, look); });
}

ProbedExistenceTest::~ProbedExistenceTest() = default;

void ProbedExistenceTest::askFileExists(const QString& path, QObject* context, std::function<void(bool)> answer) const
{
    if (path.isEmpty()) {
        if (context)
            answer(false);
        return;
    }
    m_askers.push_back(Asker{path, context, std::move(answer)});
    m_probe->ask(path);
}

void ProbedExistenceTest::answered(const QString& path, const PathLook& look) const
{
    // Moved out before anyone is called, since an answer may ask again and so change m_askers.
    std::vector<Asker> due;
    for (auto it = m_askers.begin(); it != m_askers.end();) {
        if (it->path == path) {
            due.push_back(std::move(*it));
            it = m_askers.erase(it);
        } else {
            ++it;
        }
    }
    for (const Asker& asker : due) {
        // Checked just before each call, as an earlier answer may have destroyed this context. A
        // folder is present but has no stamp, so it counts as a no.
        if (asker.context)
            asker.answer(look.stamp.has_value());
    }
}
