/*
 * Chooses the video's screen and the screens to black out from a plain list, judges where a cover
 * ended up, and builds that list from Qt. The indexes point into the list passed in, so they hold
 * only for that list and must be worked out again after changed(). CoverPlacement keeps state
 * between calls: ask() sets the target that each liesAt() is measured against.
 */
#include "screens.h"

#include <QGuiApplication>
#include <QScreen>

qsizetype videoScreenIndex(const QList<ScreenInfo>& screens, const QString& wanted)
{
    if (!wanted.isEmpty()) {
        for (qsizetype i = 0; i < screens.size(); ++i) {
            if (screens[i].name == wanted)
                return i;
        }
    }
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens[i].primary)
            return i;
    }
    return screens.isEmpty() ? -1 : 0;
}

QList<qsizetype> screensToCover(
    const QList<ScreenInfo>& screens, qsizetype video, const QStringList& playedByOtherCopies)
{
    QList<qsizetype> covered;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // A screen that shows (part of) the video's area, as a cloned
        // projector does, keeps showing it.
        if (i == video || playedByOtherCopies.contains(screens[i].name)
            || (video >= 0 && screens[i].geometry.intersects(screens[video].geometry)))
            continue;
        covered << i;
    }
    return covered;
}

void CoverPlacement::ask(const QRect& asked, const QRect& videoArea)
{
    m_asked = asked;
    m_videoArea = videoArea;
    m_putBacks = 0;
}

CoverPlacement::Action CoverPlacement::liesAt(const QRect& actual, bool inFrontOfPlayer)
{
    // Lying right does not reset the count, so a window manager that keeps moving the cover still
    // uses up the tries.
    if (actual == m_asked)
        return Action::Stay;
    if (m_putBacks < kPutBacks) {
        ++m_putBacks;
        return Action::PutBack;
    }
    // Reached from the fourth wrong place on: three were answered with PutBack.
    return inFrontOfPlayer && actual.intersects(m_videoArea) ? Action::Withdraw : Action::Stay;
}

QtScreens::QtScreens()
{
    if (!qGuiApp)
        return;
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        // Watched from here on, as the constructor's loop saw only the screens present then.
        watch(screen);
        emit changed();
    });
    // Emitted before the screen is gone from the list: report once the
    // toolkit has finished taking it away.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Screens::changed, Qt::QueuedConnection);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &Screens::changed);
}

void QtScreens::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Screens::changed);
}

QList<ScreenInfo> QtScreens::screens() const
{
    QList<ScreenInfo> list;
    if (!qGuiApp)
        return list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens())
        list.append({screen->name(), screen->geometry(), screen == primary});
    return list;
}
