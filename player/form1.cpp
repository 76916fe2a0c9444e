#include "form1.h"

#include "attempt.h"
#include "desktop.h"
#include "keypreview.h"
#include "logging.h"
#include "mediacontrol.h"
#include "screens.h"
#include "settings.h"

#include <QPalette>
#include <QShowEvent>

#include <limits>
#include <stdexcept>

namespace {

void paintBlack(QWidget* window)
{
    window->setAutoFillBackground(true);
    QPalette black = window->palette();
    black.setColor(QPalette::Window, Qt::black);
    window->setPalette(black);
}

// Makes a top-level window fill area, full screen, with or without a window
// manager. Without one the full-screen state does not resize the window,
// so the geometry goes first; a window manager keeps a full-screen window
// on its screen, so one that moves to another screen leaves the state
// for the move.
void fillArea(QWidget* window, const QRect& area)
{
    if (window->isFullScreen() && window->geometry() == area)
        return;
    if (window->isVisible() && window->isFullScreen() && !area.contains(window->geometry().center()))
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    window->setGeometry(area);
    window->setWindowState(window->windowState() | Qt::WindowFullScreen);
}

// A pause set by hand that the cycle cannot honour keeps its old effect,
// but the operator is told what that is.
void logPauseTheCycleCannotHonour(double stored, qint16 pause)
{
    if (pause < 0) {
        qCWarning(lcPlayer).noquote() << QStringLiteral(
            "the pause of %1 s is negative: the video plays once and then the screen stays black")
                                             .arg(pause);
        return;
    }
    try {
        (void)toInt16(stored);
    } catch (const std::out_of_range&) {
        qCWarning(lcPlayer).noquote() << QStringLiteral(
            "the pause of %1 s is more than the cycle can count (%2 s at most): read as 0")
                                             .arg(QString::number(stored, 'g', 15))
                                             .arg(std::numeric_limits<qint16>::max());
    }
}

} // namespace

