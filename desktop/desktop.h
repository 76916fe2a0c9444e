#pragma once
// What an unattended display needs from the desktop: the screen must never
// blank or sleep, the player window stays off the taskbar and in front of
// everything else.
//
// Error contract: nothing here throws or reports; a desktop that offers no
// such control (no X server, no session bus, no screen saver) is simply
// left alone. Nothing here waits on another program: calls to desktop
// services are asynchronous (on Wayland, one round trip to the compositor,
// which shows our windows anyway, when the keep-awake is made and when the
// player is first shown).

#include <QByteArray>
#include <QCursor>
#include <QObject>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// Before the application is made: the window system Qt is to try when the
// one QT_QPA_PLATFORM names cannot start here (its plugin is not installed,
// or there is no such display), as "-platform" and its value for Qt's
// arguments; empty where nothing is to be added. Without QT_QPA_PLATFORM Qt
// follows the session by itself: Wayland first where WAYLAND_DISPLAY is
// set, X11 after it. Given one platform alone, Qt would end the program.
QByteArray platformFallback();

// Holds the display awake for the object's life, changing nothing that
// outlives the process. Realised for the platform the toolkit runs on: on
// X11 the X screen saver and DPMS suspended for this client (the X server
// lifts that when the client goes, crash or not) and xscreensaver told of
// activity at every heartbeat; on X11 and Wayland the desktop's screen
// saver inhibited over D-Bus where a desktop offers it (on Wayland the
// compositor's own idleness is held off on the player's surface, see
// PlayerDesktop); on Windows the display-required execution state.
class DisplayKeepAwake {
public:
    DisplayKeepAwake() = default;
    virtual ~DisplayKeepAwake() = default;
    DisplayKeepAwake(const DisplayKeepAwake&) = delete;
    DisplayKeepAwake& operator=(const DisplayKeepAwake&) = delete;

    // Whether the desktop's screen-saver service has accepted the
    // inhibition (false until its answer has come).
    virtual bool desktopInhibited() const = 0;

    // Well inside the one minute that xscreensaver's settings offer at
    // least: room for an event loop that runs late, and for a timeout set
    // lower by hand in its file.
    static constexpr int kHeartbeatMs = 15000;
};

// The realisation for the platform the running application is on; never
// nullptr. Needs a QGuiApplication.
std::unique_ptr<DisplayKeepAwake> createDisplayKeepAwake();

// Marks a top-level window, before it is first shown, as one that no
// taskbar or pager lists.
void keepOffTaskbar(QWidget* window);

// The cursor of a window over which the pointer must never show:
// Qt::BlankCursor, except on Wayland, where an image with nothing in it
// (Qt 6.4's Wayland platform, given a blank cursor, does not tell the
// compositor, which goes on showing its own arrow; re-check on a Qt
// upgrade whether Qt::BlankCursor hides it there). Needs a
// QGuiApplication.
QCursor invisibleCursor();

// What the player window needs from the desktop around it, for the
// window's life.
class PlayerDesktop : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PlayerDesktop() override = default;

    // The window is on screen. From now on it takes the keyboard focus
    // back from other programs' windows where the window system leaves
    // that to programs (X11); where the desktop hides new windows at login
    // (GNOME's overview) it is brought into view, and, where the desktop
    // keeps its arrow over a new window, made to look again at what is
    // under the pointer. On Wayland the compositor is told not to go idle
    // while the window is in view.
    virtual void shown() = 0;
    // The video plays on the screen named; other copies of the program
    // leave that screen uncovered.
    virtual void playOn(const QString& screenName) = 0;
    // The screens on which another copy of the program plays its video.
    virtual QStringList screensOfOtherCopies() const = 0;
    // Whether black covers are plain windows of their screen's size that
    // keepInPlace keeps below other programs' windows (X11, where a window
    // lies where it asks and window managers keep a full-screen one above
    // all others), rather than full-screen windows on top (where only the
    // full-screen state puts a window on a given screen: Wayland).
    virtual bool coversLieBelow() const { return false; }
    // A black cover, shown, is to lie over area (the screen named), below
    // other programs' windows there, never over videoArea. Where window
    // managers place and stack windows themselves (X11) it is put below the
    // windows there, and looked at once it is mapped and whenever it moves:
    // one that lies elsewhere is put back through putBack (and below again),
    // and one that the window manager keeps over the video's screen, in
    // front of the player, is hidden; the log tells of both. Called again when the cover is to lie
    // elsewhere; it is let go when it is destroyed. Elsewhere it does
    // nothing.
    virtual void keepInPlace(QWidget* cover, const QString& screenName, const QRect& area, const QRect& videoArea,
        std::function<void()> putBack)
    {
        Q_UNUSED(cover);
        Q_UNUSED(screenName);
        Q_UNUSED(area);
        Q_UNUSED(videoArea);
        Q_UNUSED(putBack);
    }

signals:
    void otherCopiesChanged();
};

// The realisation for window on the platform the running application is
// on; nullptr where it has none.
std::unique_ptr<PlayerDesktop> createPlayerDesktop(QWidget* window);
