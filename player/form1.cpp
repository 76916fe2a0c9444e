#include "form1.h"

#include "attempt.h"
#include "desktop.h"
#include "keypreview.h"
#include "logging.h"
#include "mediacontrol.h"
#include "settings.h"

#include <QPalette>

Form1::Form1(const Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_platform(platform)
    , m_media(platform.createMediaControl(this))
    , m_cycle(m_timerLoop, *m_media, [this] { show(); })
    , m_keyPreview(std::make_unique<KeyPreview>(this, [this](int key) { return keyPressed(key); }))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setCursor(Qt::BlankCursor);
    keepOffTaskbar(this);
    resize(m_platform.screen.toPixelsX(7140), m_platform.screen.toPixelsY(5475));
    m_media->widget()->setGeometry(m_platform.screen.toPixelsX(480), m_platform.screen.toPixelsY(360),
        m_platform.screen.toPixelsX(6015), m_platform.screen.toPixelsY(4455));

    connect(&m_timerLoop.timer(), &QTimer::timeout, this, [this] { m_cycle.tick(); });
    connect(m_media.get(), &MediaControl::playStateChange, this, [this](int state) { m_cycle.playStateChange(state); });
    m_timerLoop.setEnabled(true); // as designed; load switches it off
}

Form1::~Form1() = default;

void Form1::load()
{
    attempt([&] { ConfigPath = locateSettings(m_platform.programDir); });
    attempt([&] { m_cycle.setLoopSeconds(toInt16(numericValue(ReadIniString("config", "LoopTime", ConfigPath)))); });
    attempt([&] { m_timerLoop.setEnabled(false); });
    attempt([&] { m_cycle.setVideoPath(ReadIniString("config", "filename", ConfigPath)); });
    qCInfo(lcPlayer).noquote()
        << QStringLiteral("video \"%1\", pause %2 s").arg(m_cycle.videoPath()).arg(m_cycle.loopSeconds());
    attempt([&] {
        // Without a window manager the full-screen state alone does not
        // resize the window: cover the screen by geometry first.
        setGeometry(m_platform.screen.geometry());
        setWindowState(Qt::WindowFullScreen);
    });
    attempt([&] {
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
    });
    attempt([&] { m_media->setURL(m_cycle.videoPath()); });
    attempt([&] {
        m_media->setWidth(m_platform.screen.widthTwips());
        m_media->setHeight(m_platform.screen.heightTwips());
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

bool Form1::keyPressed(int keyAscii)
{
    if (keyAscii != 27)
        return false;
    emit unloaded();
    return true;
}
