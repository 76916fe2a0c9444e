#pragma once
// The engine's replies and events matched to what was asked of it, and
// turned into what the play session is told (EngineReports). mpv answers
// every request later, tagged with the id it was sent with, and tells of
// files by the playlist entry it made for them; a file replaced or let go
// still sends events of its own after the next one was asked for. Only what
// concerns the last open reaches the session, tagged with its ticket.
//
// Nothing here knows mpv's types: the adapter (MpvEngine) decodes them into
// the plain values below, so that each sequence of replies can be tried
// without an engine. Nothing here throws.

#include "playsession.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

// A value the engine answered with (its node), in plain types.
struct EngineValue {
    enum class Kind { None, Flag, Number, Text, Map };
    Kind kind = Kind::None;
    bool flag = false;
    double number = 0;
    QByteArray text;
    std::vector<std::pair<QByteArray, EngineValue>> map;

    bool isTrue() const { return kind == Kind::Flag && flag; }
    // The number, or fallback where the value is none.
    double numberOr(double fallback) const { return kind == Kind::Number ? number : fallback; }
};

// Why the engine let a file go.
enum class FileEnd {
    Eof, // played to its end
    Error, // it could not be opened or played on
    Stopped, // a stop or a replacing open (ours), or the engine quitting
    Redirect, // it only names other files, which the engine would play next
};

// What the session is told, each tagged with the ticket of the open it
// concerns.
class EngineReports {
public:
    virtual ~EngineReports() = default;
    virtual void firstFrame(PlaybackEngine::Ticket ticket) = 0;
    virtual void atEnd(PlaybackEngine::Ticket ticket) = 0;
    virtual void state(PlaybackEngine::Ticket ticket, const EngineState& state) = 0;
    virtual void failed(PlaybackEngine::Ticket ticket, const QString& reason) = 0;
    virtual void rewindRefused(PlaybackEngine::Ticket ticket) = 0;
    // The engine is to stop at once: what it would play next is none of
    // ours. Told before the failure it comes with.
    virtual void stopPlaying() = 0;
};

class EngineReplies {
public:
    using Ticket = PlaybackEngine::Ticket;
    using ReplyId = std::uint64_t;

    // The properties a state question asks, in the order their answers are
    // expected (stateAsked).
    static const std::vector<const char*>& stateProperties();

    explicit EngineReplies(EngineReports& reports);

    // What was asked of the engine.
    // A file opened in place of whatever was loaded; ticket is the open's
    // reply id.
    void opened(Ticket ticket);
    // The loaded file sought back to its start; reply is the seek's id.
    void rewindAsked(ReplyId reply);
    // A state question for the last open: one reply id per property of
    // stateProperties(), in order. complete false: not all of them could
    // be asked, and the question is answered with nothing known instead
    // (nothingKnown()); the replies to what was asked are passed over.
    void stateAsked(std::vector<ReplyId> replies, bool complete);
    // The loaded file let go: nothing more is told about it.
    void released();

    // The ticket of the last open; 0: none.
    Ticket current() const { return m_open ? m_open->ticket : 0; }
    // Whether the engine holds the last open, so that it can be sought back.
    bool canRewind() const { return m_open && m_open->stage == Stage::Held; }
    // The answer to a state question that could not be asked.
    static EngineState nothingKnown();

    // What the engine said.
    // A command's reply: refused carries the engine's reason; entry is the
    // playlist entry a loadfile made (0: it names none).
    void commandReplied(ReplyId reply, const std::optional<QString>& refused, std::int64_t entry);
    // A property's value; none where the engine did not answer it.
    void propertyAnswered(ReplyId reply, const std::optional<EngineValue>& value);
    void fileStarted(std::int64_t entry);
    // why: the engine's reason, for an Error.
    void fileEnded(std::int64_t entry, FileEnd end, const QString& why);
    // The engine shows a frame after an open or a seek.
    void playbackRestarted();
    // The engine reached the end of what it plays, and holds it there.
    void endReached();

private:
    // How far the engine has come with the last open.
    enum class Stage {
        // loadfile sent: until its reply the entry is not known, so only
        // our own replacing stops a file meanwhile, and any other end is
        // this one's.
        Asked,
        // The engine holds it as entry: events of that entry are its own.
        Held,
        // The engine let it go (refused, ended, failed): nothing more of it
        // is told, and it cannot be sought back.
        Gone,
    };
    struct Open {
        Ticket ticket = 0;
        Stage stage = Stage::Asked;
        std::int64_t entry = 0; // while Held
        double duration = -1; // as the engine first gave it
        bool lengthGuessed = false; // the engine's figure is its own guess
    };
    // A state question, its answers gathered as they come.
    struct Question {
        Ticket ticket = 0;
        std::vector<ReplyId> replies; // one per property, in order
        std::size_t answered = 0;
        bool complete = true;
        EngineState state;
        double duration = -1; // the engine's own figure
        double readEnd = -1; // how far its demuxer has read
        bool readAll = false; // its demuxer at the file's end
        bool underrun = false; // its decoders found nothing to read
        bool hasSound = false; // a sound track is played
        bool formatStoresLength = false;
    };

    // The last open is the one the engine plays now.
    bool playingCurrent() const;
    void fail(const QString& reason);
    static void take(Question& question, std::size_t property, const EngineValue& value);
    void answer(Question question);

    EngineReports& m_reports;
    std::optional<Open> m_open; // none: nothing opened, or let go
    std::optional<std::int64_t> m_playing; // the entry the engine plays now
    std::optional<ReplyId> m_rewind; // the seek not answered yet
    std::deque<Question> m_questions; // answered in the order asked
};
