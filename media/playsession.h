#pragma once
// One play after another of the media control's file, as one explicit
// state: what the engine holds, what the screen shows, and what is owed to
// the player window (its play-state reports). The engine is reached only
// through PlaybackEngine; what it reports comes back through the engine...
// calls below, each tagged with the ticket of the load it concerns, so
// that nothing of a file let go is taken for the current one.
//
// The rules it keeps:
// - The cycle never waits for ever, and never cuts a play that is only
//   slow: a play is stuck only by the engine's own account of it. It is
//   stopped, and reported as stopped, when it shows no first frame soon
//   after it was opened, when the engine waits for data from the file that
//   does not come, when its picture stands still past the time its next
//   frame was due (the next frame the engine has read, or the end the file
//   states), or when the engine stops answering. A picture held until its
//   next frame's time (a still of any length), a length the file does not
//   store, a position that jumps: none of these is stuck. Each stop says
//   what it was judged by.
// - A file's length is taken as a fact only where the file stores it;
//   otherwise the play ends when the engine says it has ended.
// - A file with sound but no pictures plays over black, to its end.
// - A play's end is the end of its picture: the last frame has had its
//   time on screen before the picture goes, by the picture's own clock
//   where the output has one, else by the engine's position (its end
//   comes with its sound, which some outputs finish early).
// - A file held at its end is sought back to its start for the next play
//   only while it is unchanged (FileStamp) on a file system whose stamps
//   can be trusted, and only when the rewind proves itself: the engine
//   must be back on the first frame a fresh open showed, within a short
//   deadline, and stay there. Else the file is opened afresh, and that file
//   is opened afresh for every play for as long as it stays unchanged.
// - A play that showed nothing, or failed, lets the file go: the next
//   attempt opens it afresh, so a mended or replaced file plays.
// - What the file is (its stamp, whether it is there) is asked of the
//   engine's world and answered later: a network share that stops
//   answering holds only the play that waits for it (black), never this
//   thread. A play whose file has not answered within its deadline is
//   stopped; the next one waits for the same answer, and plays as soon as
//   it comes.
// - The picture is shown only from a play's first frame to its end, and
//   only once the engine has a picture of that play: what its output held
//   before (the last play's frame) never shows. The window's black is seen
//   in between, and for a play with nothing to show.
//
// Its time (a clock, one deadline, calls after the one under way) comes
// from a SessionTime: the event loop's, or one a test drives.
//
// Error contract: nothing here throws; what the engine cannot do arrives as
// a Stopped report (and a log line), after the call that caused it.

#include "filestamp.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// What the engine says of the file it holds, when asked.
struct EngineState {
    double position = -1; // s; negative: not known
    // s, where the file stores its length; negative where it does not (the
    // engine's own figure for such a file is a guess from what it has read
    // so far) or where the engine does not know it.
    double length = -1;
    bool picture = false; // the engine has a decoded picture of it
    bool hasPictures = true; // the file has pictures at all (false: sound only)
    // The engine waits for data from the file: its playback held until its
    // buffer fills again, or its decoders finding nothing more to read
    // before the file's end.
    bool waitingForData = false;
    // s: how far into the file the engine has handed data to its decoders,
    // so that the frame after the one shown is due by then at the latest;
    // negative where it does not tell (all of the file read, no times, or
    // sound read beside the pictures, whose times say nothing of theirs).
    double readTo = -1;
    // The engine is at the file's end, held there: it may have got there
    // before the play started (a file opened ahead that ends at once).
    bool atEnd = false;
};

// What the session asks of the engine. Nothing here waits for it.
class PlaybackEngine {
public:
    using Ticket = std::uint64_t;
    virtual ~PlaybackEngine() = default;
    // Opens path in place of whatever is loaded, held on its first frame
    // (paused). The ticket tags what is reported about it; 0: refused.
    virtual Ticket open(const QString& path) = 0;
    // The loaded file back to its start, held there. False: refused.
    virtual bool rewind() = 0;
    virtual void setPaused(bool paused) = 0;
    // What the engine says of the loaded file (EngineState); answered by
    // PlaySession::engineState, in the order asked.
    virtual void askState() = 0;
    // Lets the loaded file go; nothing more is reported about it.
    virtual void release() = 0;
    // What is at path, looked at off this thread: answered by
    // PlaySession::fileLooked, never from within the call. A look still
    // under way for the same path is not started again.
    virtual void lookAt(const QString& path) = 0;
    // The picture on screen, or the window's black in its place.
    virtual void showPicture(bool shown) = 0;
    // How long the last frame the picture was handed still needs on
    // screen to have had its time there; nothing where the output cannot
    // tell.
    virtual std::optional<std::chrono::milliseconds> pictureStillDue() const = 0;
};

