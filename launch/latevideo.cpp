#include "latevideo.h"

#include "logging.h"
#include "windowservices.h"
#include "intervaltimer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <exception>

namespace {

QString seconds(qint64 ms)
{
    // Divides as a double to keep the tenths: 2300 ms gives "2.3", where integer division would
    // give 2.
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1);
}

} // namespace

LateVideoWatch::LateVideoWatch(const ExistenceTest& existence, IntervalTimer& timer)
    : m_existence(existence)
    , m_timer(timer)
{
}

LateVideoWatch::~LateVideoWatch()
{
    if (m_state == State::Watching || m_state == State::Asking)
        m_timer.stop();
}

void LateVideoWatch::watch(const QString& path)
{
    if (m_state != State::Idle || path.isEmpty())
        return;
    m_path = path;
    m_state = State::Watching;
    m_timer.start(kIntervalMs, [this] { check(); });
    qCInfo(lcLaunch).noquote() << QStringLiteral(
        "waiting for \"%1\" to appear (a drive that comes late), until the settings window is touched")
                                      .arg(m_path);
}

void LateVideoWatch::touched()
{
    if (m_state != State::Watching && m_state != State::Asking && m_state != State::Appeared)
        return;
    if (m_state != State::Appeared)
        m_timer.stop();
    qCInfo(lcLaunch).noquote() << QStringLiteral("the settings window was touched %1 s after the start: no longer "
                                                 "waiting for the video")
                                      .arg(seconds(m_timer.elapsedMs()));
    m_state = State::GivenUp;
}

void LateVideoWatch::check()
{
    if (m_state != State::Watching)
        return;
    m_state = State::Asking;
    m_existence.askFileExists(m_path, this, [this](bool exists) { answered(exists); });
}

void LateVideoWatch::answered(bool exists)
{
    if (m_state != State::Asking)
        return;
    if (!exists) {
        m_state = State::Watching;
        return;
    }
    const qint64 after = m_timer.elapsedMs();
    m_timer.stop();
    m_state = State::Appeared;
    qCInfo(lcLaunch).noquote() << QStringLiteral(
        "video \"%1\" appeared %2 s after the start; nobody has touched the settings window, "
        "so the player takes over")
                                      .arg(m_path, seconds(after));
    emit appeared(after);
}

FirstTouch::FirstTouch(QWidget* window, std::function<void()> touched)
    : m_window(window)
    , m_touched(std::move(touched))
{
    // Filtering at the application also catches events of popups and dialogs, which a filter on
    // the window alone would miss.
    if (auto* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
        m_listening = true;
    }
}

FirstTouch::~FirstTouch()
{
    stopListening();
}

void FirstTouch::stopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool FirstTouch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Drop:
        break;
    default:
        return false;
    }
    // Parents across window boundaries too: a list's popup and a dialog
    // opened from the window lead back to it.
    bool ours = false;
    // A button in a dialog opened from the window matches in two steps up: button, dialog, window.
    for (QObject* o = watched; o && !ours; o = o->parent())
        ours = o == m_window;
    if (!ours || !m_listening)
        return false;
    // Comes before the callback, so that events handled while it runs cannot call it again.
    stopListening();
    // The event goes on to its control whatever happens here.
    try {
        m_touched();
    } catch (const std::exception& e) {
        qCWarning(lcLaunch).noquote() << "after the settings window's first touch:" << e.what();
    }
    return false;
}
