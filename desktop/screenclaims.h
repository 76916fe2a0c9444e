#pragma once
// Which screen each running copy of the program plays its video on, told
// between the copies of one account on one display, on X11 and Wayland
// alike: a copy holds an exclusive record lock on the lock file of its
// screen, in a folder of the account's own. The kernel drops the lock when
// the copy lets go or dies, however it ends; the others watch the folder
// (inotify) and look again.
//
// Error contract: nothing throws and nothing waits. Without a usable
// folder (no runtime folder, or one that is not this account's alone)
// nothing is claimed and no other copy is seen, with a debug line.

#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <memory>

class ScreenClaims final : public QObject {
    Q_OBJECT
public:
    // display names what the copies share (e.g. ":0", "wayland-1"); the
    // lock files are in folder, by default the account's runtime folder.
    explicit ScreenClaims(const QString& display, const QString& folder = defaultFolder(), QObject* parent = nullptr);
    ~ScreenClaims() override;

    // This copy plays on screenName from now on; an earlier claim is let
    // go. A screen that another copy holds is taken once that copy lets go.
    void claim(const QString& screenName);
    // Whether this copy holds its claim (false while another holds it).
    bool holds() const { return m_held; }
    // Those of names that another copy holds.
    QStringList claimedByOthers(const QStringList& names) const;

    // $XDG_RUNTIME_DIR/loopplayer, or without it a folder of this
    // account's own under /tmp.
    static QString defaultFolder();

signals:
    // Another copy claimed a screen or let one go.
    void changed();

private:
    QString lockPath(const QString& screenName) const;
    void release();
    void tryTake();
    void folderChanged();

    QString m_display;
    QString m_folder; // empty when unusable
    QString m_claimed; // the screen this copy plays on
    int m_fd = -1; // its lock file, open while held or waited for
    bool m_held = false;
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_settle; // looks again once a burst of changes is over
};
