#include "playsession.h"

#include "logging.h"
#include "mediacontrol.h"

#include <QMetaEnum>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

// Positions come from the file's own time stamps: the same frame gives the
// same number, up to the engine's rounding.
constexpr double kSamePosition = 0.0015;
// How often the end waits for the picture's last frame (a few frames' time
// at most).
constexpr int kPictureWaits = 5;
// How often a stall is looked for, in parts of its deadline: a stuck play
// is stopped within its deadline and this part of it again, or two.
constexpr int kWatchesPerStall = 6;

QString seconds(double s)
{
    return QString::number(s, 'f', 1) + QStringLiteral(" s");
}

QString seconds(std::chrono::milliseconds ms)
{
    return seconds(static_cast<double>(ms.count()) / 1000.0);
}

QString seconds(qint64 ms)
{
    return seconds(static_cast<double>(ms) / 1000.0);
}

// Why a path cannot be opened at all.
QString whyNotOpened(const QString& path, const PathLook& look)
{
    if (path.isEmpty())
        return QStringLiteral("no video file is set");
    return look.present ? QStringLiteral("not a file (a folder or a device)") : QStringLiteral("file missing");
}

} // namespace

EventLoopTime::EventLoopTime()
{
    m_clock.start();
    m_deadline.setSingleShot(true);
    // A deadline is a least time (a last frame's hold, a watchdog's wait):
    // a coarse timer may end it a few per cent early.
    m_deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_deadline, &QTimer::timeout, [this] {
        // The call may set the next deadline, and with it the next call.
        if (const Call call = m_onDeadline)
            call();
    });
}

void EventLoopTime::setDeadline(std::chrono::milliseconds after, Call call)
{
    m_onDeadline = std::move(call);
    m_deadline.start(after);
}

void EventLoopTime::later(Call call)
{
    QMetaObject::invokeMethod(&m_deadline, std::move(call), Qt::QueuedConnection);
}

