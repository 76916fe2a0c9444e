#pragma once
// The desktop's screens (monitors), as the player window sees them: which
// there are, where, and which is the primary one; and the choice of the
// screen the video plays on.
//
// Error contract: nothing here throws; a desktop without screens yields
// an empty list.

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

struct ScreenInfo {
    QString name; // the output's name as xrandr prints it, e.g. "HDMI-1"
    QRect geometry; // logical pixels on the desktop
    bool primary = false;

    bool operator==(const ScreenInfo&) const = default;
};

// The screen the video plays on: the one named wanted, else the primary,
// else the first; -1 for an empty list.
qsizetype videoScreenIndex(const QList<ScreenInfo>& screens, const QString& wanted);

// The screens to black out while the video plays on screens[video]: every
// other one, except those on which another copy of the program plays and
// those that show part of the video's area (a clone).
QList<qsizetype> screensToCover(
    const QList<ScreenInfo>& screens, qsizetype video, const QStringList& playedByOtherCopies);

class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Screens() override = default;

    virtual QList<ScreenInfo> screens() const = 0;

signals:
    // A screen came or went, changed its size or place, or the primary
    // one changed.
    void changed();
};

// The screens of the running QGuiApplication.
class QtScreens final : public Screens {
    Q_OBJECT
public:
    QtScreens();
    QList<ScreenInfo> screens() const override;

private:
    void watch(class QScreen* screen);
};