// Where the session's time comes from: a steady clock, one deadline at a
// time, and calls made once the call under way has returned (as the
// engine's own answers are). Nothing here waits.
class SessionTime {
public:
    using Call = std::function<void()>;
    virtual ~SessionTime() = default;
    // ms of a steady clock, from any fixed start.
    virtual qint64 now() const = 0;
    // call, once, no sooner than after from now, in place of any deadline
    // set before.
    virtual void setDeadline(std::chrono::milliseconds after, Call call) = 0;
    virtual void clearDeadline() = 0;
    // call, after the call under way has returned.
    virtual void later(Call call) = 0;
};

// The event loop's time: what a session has set dies with this.
class EventLoopTime final : public SessionTime {
public:
    EventLoopTime();
    qint64 now() const override { return m_clock.elapsed(); }
    void setDeadline(std::chrono::milliseconds after, Call call) override;
    void clearDeadline() override { m_deadline.stop(); }
    void later(Call call) override;

private:
    QElapsedTimer m_clock;
    Call m_onDeadline;
    QTimer m_deadline; // last: it stops before the call it makes goes
};

// The last frame's hold at a play's end, in the session's view: by what
// the picture says its last frame still needs, asked again a few times at
// most (a picture that is never drawn does not hold the end up); where the
// picture cannot tell, by what the engine's position at its end says was
// played and has not been on screen for its time yet (the engine's end
// comes with its sound, which some outputs finish early).
class LastFrameHold {
public:
    // How much longer the frame stays; nothing: its time is over.
    std::optional<std::chrono::milliseconds> byPicture(std::optional<std::chrono::milliseconds> stillDue);
    // endAt and startAt: the engine's positions, s; played: the play's
    // time since its start; at most: the longest hold.
    static std::optional<std::chrono::milliseconds> byPosition(
        double endAt, double startAt, std::chrono::milliseconds played, std::chrono::milliseconds atMost);

private:
    int m_pictureAsked = 0;
};

class PlaySession final : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Idle, // nothing held: at the start, after a stop or a failure
        Opening, // the play's file opening, shown once it has a picture
        Starting, // the first frame on screen, playing on in a moment
        Playing, // the play under way (reported)
        Finishing, // the engine at its end, the last frame still on screen
        Ended, // the play over (reported), the file held at its end, black
        Rewinding, // ahead of the next play: the held file going back to its start, unseen
        Proving, // ahead of the next play: after a rewind, on a frame that must be the file's first, its place asked
        Preparing, // ahead of the next play: the file opened afresh, unseen
        Prepared, // ahead of the next play: on its first frame, unseen
        Asking, // a play due: what its file is awaited, black; what was opened ahead stays held
        AskingAhead, // ahead of the next play: what its file is awaited, unseen
    };
    Q_ENUM(Phase)

    struct Timing {
        // From the open to the first frame, at most.
        std::chrono::milliseconds firstFrame{5000};
        // How long the engine may wait for data from the file, or leave a
        // question unanswered, and how long past its due time a frame may
        // fail to come, before the play is taken for stuck.
        std::chrono::milliseconds stall{3000};
        // From the rewind to its proof, at most.
        std::chrono::milliseconds rewindProof{1000};
        // The first frame shown again before the play goes on: the engine
        // redraws it on the picture's exposure.
        std::chrono::milliseconds startDelay{20};
        // The longest the last frame is kept after the engine's end.
        std::chrono::milliseconds endHold{500};
        // From a play's call to what its file is, at most.
        std::chrono::milliseconds fileAnswer{5000};
    };

    // report gets the play-state codes (PlayState) for the player window.
    // time: where its time comes from, kept for the session's life; none:
    // the event loop's.
    PlaySession(
        PlaybackEngine& engine, std::function<void(int state)> report, Timing timing, SessionTime* time = nullptr);
    ~PlaySession() override;

    Phase phase() const { return m_phase; }

    // The media control's URL: play path now, from its start.
    void play(const QString& path);
    // The hint that path plays next: it may be opened (or held at its
    // start) now, unseen and unreported.
    void prepare(const QString& path);
    // controls().play(): the play under way goes on.
    void resume();

    // What the engine reports. Reports for any ticket but the current
    // load's are not about anything held.
    void engineFirstFrame(PlaybackEngine::Ticket ticket);
    void engineAtEnd(PlaybackEngine::Ticket ticket);
    void engineState(PlaybackEngine::Ticket ticket, const EngineState& state);
    void engineFailed(PlaybackEngine::Ticket ticket, const QString& reason);
    void engineRewindRefused(PlaybackEngine::Ticket ticket);
    // The answer to PlaybackEngine::lookAt.
    void fileLooked(const QString& path, const PathLook& look);