// A black window over a screen the video does not play on, without a
// cursor and off the taskbar; it never takes the focus, and Escape there
// ends the program too. It hides the desktop there, never another
// program's window: where the desktop keeps it below them (X11) it is a
// plain window of the screen's size, for window managers keep a full-screen
// one above all others (xfwm4 even when it has no focus); elsewhere it is
// full screen and on top, as only that puts a window on a given screen.
class ScreenCover final : public QWidget {
public:
    ScreenCover(const QRect& area, bool below, std::function<bool(int)> keys)
        : QWidget(nullptr,
            Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                | (below ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint))
        , m_below(below)
        , m_keyPreview(this, std::move(keys))
    {
        setObjectName(QStringLiteral("ScreenCover"));
        setWindowTitle(QStringLiteral("loopplayer"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        paintBlack(this);
        setCursor(invisibleCursor());
        keepOffTaskbar(this);
        cover(area);
    }

    void cover(const QRect& area)
    {
        if (m_below)
            setGeometry(area);
        else
            fillArea(this, area);
    }

private:
    const bool m_below;
    KeyPreview m_keyPreview;
};

Form1::Form1(const Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_platform(platform)
    , m_media(platform.createMediaControl(this))
    , m_cycle(m_timerLoop, *m_media, [this] { show(); })
    , m_keyPreview(std::make_unique<KeyPreview>(this, [this](int key) { return keyPressed(key); }))
    , m_desktop(platform.createPlayerDesktop ? platform.createPlayerDesktop(this) : nullptr)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setCursor(invisibleCursor());
    keepOffTaskbar(this);
    resize(m_platform.screen.toPixelsX(7140), m_platform.screen.toPixelsY(5475));
    m_media->widget()->setGeometry(m_platform.screen.toPixelsX(480), m_platform.screen.toPixelsY(360),
        m_platform.screen.toPixelsX(6015), m_platform.screen.toPixelsY(4455));

    connect(&m_timerLoop.timer(), &QTimer::timeout, this, [this] { m_cycle.tick(); });
    connect(m_media.get(), &MediaControl::playStateChange, this, [this](int state) { m_cycle.playStateChange(state); });
    m_timerLoop.setEnabled(true); // as designed; load switches it off
}

Form1::~Form1() = default;

QStringList Form1::coveredScreens() const
{
    QStringList names;
    for (const auto& [name, cover] : m_covers)
        names << name;
    return names;
}

QWidget* Form1::cover(const QString& screenName) const
{
    const auto found = m_covers.find(screenName);
    return found == m_covers.end() ? nullptr : found->second.get();
}

QRect Form1::videoScreenArea() const
{
    const QList<ScreenInfo> screens = m_platform.screens ? m_platform.screens->screens() : QList<ScreenInfo>();
    const qsizetype video = videoScreenIndex(screens, m_screenName);
    return video < 0 ? m_platform.screen.geometry() : screens[video].geometry;
}

void Form1::load()
{
    attempt([&] { ConfigPath = locateSettings(m_platform.programDir); });
    double storedPause = 0;
    attempt([&] {
        storedPause = numericValue(ReadIniString("config", "LoopTime", ConfigPath));
        m_cycle.setLoopSeconds(toInt16(storedPause));
    });
    attempt([&] { m_timerLoop.setEnabled(false); });
    attempt([&] { m_cycle.setVideoPath(ReadIniString("config", "filename", ConfigPath)); });
    qCInfo(lcPlayer).noquote()
        << QStringLiteral("video \"%1\", pause %2 s").arg(m_cycle.videoPath()).arg(m_cycle.loopSeconds());
    logPauseTheCycleCannotHonour(storedPause, m_cycle.loopSeconds());
    attempt([&] { m_screenName = ReadIniString("config", "screen", ConfigPath); });
    attempt([&] {
        fillArea(this, videoScreenArea());
        // From now on the window follows the screens; the other screens are
        // blacked out once it is shown.
        if (m_platform.screens)
            connect(m_platform.screens, &Screens::changed, this, [this] { attempt([&] { placeOnScreens(); }); });
        if (m_desktop)
            connect(m_desktop.get(), &PlayerDesktop::otherCopiesChanged, this,
                [this] { attempt([&] { placeOnScreens(); }); });
    });
    attempt([&] { paintBlack(this); });
    attempt([&] { m_media->setURL(m_cycle.videoPath()); });
    attempt([&] {
        // The screen's size in twips, of the screen it plays on; converted
        // as the control converts them back.
        const QRect area = videoScreenArea();
        m_media->setWidth(m_platform.screen.toTwipsX(area.width()));
        m_media->setHeight(m_platform.screen.toTwipsY(area.height()));
    });
    attempt([&] { m_media->setStretchToFit(true); });
    attempt([&] { m_media->setEnableContextMenu(false); });
    attempt([&] { m_media->setFullScreen(true); });
    attempt([&] { m_media->setUiMode(QStringLiteral("None")); });
    attempt([&] {
        m_media->setTop(0);
        m_media->setLeft(0);
    });
    attempt([&] { m_media->setMember(QStringLiteral("EnableFullScreenControls"), false); });
}

void Form1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    attempt([&] { placeOnScreens(); });
    if (m_desktop)
        attempt([&] { m_desktop->shown(); });
}

void Form1::placeOnScreens()
{
    const QList<ScreenInfo> screens = m_platform.screens ? m_platform.screens->screens() : QList<ScreenInfo>();
    const qsizetype video = videoScreenIndex(screens, m_screenName);
    if (video < 0)
        return;
    const ScreenInfo& here = screens[video];
    // Said once each time the screen named goes missing: the video is not
    // where the settings put it.
    const bool missing = !m_screenName.isEmpty() && here.name != m_screenName;
    if (missing && !m_toldScreenMissing) {
        QStringList names;
        for (const ScreenInfo& screen : screens)
            names << screen.name;
        qCWarning(lcPlayer).noquote() << QStringLiteral("screen \"%1\" is not there (the screens are %2): the video "
                                                        "plays on %3")
                                             .arg(m_screenName, names.join(QStringLiteral(", ")), here.name);
    }
    m_toldScreenMissing = missing;
    m_videoScreen = here.name;
    fillArea(this, here.geometry);
    // The picture follows the window at once, playing or paused.
    m_media->setWidth(m_platform.screen.toTwipsX(here.geometry.width()));
    m_media->setHeight(m_platform.screen.toTwipsY(here.geometry.height()));
    if (m_desktop)
        m_desktop->playOn(here.name);
    if (!isVisible())
        return;

    const QStringList others = m_desktop ? m_desktop->screensOfOtherCopies() : QStringList();
    std::map<QString, std::unique_ptr<ScreenCover>> covers;
    for (const qsizetype i : screensToCover(screens, video, others)) {
        const ScreenInfo& screen = screens[i];
        auto kept = m_covers.find(screen.name);
        ScreenCover* cover = nullptr;
        if (kept != m_covers.end()) {
            cover = kept->second.get();
            cover->cover(screen.geometry);
            covers.emplace(screen.name, std::move(kept->second));
        } else {
            auto made = std::make_unique<ScreenCover>(
                screen.geometry, m_desktop && m_desktop->coversLieBelow(), [this](int key) { return keyPressed(key); });
            cover = made.get();
            cover->show();
            covers.emplace(screen.name, std::move(made));
        }
        if (m_desktop)
            m_desktop->keepInPlace(cover, screen.name, screen.geometry, here.geometry,
                [cover, area = screen.geometry] { cover->cover(area); });
    }
    // Covers of screens gone, now playing or played on by another copy go.
    m_covers = std::move(covers);
}

bool Form1::keyPressed(int keyAscii)
{
    if (keyAscii != 27)
        return false;
    emit unloaded();
    return true;
}
