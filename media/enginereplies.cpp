#include "enginereplies.h"

#include "mpvnames.h"

#include <algorithm>
#include <cmath>

namespace {

// What a state question asks of the engine, in the order of stateProperties().
enum class StateProperty {
    Position,
    Duration,
    PictureWidth,
    VideoTrack,
    SoundTrack,
    PausedForCache,
    CacheState,
    FileFormat,
    AtEnd
};

// Containers whose header stores the length (the engine's names for them);
// others' lengths are the demuxer's estimate from the first and last times
// it finds, or from the bit rate, and two files joined or a tail of zeros
// make it wrong.
bool formatStoresLength(const QByteArray& format)
{
    for (const char* storing : {"mov,mp4,m4a,3gp,3g2,mj2", "mkv", "matroska,webm", "avi", "asf"}) {
        if (format == storing)
            return true;
    }
    return false;
}

// "no" (a flag) where the file has no such track to select; its number else.
bool trackSelected(const EngineValue& value)
{
    return value.kind != EngineValue::Kind::Flag || value.flag;
}

} // namespace

const std::vector<const char*>& EngineReplies::stateProperties()
{
    // The demuxer's cache state tells whether the decoders find data to
    // read (underrun), whether all of the file is read (eof), and how far
    // they have read (reader-pts: the furthest of its streams) and the
    // demuxer has (cache-end): where the file stores no length, the engine's
    // duration is that end, growing as it reads.
    static const std::vector<const char*> properties{mpvname::timePos, mpvname::duration, mpvname::decodedPictureWidth,
        mpvname::videoTrack, mpvname::soundTrack, mpvname::pausedForCache, mpvname::demuxerCacheState,
        mpvname::fileFormat, mpvname::eofReached};
    return properties;
}

EngineReplies::EngineReplies(EngineReports& reports)
    : m_reports(reports)
{
}

void EngineReplies::opened(Ticket ticket)
{
    m_open = Open{ticket};
}

void EngineReplies::rewindAsked(ReplyId reply)
{
    m_rewind = reply;
}

void EngineReplies::stateAsked(std::vector<ReplyId> replies, bool complete)
{
    if (replies.empty())
        return;
    Question question;
    question.ticket = current();
    question.replies = std::move(replies);
    question.complete = complete;
    m_questions.push_back(std::move(question));
}

void EngineReplies::released()
{
    m_open.reset();
}

EngineState EngineReplies::nothingKnown()
{
    EngineState state;
    // Nothing known is no evidence of a missing picture.
    state.picture = true;
    return state;
}

bool EngineReplies::playingCurrent() const
{
    return m_open && m_open->stage == Stage::Held && m_playing == m_open->entry;
}

void EngineReplies::fail(const QString& reason)
{
    m_open->stage = Stage::Gone;
    m_reports.failed(m_open->ticket, reason);
}

void EngineReplies::commandReplied(ReplyId reply, const std::optional<QString>& refused, std::int64_t entry)
{
    if (m_rewind == reply) {
        m_rewind.reset();
        if (refused)
            m_reports.rewindRefused(current());
        return;
    }
    if (!m_open || m_open->ticket != reply || m_open->stage != Stage::Asked)
        return;
    if (refused) {
        fail(QStringLiteral("the engine refused to open it (%1)").arg(*refused));
        return;
    }
    // A reply that names no entry leaves nothing to tell its events by.
    if (entry > 0) {
        m_open->stage = Stage::Held;
        m_open->entry = entry;
    } else {
        m_open->stage = Stage::Gone;
    }
}

void EngineReplies::propertyAnswered(ReplyId reply, const std::optional<EngineValue>& value)
{
    if (m_questions.empty())
        return;
    Question& question = m_questions.front();
    const auto at = std::find(question.replies.begin(), question.replies.end(), reply);
    if (at == question.replies.end())
        return;
    if (question.complete && value)
        take(question, static_cast<std::size_t>(at - question.replies.begin()), *value);
    if (++question.answered < question.replies.size())
        return;
    Question done = std::move(question);
    m_questions.pop_front();
    if (done.complete)
        answer(std::move(done));
}

