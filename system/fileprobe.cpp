#include "fileprobe.h"

#include "logging.h"

#include <QMetaObject>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

// Shared by the probe and the worker that looks: whichever goes first, the
// other still finds it.
struct FileProbe::Look {
    std::mutex mutex;
    std::condition_variable done;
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

FileProbe::~FileProbe()
{
    for (auto& [path, underWay] : m_underWay) {
        const std::lock_guard lock(underWay.look->mutex);
        underWay.look->owner = nullptr;
    }
}

std::shared_ptr<FileProbe::Look> FileProbe::start(const QString& path)
{
    if (const auto found = m_underWay.find(path); found != m_underWay.end())
        return found->second.look;
    auto look = std::make_shared<Look>();
    look->owner = this;
    UnderWay& underWay = m_underWay[path];
    underWay.look = look;
    underWay.since.start();
    underWay.silence = std::make_unique<QTimer>();
    underWay.silence->setSingleShot(true);
    // Not early: the log says how long it has been.
    underWay.silence->setTimerType(Qt::PreciseTimer);
    connect(underWay.silence.get(), &QTimer::timeout, this, [this, path] { silent(path); });
    underWay.silence->start(kSilenceTold);
    try {
        std::thread([look, path] {
            const PathLook found = lookAt(path);
            const std::lock_guard lock(look->mutex);
            look->answer = found;
            look->done.notify_all();
            if (FileProbe* owner = look->owner)
                QMetaObject::invokeMethod(
                    owner, [owner, path] { owner->arrived(path); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::exception& e) {
        qCWarning(lcDesktop).noquote()
            << QStringLiteral("cannot look at \"%1\": %2").arg(path, QLatin1String(e.what()));
        look->answer = PathLook{};
        QMetaObject::invokeMethod(
            this, [this, path] { arrived(path); }, Qt::QueuedConnection);
    }
    return look;
}

void FileProbe::ask(const QString& path)
{
    start(path);
}

std::optional<PathLook> FileProbe::askAndWait(const QString& path, std::chrono::milliseconds within)
{
    const std::shared_ptr<Look> look = start(path);
    std::unique_lock lock(look->mutex);
    look->done.wait_for(lock, within, [&] { return look->answer.has_value(); });
    return look->answer;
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

void FileProbe::arrived(const QString& path)
{
    const auto found = m_underWay.find(path);
    if (found == m_underWay.end())
        return;
    PathLook look;
    {
        const std::lock_guard lock(found->second.look->mutex);
        look = found->second.look->answer.value_or(PathLook{});
    }
    if (found->second.silenceTold)
        qCInfo(lcDesktop).noquote() << QStringLiteral(
            "\"%1\": its file system answers again, after %2 without an answer")
                                           .arg(path, seconds(found->second.since.elapsed()));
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

bool ProbedExistenceTest::fileExists(const QString& path) const
{
    if (path.isEmpty())
        return false;
    const std::optional<PathLook> look = m_probe->askAndWait(path, kAnswerWithin);
    return look && look->stamp;
}

void ProbedExistenceTest::askFileExists(const QString& path, QObject* context, std::function<void(bool)> answer) const
{
    m_askers.push_back(Asker{path, context, std::move(answer)});
    m_probe->ask(path);
}

void ProbedExistenceTest::answered(const QString& path, const PathLook& look) const
{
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
        if (asker.context)
            asker.answer(look.stamp.has_value());
    }
}
