#pragma once
// The media player control behind the player window: the members the window
// uses, with their published names, and the play-state notification.
//
// Error contract: setters never throw except setMember() for a member the
// control does not have (StepFailed). Playback problems (missing, unreadable
// or unplayable file, the engine giving up) never throw either: they arrive
// as playStateChange(Stopped), after the call that caused them has returned.

#include <QObject>
#include <QString>
#include <QVariant>

class QWidget;

namespace PlayState {
// The control's play-state codes that matter here.
inline constexpr int Stopped = 1;
inline constexpr int Playing = 3;
inline constexpr int MediaEnded = 8;
} // namespace PlayState

// The control's playback interface, reached through controls().
class MediaControls {
public:
    virtual ~MediaControls() = default;
    // Starts playback of the loaded file.
    virtual void play() = 0;
};

class MediaControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaControl() override = default;

    // Setting URL opens the file and, with automatic start, plays it from
    // its beginning; setting it again reloads the file (a control may go
    // back to the start of a file it still holds open, when the file has
    // not changed since it was opened).
    virtual void setURL(const QString& path) = 0;
    virtual QString URL() const = 0;
    virtual MediaControls& controls() = 0;
    // A hint that URL is about to be set to path: the control may open it
    // now, paused on its first frame and out of sight, so that setting URL
    // only has to show and start it. What is loaded is replaced without a
    // report, and nothing is reported for the hinted file until URL is set.
    virtual void preload(const QString& path) = 0;

    virtual void setStretchToFit(bool on) = 0;
    virtual void setEnableContextMenu(bool on) = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual void setUiMode(const QString& mode) = 0;

    // Placement inside the window, in twips.
    virtual void setLeft(int twips) = 0;
    virtual void setTop(int twips) = 0;
    virtual void setWidth(int twips) = 0;
    virtual void setHeight(int twips) = 0;
    virtual void setVisible(bool on) = 0;

    // A member addressed by name; throws StepFailed when there is none.
    virtual void setMember(const QString& name, const QVariant& value) = 0;

    // The widget that shows the picture: a child of the player window,
    // owned by it; null once the window has destroyed it.
    virtual QWidget* widget() = 0;

signals:
    void playStateChange(int newState);
};