std::optional<std::chrono::milliseconds> LastFrameHold::byPicture(std::optional<std::chrono::milliseconds> stillDue)
{
    // The picture may still be on its way to the screen.
    if (stillDue && stillDue->count() > 0 && m_pictureAsked++ < kPictureWaits)
        return stillDue;
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> LastFrameHold::byPosition(
    double endAt, double startAt, std::chrono::milliseconds played, std::chrono::milliseconds atMost)
{
    // What its position says is played, and has not been on screen yet.
    const double behind = std::min((endAt - std::max(0.0, startAt)) - static_cast<double>(played.count()) / 1000.0,
        static_cast<double>(atMost.count()) / 1000.0);
    if (behind > 0.001)
        return std::chrono::milliseconds(static_cast<qint64>(std::ceil(behind * 1000.0)));
    return std::nullopt;
}

std::optional<PlaySession::Question> PlaySession::Questions::answered()
{
    if (m_open.empty())
        return std::nullopt;
    const Question why = m_open.front();
    m_open.pop_front();
    return why;
}

PlaySession::PlaySession(
    PlaybackEngine& engine, std::function<void(int state)> report, Timing timing, SessionTime* time)
    : m_engine(engine)
    , m_report(std::move(report))
    , m_timing(timing)
    , m_ownTime(time ? nullptr : std::make_unique<EventLoopTime>())
    , m_time(time ? *time : *m_ownTime)
{
}

PlaySession::~PlaySession() = default;

void PlaySession::setDeadline(std::chrono::milliseconds after)
{
    m_time.setDeadline(after, [this] { deadlinePassed(); });
}

bool PlaySession::pictureShown() const
{
    switch (m_phase) {
    case Phase::Starting:
    case Phase::Playing:
    case Phase::Finishing:
        return m_load.picture == Picture::Present;
    case Phase::Idle:
    case Phase::Asking:
    case Phase::AskingAhead:
    case Phase::Opening:
        // Until a first frame is there, the engine shows black, or what it
        // showed last.
        return !m_framesShown;
    default:
        return false;
    }
}

void PlaySession::enter(Phase next, const char* why)
{
    const Phase from = m_phase;
    m_phase = next;
    // The proof of a rewind has what is left of the rewind's deadline.
    const bool keepDeadline = next == Phase::Proving && from == Phase::Rewinding;
    if (!keepDeadline)
        m_time.clearDeadline();
    switch (next) {
    case Phase::Opening:
        setDeadline(m_timing.firstFrame);
        break;
    case Phase::Rewinding:
        setDeadline(m_timing.rewindProof);
        break;
    case Phase::Proving:
        if (!keepDeadline)
            setDeadline(m_timing.rewindProof);
        break;
    case Phase::Starting:
        setDeadline(m_timing.startDelay);
        break;
    case Phase::Playing:
        m_watch = Watch{};
        m_watch.positionSince = played();
        watch();
        break;
    case Phase::Finishing:
        // Until the engine says where it ended.
        m_hold = LastFrameHold{};
        setDeadline(m_timing.endHold);
        break;
    case Phase::Asking:
        setDeadline(m_timing.fileAnswer);
        break;
    default:
        break;
    }
    showPictureAsDue();
    qCDebug(lcMedia).noquote() << QStringLiteral("%1 -> %2: %3")
                                      .arg(QLatin1String(QMetaEnum::fromType<Phase>().valueToKey(int(from))),
                                          QLatin1String(QMetaEnum::fromType<Phase>().valueToKey(int(next))),
                                          QLatin1String(why));
    emit phaseChanged(from, next);
}

void PlaySession::showPictureAsDue()
{
    const bool shown = pictureShown();
    if (shown && m_load.picture == Picture::Present)
        m_framesShown = true;
    m_engine.showPicture(shown);
}

void PlaySession::play(const QString& path)
{
    if (m_phase == Phase::Asking && m_load.path == path)
        return;
    // Only what was opened ahead may play, and only if it is unchanged:
    // the file's answer tells.
    const bool openedAhead = (m_phase == Phase::Prepared || m_phase == Phase::Preparing) && m_load.path == path;
    if (!openedAhead)
        releaseAll();
    askAbout(path, Phase::Asking, openedAhead ? "opened ahead: is it still as it was?" : "what is there to open?");
}

void PlaySession::prepare(const QString& path)
{
    if (m_load.path == path) {
        switch (m_phase) {
        case Phase::Preparing:
        case Phase::Prepared:
        case Phase::Rewinding:
        case Phase::Proving:
            // On its way: the play's own look tells whether it still is.
        case Phase::Asking:
        case Phase::AskingAhead:
            return;
        default:
            break;
        }
    }
    // Held at its end, it may go back to its start if it is unchanged.
    if (m_phase != Phase::Ended || m_load.path != path)
        releaseAll();
    askAbout(path, Phase::AskingAhead, "what is there to open ahead?");
}

void PlaySession::askAbout(const QString& path, Phase next, const char* why)
{
    m_load.path = path;
    enter(next, why);
    if (path.isEmpty()) {
        // Nothing to ask about; answered, like every answer, later.
        m_time.later([this, path] { fileLooked(path, PathLook{}); });
        return;
    }
    m_engine.lookAt(path);
}

void PlaySession::fileLooked(const QString& path, const PathLook& look)
{
    if (path != m_load.path)
        return;
    switch (m_phase) {
    case Phase::Asking:
        playAsLooked(look);
        break;
    case Phase::AskingAhead:
        prepareAsLooked(look);
        break;
    default:
        // Nothing waits for it any more.
        break;
    }
}

void PlaySession::playAsLooked(const PathLook& look)
{
    if (m_load.ticket != 0 && look.stamp && *look.stamp == m_load.stamp) {
        if (m_load.picture == Picture::Present || m_load.picture == Picture::Absent)
            startOnceItsPictureIsKnown();
        else
            enter(Phase::Opening, "the file opened ahead plays");
        return;
    }
    openAfresh(m_load.path, look, Phase::Opening);
}

void PlaySession::prepareAsLooked(const PathLook& look)
{
    if (m_load.ticket != 0 && look.stamp && *look.stamp == m_load.stamp && m_load.stamp.trusted
        && m_load.startPosition >= 0 && m_reopenEveryPlay != m_load.stamp) {
        rewindHeld();
        return;
    }
    openAfresh(m_load.path, look, Phase::Preparing);
}

void PlaySession::resume()
{
    if (m_phase == Phase::Playing)
        m_engine.setPaused(false);
}

void PlaySession::openAfresh(const QString& path, const PathLook& look, Phase next)
{
    m_questions.clear();
    if (!look.stamp) {
        // Only regular files: the engine would play every file of a folder.
        releaseAll();
        enter(Phase::Idle, "nothing there to open");
        if (next == Phase::Opening) {
            m_load.path = path;
            reportStoppedLater(whyNotOpened(path, look));
        }
        return;
    }
    if (m_reopenEveryPlay && *m_reopenEveryPlay != *look.stamp)
        m_reopenEveryPlay.reset();
    m_load = Load{path, *look.stamp};
    m_load.ticket = m_engine.open(path);
    if (m_load.ticket == 0) {
        enter(Phase::Idle, "the engine refused to open it");
        if (next == Phase::Opening)
            reportStoppedLater(QStringLiteral("the engine refused to open it"));
        return;
    }
    enter(next, next == Phase::Opening ? "opened for the play" : "opened ahead of its play");
}

void PlaySession::rewindHeld()
{
    if (!m_engine.rewind()) {
        rewindFailed("the engine cannot seek in it");
        return;
    }
    m_load.origin = Origin::Rewound;
    enter(Phase::Rewinding, "held unchanged: back to its start");
}

void PlaySession::proveRewind(double position)
{
    if (std::abs(position - m_load.startPosition) > kSamePosition) {
        const QByteArray text = QStringLiteral("the engine came back at %1 s, its first frame is at %2 s")
                                    .arg(position, 0, 'f', 3)
                                    .arg(m_load.startPosition, 0, 'f', 3)
                                    .toUtf8();
        rewindFailed(text.constData());
        return;
    }
    if (m_phase == Phase::Proving)
        enter(Phase::Prepared, "back on its first frame");
}

void PlaySession::noteRewindFailed(const char* why)
{
    qCInfo(lcMedia).noquote() << QStringLiteral(
        "\"%1\" does not go back to its start (%2): it is opened afresh for every play while it stays "
        "as it is")
                                     .arg(m_load.path, QLatin1String(why));
    m_reopenEveryPlay = m_load.stamp;
}

void PlaySession::rewindFailed(const char* why)
{
    noteRewindFailed(why);
    releaseAll();
    askAbout(m_load.path, Phase::AskingAhead, "to be opened afresh");
}

void PlaySession::startShowing()
{
    enter(Phase::Starting, "its first frame back on screen");
}

void PlaySession::startOnceItsPictureIsKnown()
{
    // Shown already (nothing was on screen before it), or nothing to show:
    // it plays on at once.
    if (pictureShown() || m_load.picture != Picture::Present)
        startPlaying();
    else
        startShowing();
}

void PlaySession::startPlaying()
{
    m_engine.setPaused(false);
    m_playStart = m_time.now();
    enter(Phase::Playing, "playing on from its first frame");
    reportPlaying();
}

void PlaySession::askState(Question why)
{
    if (why == Question::Start)
        m_load.picture = Picture::Asked;
    m_questions.ask(why);
    m_engine.askState();
}

void PlaySession::engineFirstFrame(PlaybackEngine::Ticket ticket)
{
    if (ticket != m_load.ticket)
        return;
    switch (m_phase) {
    case Phase::Opening:
        // Where it starts, how long it is and whether the engine has a
        // picture of it, asked while it waits on its first frame: it is
        // shown once the answer says so.
        if (m_load.picture == Picture::Unknown)
            askState(Question::Start);
        break;
    case Phase::Preparing:
        askState(Question::Start);
        enter(Phase::Prepared, "on its first frame, ahead of its play");
        break;
    case Phase::Rewinding:
        // The proof of a rewind: where the engine is now.
        askState(Question::Proof);
        enter(Phase::Proving, "on a first frame again: is it its first?");
        break;
    case Phase::Prepared:
        // Proven, and on a first frame again: it must be the same.
        if (m_load.origin == Origin::Rewound) {
            askState(Question::Proof);
            enter(Phase::Proving, "on a first frame again: is it its first?");
        }
        break;
    case Phase::Asking:
        // Opened ahead and on its first frame while its file is asked
        // about: what it starts with is known by the time it may play.
        if (m_load.picture == Picture::Unknown)
            askState(Question::Start);
        break;
    default:
        break;
    }
}

void PlaySession::engineState(PlaybackEngine::Ticket ticket, const EngineState& state)
{
    if (ticket != m_load.ticket)
        return;
    const std::optional<Question> why = m_questions.answered();
    if (!why)
        return;
    // What the file stores: the engine's figure for a file that stores no
    // length grows as it reads, and a guess it made is never taken back.
    if (*why == Question::Start || m_load.length >= 0)
        m_load.length = state.length;
    switch (*why) {
    case Question::Start:
        takeStart(state);
        break;
    case Question::Proof:
        if (m_phase == Phase::Proving)
            proveRewind(state.position);
        break;
    case Question::Progress:
        if (m_phase == Phase::Playing)
            judge(state);
        break;
    case Question::End:
        if (m_phase == Phase::Finishing)
            reachEnd(state.position);
        break;
    }
}

void PlaySession::takeStart(const EngineState& state)
{
    m_load.startPosition = state.position;
    m_load.picture = state.picture ? Picture::Present : Picture::Absent;
    m_load.hasPictures = state.hasPictures;
    if (!state.hasPictures && m_toldSoundOnly != m_load.path) {
        // Told once: it is no failure, and it plays so every time.
        m_toldSoundOnly = m_load.path;
        qCInfo(lcMedia).noquote()
            << QStringLiteral("\"%1\" has sound but no pictures: it plays over black").arg(m_load.path);
    }
    if (m_phase == Phase::Opening)
        startOnceItsPictureIsKnown();
    else
        showPictureAsDue();
}

void PlaySession::engineAtEnd(PlaybackEngine::Ticket ticket)
{
    if (ticket != m_load.ticket)
        return;
    switch (m_phase) {
    case Phase::Starting:
    case Phase::Playing:
        if (m_phase == Phase::Starting)
            startPlaying();
        askState(Question::End);
        enter(Phase::Finishing, "the engine is at its end");
        break;
    case Phase::Rewinding:
    case Phase::Proving:
        rewindFailed("the engine went to its end again");
        break;
    case Phase::Prepared:
        if (m_load.origin == Origin::Rewound)
            rewindFailed("the engine went to its end again");
        break;
    case Phase::Asking:
        // Opened ahead, it cannot play from its start: the answer opens it
        // afresh.
        if (m_load.origin == Origin::Rewound)
            noteRewindFailed("the engine went to its end again");
        releaseAll();
        break;
    case Phase::Opening:
        if (m_load.picture == Picture::Asked) {
            // At its end on its first frame, whether it has a picture not
            // known yet: the answer, ahead of the end's, tells.
            startPlaying();
            askState(Question::End);
            enter(Phase::Finishing, "the engine is at its end on its first frame");
            break;
        }
        // At its end before any first frame: nothing of it can be shown.
        stop(QStringLiteral("nothing of it could be shown (its pictures cannot be decoded)"));
        break;
    default:
        break;
    }
}

void PlaySession::reachEnd(double position)
{
    // Nothing of it to keep on screen, or the picture tells how long its
    // last frame still needs (the position, the sound's where the sound
    // runs on past the picture, would keep it too long).
    if (m_load.picture != Picture::Present || m_engine.pictureStillDue()) {
        endPlay();
        return;
    }
    if (const auto hold = LastFrameHold::byPosition(
            position, m_load.startPosition, std::chrono::milliseconds(played()), m_timing.endHold)) {
        setDeadline(*hold);
        return;
    }
    endPlay();
}

void PlaySession::endPlay()
{
    if (const auto hold = m_hold.byPicture(m_engine.pictureStillDue())) {
        setDeadline(*hold);
        return;
    }
    if (m_load.picture != Picture::Present && m_load.hasPictures) {
        stop(QStringLiteral("it ended with nothing of it shown (its pictures cannot be decoded)"));
        return;
    }
    enter(Phase::Ended, "its last frame has had its time");
    reportEnded();
}

void PlaySession::engineFailed(PlaybackEngine::Ticket ticket, const QString& reason)
{
    if (ticket != m_load.ticket)
        return;
    switch (m_phase) {
    case Phase::Opening:
    case Phase::Starting:
    case Phase::Playing:
    case Phase::Finishing:
        stop(reason);
        break;
    case Phase::Preparing:
    case Phase::Prepared:
    case Phase::Rewinding:
    case Phase::Proving:
    case Phase::Ended:
        // Not playing: the play that asks for it opens it again and tells.
        qCDebug(lcMedia).noquote() << QStringLiteral("\"%1\", not playing, failed: %2").arg(m_load.path, reason);
        releaseAll();
        enter(Phase::Idle, "the file held failed");
        break;
    case Phase::Asking:
    case Phase::AskingAhead:
        // What was held goes; the answer opens the file afresh.
        qCDebug(lcMedia).noquote() << QStringLiteral("\"%1\", not playing, failed: %2").arg(m_load.path, reason);
        releaseAll();
        break;
    case Phase::Idle:
        break;
    }
}

void PlaySession::engineRewindRefused(PlaybackEngine::Ticket ticket)
{
    if (ticket == m_load.ticket && (m_phase == Phase::Rewinding || m_phase == Phase::Proving))
        rewindFailed("the engine refused to seek");
}

void PlaySession::deadlinePassed()
{
    switch (m_phase) {
    case Phase::Opening:
        stop(QStringLiteral("nothing of it showed within %1 of its opening").arg(seconds(m_timing.firstFrame)));
        break;
    case Phase::Rewinding:
    case Phase::Proving:
        rewindFailed("not back on its first frame in time");
        break;
    case Phase::Starting:
        startPlaying();
        break;
    case Phase::Playing:
        watch();
        break;
    case Phase::Finishing:
        endPlay();
        break;
    case Phase::Asking:
        stop(QStringLiteral("its file system has not answered within %1").arg(seconds(m_timing.fileAnswer)));
        break;
    default:
        break;
    }
}

void PlaySession::watch()
{
    const qint64 now = played();
    if (m_watch.askedAt >= 0 && now - m_watch.askedAt >= m_timing.stall.count()) {
        stop(QStringLiteral("the engine has not answered for %1 (it is hung)").arg(seconds(now - m_watch.askedAt)));
        return;
    }
    if (m_watch.askedAt < 0) {
        m_watch.askedAt = now;
        askState(Question::Progress);
    }
    setDeadline(std::max(std::chrono::milliseconds(10), m_timing.stall / kWatchesPerStall));
}

void PlaySession::judge(const EngineState& state)
{
    const qint64 now = played();
    const qint64 stall = m_timing.stall.count();
    if (m_watch.askedAt >= 0 && now - m_watch.askedAt > stall / 2)
        qCDebug(lcMedia).noquote()
            << QStringLiteral("the engine answered after %1").arg(seconds(now - m_watch.askedAt));
    m_watch.askedAt = -1;
    if (state.atEnd) {
        engineAtEnd(m_load.ticket);
        return;
    }

    // Waiting for data: a read that does not return, a file that stopped
    // growing, a share gone.
    if (!state.waitingForData) {
        if (m_watch.waitingSince >= 0)
            qCDebug(lcMedia).noquote() << QStringLiteral("the engine waited %1 for data from the file, then went on")
                                              .arg(seconds(now - m_watch.waitingSince));
        m_watch.waitingSince = -1;
    } else if (m_watch.waitingSince < 0) {
        m_watch.waitingSince = now;
    } else if (now - m_watch.waitingSince >= stall) {
        stop(QStringLiteral("the engine has waited %1 for data from the file, which does not come (its reads do "
                            "not return: is the drive or network share still there?)")
                 .arg(seconds(now - m_watch.waitingSince)));
        return;
    }

    // The picture standing still is stuck only once the frame after it was
    // due: the engine had read on to it, or the file ends by then.
    if (state.position < 0 || std::abs(state.position - m_watch.position) > kSamePosition) {
        m_watch.position = state.position;
        m_watch.positionSince = now;
        m_watch.nextFrameBy = -1;
    }
    if (m_watch.position < 0)
        return;
    if (state.readTo > m_watch.position + kSamePosition
        && (m_watch.nextFrameBy < 0 || state.readTo < m_watch.nextFrameBy))
        m_watch.nextFrameBy = state.readTo;
    const bool endStored = m_load.length > m_watch.position + kSamePosition;
    const double dueBy = m_watch.nextFrameBy >= 0 ? m_watch.nextFrameBy : endStored ? m_load.length : -1;
    if (dueBy < 0)
        return;
    const qint64 overdue = (now - m_watch.positionSince) - std::llround((dueBy - m_watch.position) * 1000.0);
    if (overdue >= stall) {
        stop(QStringLiteral("its picture has stood still at %1 for %2, and %3 was due %4 ago (the engine's "
                            "decoding or drawing has stopped)")
                 .arg(seconds(m_watch.position), seconds(now - m_watch.positionSince),
                     m_watch.nextFrameBy >= 0 ? QStringLiteral("its next frame, read already,")
                                              : QStringLiteral("the end its file states"),
                     seconds(overdue)));
    }
}

QString PlaySession::whereItStopped() const
{
    const QString length = m_load.length >= 0 ? QStringLiteral("of %1").arg(seconds(m_load.length))
                                              : QStringLiteral("(length not stored in the file)");
    if (m_watch.position < 0)
        return m_load.length >= 0 ? QStringLiteral(" (length %1)").arg(seconds(m_load.length)) : u' ' + length;
    return QStringLiteral(", at %1 %2").arg(seconds(m_watch.position), length);
}

void PlaySession::stop(const QString& reason)
{
    reportStopped(reason);
}

void PlaySession::releaseAll()
{
    if (m_phase != Phase::Idle && m_load.ticket != 0)
        m_engine.release();
    const QString path = m_load.path;
    m_load = Load{};
    m_load.path = path;
}

void PlaySession::endFailureRepeats(const QString& next)
{
    // How often the failure told last came again, now that another outcome
    // (a play, or another failure: next) follows it.
    if (m_failureRepeats > 0)
        qCInfo(lcMedia).noquote() << QStringLiteral("(the failure before came %1 more times)").arg(m_failureRepeats);
    m_lastFailure = next;
    m_failureRepeats = 0;
}

void PlaySession::reportPlaying()
{
    endFailureRepeats(QString());
    qCInfo(lcMedia).noquote() << QStringLiteral("playing \"%1\"").arg(m_load.path);
    m_report(PlayState::Playing);
}

void PlaySession::reportEnded()
{
    // Only a play under way ends.
    qCInfo(lcMedia).noquote() << QStringLiteral("play ended after %1").arg(seconds(played()));
    m_report(PlayState::MediaEnded);
}

void PlaySession::reportStopped(const QString& reason)
{
    if (playReported()) {
        qCWarning(lcMedia).noquote()
            << QStringLiteral("play stopped after %1%2: %3").arg(seconds(played()), whereItStopped(), reason);
    } else {
        // A file that stays missing is retried at every pause: its failure
        // is told once, and how often it came when something changes.
        const QString failure = QStringLiteral("cannot play \"%1\": %2").arg(m_load.path, reason);
        if (failure == m_lastFailure) {
            ++m_failureRepeats;
            qCDebug(lcMedia).noquote() << failure;
        } else {
            endFailureRepeats(failure);
            qCWarning(lcMedia).noquote() << failure;
        }
    }
    releaseAll();
    enter(Phase::Idle, "stopped");
    m_report(PlayState::Stopped);
}

void PlaySession::reportStoppedLater(const QString& reason)
{
    // Like the engine's own reports, this arrives after the call returned.
    const QString path = m_load.path;
    m_time.later([this, reason, path] {
        // A play started meanwhile tells its own outcome.
        if (m_phase != Phase::Idle)
            return;
        m_load.path = path;
        reportStopped(reason);
    });
}