signals:
    // Every change of phase, for the log and for tests.
    void phaseChanged(PlaySession::Phase from, PlaySession::Phase to);

private:
    // Whether the engine has a decoded picture of the load: not known
    // before its first frame, asked at it, then present or absent.
    enum class Picture { Unknown, Asked, Present, Absent };
    // How the load came to be at its start: opened afresh, or sought back
    // there (and then proven, or on its way to be).
    enum class Origin { Opened, Rewound };
    struct Load {
        QString path;
        FileStamp stamp;
        PlaybackEngine::Ticket ticket = 0;
        Origin origin = Origin::Opened;
        double startPosition = -1; // of its first frame when opened afresh; -1: not known
        double length = -1; // as the file stores it, as last answered; -1: not stored
        Picture picture = Picture::Unknown;
        bool hasPictures = true; // false: sound only
    };

    // What was asked of the engine about the load and not answered yet,
    // and why; it answers in the order asked.
    enum class Question { Start, Proof, Progress, End };
    class Questions {
    public:
        void ask(Question why) { m_open.push_back(why); }
        // Why the question an answer is for was asked; nothing: none was.
        std::optional<Question> answered();
        void clear() { m_open.clear(); }

    private:
        std::deque<Question> m_open;
    };

    void enter(Phase next, const char* why);
    void askAbout(const QString& path, Phase next, const char* why);
    void playAsLooked(const PathLook& look);
    void prepareAsLooked(const PathLook& look);
    void openAfresh(const QString& path, const PathLook& look, Phase next);
    void rewindHeld();
    void proveRewind(double position);
    void rewindFailed(const char* why);
    void noteRewindFailed(const char* why);
    void startShowing();
    void startPlaying();
    void startOnceItsPictureIsKnown();
    void showPictureAsDue();
    void takeStart(const EngineState& state);
    void reachEnd(double position);
    void endPlay();
    void stop(const QString& reason);
    void releaseAll();
    void deadlinePassed();
    void setDeadline(std::chrono::milliseconds after);
    void askState(Question why);
    void watch();
    void judge(const EngineState& state);
    QString whereItStopped() const;
    void reportStopped(const QString& reason);
    void reportStoppedLater(const QString& reason);
    void reportPlaying();
    void reportEnded();
    void endFailureRepeats(const QString& next);
    bool pictureShown() const;
    // The play under way was reported as playing.
    bool playReported() const { return m_phase == Phase::Playing || m_phase == Phase::Finishing; }
    qint64 played() const { return m_time.now() - m_playStart; }

    PlaybackEngine& m_engine;
    std::function<void(int)> m_report;
    Timing m_timing;
    std::unique_ptr<SessionTime> m_ownTime; // where none was given
    SessionTime& m_time;
    Phase m_phase = Phase::Idle;
    Load m_load; // what the engine holds, when not Idle
    // A file whose rewind failed: opened afresh for every play while it
    // stays as it was then.
    std::optional<FileStamp> m_reopenEveryPlay;
    // The engine's output has shown a frame: what it shows before a new
    // play's first frame is old, and stays out of sight.
    bool m_framesShown = false;
    qint64 m_playStart = 0; // m_time's, when the play's position started moving
    // The watchdog's view of the play under way, in ms of m_time.
    struct Watch {
        qint64 askedAt = -1; // the question not answered yet; -1: none
        qint64 waitingSince = -1; // the engine waiting for data; -1: not
        double position = -1; // as last answered
        qint64 positionSince = 0; // the first answer with that position
        double nextFrameBy = -1; // s: the frame after it is due by then; -1: not known
    };
    Watch m_watch;
    LastFrameHold m_hold; // at the play's end
    Questions m_questions;

    // For the log.
    QString m_lastFailure;
    int m_failureRepeats = 0;
    QString m_toldSoundOnly; // the file last told to have no pictures
};