void EngineReplies::take(Question& question, std::size_t property, const EngineValue& value)
{
    EngineState& state = question.state;
    switch (static_cast<StateProperty>(property)) {
    case StateProperty::Position:
        state.position = value.numberOr(-1);
        break;
    case StateProperty::Duration:
        question.duration = value.numberOr(-1);
        break;
    case StateProperty::PictureWidth:
        state.picture = true;
        break;
    case StateProperty::VideoTrack:
        state.hasPictures = trackSelected(value);
        break;
    case StateProperty::SoundTrack:
        question.hasSound = trackSelected(value);
        break;
    case StateProperty::PausedForCache:
        state.waitingForData = state.waitingForData || value.isTrue();
        break;
    case StateProperty::CacheState:
        for (const auto& [key, entry] : value.map) {
            if (key == mpvname::cacheEof)
                question.readAll = entry.isTrue();
            else if (key == mpvname::cacheUnderrun)
                question.underrun = entry.isTrue();
            else if (key == mpvname::cacheReaderPts)
                state.readTo = entry.numberOr(-1);
            else if (key == mpvname::cacheEnd)
                question.readEnd = entry.numberOr(-1);
        }
        break;
    case StateProperty::FileFormat:
        if (value.kind == EngineValue::Kind::Text)
            question.formatStoresLength = formatStoresLength(value.text);
        break;
    case StateProperty::AtEnd:
        state.atEnd = value.isTrue();
        break;
    }
}

void EngineReplies::answer(Question question)
{
    EngineState& state = question.state;
    // Decoders finding nothing to read at the file's end wait for nothing.
    if (question.underrun && !question.readAll)
        state.waitingForData = true;
    // The position is the picture's where there is one: with sound beside
    // it, how far the sound is read says nothing of the next frame's time.
    if (question.hasSound && state.hasPictures)
        state.readTo = -1;
    Open* open = m_open && m_open->ticket == question.ticket ? &*m_open : nullptr;
    if (open && question.duration > 0) {
        // For a file that stores no length the engine's figure is the
        // furthest time it has read, which grows as it reads on.
        const bool asFarAsRead
            = !question.readAll && question.readEnd >= 0 && std::abs(question.duration - question.readEnd) < 0.0005;
        const bool changed = open->duration > 0 && std::abs(question.duration - open->duration) > 0.0005;
        if (asFarAsRead || changed)
            open->lengthGuessed = true;
        if (open->duration <= 0)
            open->duration = question.duration;
    }
    const bool stored = open && question.formatStoresLength && !open->lengthGuessed;
    state.length = stored && question.duration > 0 ? question.duration : -1;
    m_reports.state(question.ticket, state);
}

void EngineReplies::fileStarted(std::int64_t entry)
{
    m_playing = entry;
}

void EngineReplies::fileEnded(std::int64_t entry, FileEnd end, const QString& why)
{
    if (m_playing == entry)
        m_playing.reset();
    const bool ours = m_open
        && ((m_open->stage == Stage::Held && m_open->entry == entry)
            || (m_open->stage == Stage::Asked && end != FileEnd::Stopped));
    if (!ours)
        return;
    switch (end) {
    case FileEnd::Eof:
        m_open->stage = Stage::Gone;
        m_reports.atEnd(m_open->ticket);
        break;
    case FileEnd::Error:
        fail(why);
        break;
    case FileEnd::Redirect:
        // The entries it brought would play next, under ids of their own.
        // None of them is ours to open: the file cannot be played.
        m_reports.stopPlaying();
        fail(QStringLiteral("it only refers to other files"));
        break;
    case FileEnd::Stopped:
        fail(QStringLiteral("stopped by the engine"));
        break;
    }
}

void EngineReplies::playbackRestarted()
{
    if (playingCurrent())
        m_reports.firstFrame(m_open->ticket);
}

void EngineReplies::endReached()
{
    if (playingCurrent())
        m_reports.atEnd(m_open->ticket);
}
