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

// Where a black cover lies against where it was asked to lie. Window
// managers may place a window themselves (xfwm4 keeps a new one on the
// part of the desktop it knows of, the video's screen among them): a cover
// that lies elsewhere is put back a few times, and then, if it lies over
// the video's screen and in front of the player there, withdrawn, so that
// the video stays in view. Behind the player it does no harm and stays.
class CoverPlacement {
public:
    static constexpr int kPutBacks = 3;
    enum class Action {
        Stay, // where asked, or out of the video's way after the put-backs
        PutBack, // ask for the place again
        Withdraw, // hide it: the window manager keeps it over the video
    };

    // A new cover, or one asked to lie somewhere else: the put-backs start
    // again.
    void ask(const QRect& asked, const QRect& videoArea);
    // What to do now that the cover lies at actual, in front of the player
    // window or not. Never throws.
    Action liesAt(const QRect& actual, bool inFrontOfPlayer);
    // How many put-backs were asked since ask(): the first is the one to
    // tell of.
    int putBacks() const { return m_putBacks; }
    const QRect& asked() const { return m_asked; }

private:
    QRect m_asked;
    QRect m_videoArea;
    int m_putBacks = 0;
};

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
