// The engine's replies and events matched to what was asked of it, without
// an engine: each row a script of requests and of what the engine says
// back, in the orders mpv can say it, and what the session is told.

#include "casenames.h"
#include "enginereplies.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using casenames::PrintTo;

// What the session is told, one line per report.
class Recorder final : public EngineReports {
public:
    QStringList told;

    void firstFrame(PlaybackEngine::Ticket t) override { told << QStringLiteral("firstFrame %1").arg(t); }
    void atEnd(PlaybackEngine::Ticket t) override { told << QStringLiteral("atEnd %1").arg(t); }
    void state(PlaybackEngine::Ticket t, const EngineState& s) override
    {
        told << QStringLiteral("state %1 position=%2 length=%3 picture=%4 pictures=%5 waiting=%6 readTo=%7 atEnd=%8")
                    .arg(t)
                    .arg(s.position)
                    .arg(s.length)
                    .arg(s.picture)
                    .arg(s.hasPictures)
                    .arg(s.waitingForData)
                    .arg(s.readTo)
                    .arg(s.atEnd);
    }
    void failed(PlaybackEngine::Ticket t, const QString& reason) override
    {
        told << QStringLiteral("failed %1: %2").arg(t).arg(reason);
    }
    void rewindRefused(PlaybackEngine::Ticket t) override { told << QStringLiteral("rewindRefused %1").arg(t); }
    void stopPlaying() override { told << QStringLiteral("stop"); }
};

struct Script {
    Recorder recorder;
    EngineReplies replies{recorder};
    EngineReplies::ReplyId nextQuestion = 1000;
};
using Step = std::function<void(Script&)>;

// Requests.
Step open(PlaybackEngine::Ticket t)
{
    return [t](Script& s) { s.replies.opened(t); };
}
Step rewind(EngineReplies::ReplyId id)
{
    return [id](Script& s) {
        s.recorder.told << QStringLiteral("canRewind %1").arg(s.replies.canRewind());
        s.replies.rewindAsked(id);
    };
}
Step release()
{
    return [](Script& s) { s.replies.released(); };
}

// What the engine says.
Step reply(EngineReplies::ReplyId id, std::int64_t entry)
{
    return [id, entry](Script& s) { s.replies.commandReplied(id, std::nullopt, entry); };
}
Step refuse(EngineReplies::ReplyId id)
{
    return [id](Script& s) { s.replies.commandReplied(id, QStringLiteral("error running command"), 0); };
}
Step start(std::int64_t entry)
{
    return [entry](Script& s) { s.replies.fileStarted(entry); };
}
Step end(std::int64_t entry, FileEnd how)
{
    return [entry, how](Script& s) { s.replies.fileEnded(entry, how, QStringLiteral("read error")); };
}
Step restart()
{
    return [](Script& s) { s.replies.playbackRestarted(); };
}
Step eofReached()
{
    return [](Script& s) { s.replies.endReached(); };
}

EngineValue number(double n)
{
    EngineValue v;
    v.kind = EngineValue::Kind::Number;
    v.number = n;
    return v;
}
EngineValue flag(bool on)
{
    EngineValue v;
    v.kind = EngineValue::Kind::Flag;
    v.flag = on;
    return v;
}
EngineValue text(const char* t)
{
    EngineValue v;
    v.kind = EngineValue::Kind::Text;
    v.text = t;
    return v;
}
EngineValue map(std::vector<std::pair<QByteArray, EngineValue>> entries)
{
    EngineValue v;
    v.kind = EngineValue::Kind::Map;
    v.map = std::move(entries);
    return v;
}

// What a state question is answered with, in the order of stateProperties().
struct Answers {
    std::optional<EngineValue> position = number(1.5);
    std::optional<EngineValue> duration = number(10);
    std::optional<EngineValue> pictureWidth = number(320); // none: no picture decoded yet
    std::optional<EngineValue> videoTrack = number(1);
    std::optional<EngineValue> soundTrack = flag(false);
    std::optional<EngineValue> pausedForCache = flag(false);
    std::optional<EngineValue> cache
        = map({{"eof", flag(false)}, {"underrun", flag(false)}, {"reader-pts", number(2.5)}, {"cache-end", number(6)}});
    std::optional<EngineValue> format = text("mov,mp4,m4a,3gp,3g2,mj2");
    std::optional<EngineValue> atEnd = flag(false);
};

// A question asked (all of it, or only its first `asked` properties) and
// answered in order.
Step question(Answers a = {}, std::size_t asked = 9)
{
    return [a, asked](Script& s) {
        std::vector<EngineReplies::ReplyId> ids;
        for (std::size_t i = 0; i < asked; ++i)
            ids.push_back(s.nextQuestion++);
        s.replies.stateAsked(ids, asked == EngineReplies::stateProperties().size());
        const std::vector<std::optional<EngineValue>> values{a.position, a.duration, a.pictureWidth, a.videoTrack,
            a.soundTrack, a.pausedForCache, a.cache, a.format, a.atEnd};
        for (std::size_t i = 0; i < ids.size(); ++i)
            s.replies.propertyAnswered(ids[i], values[i]);
    };
}

const QString held = QStringLiteral("state 5 position=1.5 length=10 picture=1 pictures=1 waiting=0 readTo=2.5 atEnd=0");

struct Row {
    const char* name;
    std::vector<Step> script;
    QStringList told;
};

class Replies : public ::testing::TestWithParam<Row> { };

TEST_P(Replies, TellTheSessionOnlyWhatConcernsTheLastOpen)
{
    Script s;
    for (const Step& step : GetParam().script)
        step(s);
    EXPECT_EQ(s.recorder.told.join('\n').toStdString(), GetParam().told.join('\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Sequences, Replies,
    ::testing::Values(
        // The open's events are known by the entry its reply names.
        Row{"firstFrameOfTheOpen", {open(5), reply(5, 1), start(1), restart(), eofReached()},
            {"firstFrame 5", "atEnd 5"}},
        // Before its reply, an open has no entry to tell its frames by.
        Row{"frameBeforeTheReplyIsNotTaken", {open(5), start(1), restart()}, {}},
        // The file it replaces ends (stopped by our open) and may still show
        // a frame; neither is the new open's.
        Row{"replacedFileEndsUnreported",
            {open(4), reply(4, 1), start(1), restart(), open(5), end(1, FileEnd::Stopped), restart(), reply(5, 2),
                start(2), restart()},
            {"firstFrame 4", "firstFrame 5"}},
        // A late answer for a file let go is never taken for the next one.
        Row{"lateFrameOfAReleasedOpen",
            {open(4), reply(4, 1), release(), open(5), start(1), restart(), reply(5, 2), eofReached()}, {}},
        Row{"endOfALetGoFileIsNotTold", {open(4), reply(4, 1), start(1), release(), end(1, FileEnd::Eof)}, {}},
        // Before the reply only our own replacing stops a file: any other end is the open's.
        Row{"failureBeforeTheReply", {open(5), end(1, FileEnd::Error), restart()}, {"failed 5: read error"}},
        Row{"refusedOpen", {open(5), refuse(5), start(1), restart(), rewind(9)},
            {"failed 5: the engine refused to open it (error running command)", "canRewind 0"}},
        Row{"replyNamingNoEntry", {open(5), reply(5, 0), start(1), restart(), rewind(9)}, {"canRewind 0"}},
        // A file that only names others: the engine stops before it plays them.
        Row{"redirect", {open(5), reply(5, 1), start(1), end(1, FileEnd::Redirect)},
            {"stop", "failed 5: it only refers to other files"}},
        Row{"stoppedByTheEngine", {open(5), reply(5, 1), start(1), end(1, FileEnd::Stopped)},
            {"failed 5: stopped by the engine"}},
        // Ended (the file not held open): it cannot be sought back.
        Row{"endedCannotBeRewound", {open(5), reply(5, 1), start(1), end(1, FileEnd::Eof), rewind(9)},
            {"atEnd 5", "canRewind 0"}},
        Row{"rewindRefused", {open(5), reply(5, 1), start(1), rewind(9), refuse(9)},
            {"canRewind 1", "rewindRefused 5"}},
        Row{"rewindDone", {open(5), reply(5, 1), start(1), rewind(9), reply(9, 0), restart()},
            {"canRewind 1", "firstFrame 5"}},
        // State questions, answered in order.
        Row{"state", {open(5), reply(5, 1), question()}, {held}},
        Row{"noPictureDecodedYet", {open(5), reply(5, 1), question({.pictureWidth = std::nullopt})},
            {"state 5 position=1.5 length=10 picture=0 pictures=1 waiting=0 readTo=2.5 atEnd=0"}},
        // A question not all asked is answered by the control with nothing
        // known; its replies are passed over, and the next one is answered.
        Row{"partlyAskedQuestionPassedOver", {open(5), reply(5, 1), question({}, 4), question()}, {held}},
        // The length is a fact only where the container stores it, and
        // only while the engine's figure stays put.
        Row{"lengthNotStoredByTheFormat", {open(5), reply(5, 1), question({.format = text("mpegts")})},
            {"state 5 position=1.5 length=-1 picture=1 pictures=1 waiting=0 readTo=2.5 atEnd=0"}},
        Row{"lengthThatGrowsIsAGuess",
            {open(5), reply(5, 1), question(), question({.duration = number(12)}), question()},
            {held, "state 5 position=1.5 length=-1 picture=1 pictures=1 waiting=0 readTo=2.5 atEnd=0",
                "state 5 position=1.5 length=-1 picture=1 pictures=1 waiting=0 readTo=2.5 atEnd=0"}},
        Row{"lengthAsFarAsReadIsAGuess",
            {open(5), reply(5, 1),
                question({.cache = map({{"eof", flag(false)}, {"cache-end", number(10)}, {"reader-pts", number(3)}})})},
            {"state 5 position=1.5 length=-1 picture=1 pictures=1 waiting=0 readTo=3 atEnd=0"}},
        Row{"guessForgottenWithTheNextOpen",
            {open(4), reply(4, 1), question(), question({.duration = number(12)}), open(5), reply(5, 2), question()},
            {"state 4 position=1.5 length=10 picture=1 pictures=1 waiting=0 readTo=2.5 atEnd=0",
                "state 4 position=1.5 length=-1 picture=1 pictures=1 waiting=0 readTo=2.5 atEnd=0", held}},
        // Decoders with nothing to read before the file's end wait for data;
        // at its end they wait for nothing.
        Row{"underrunBeforeTheEnd",
            {open(5), reply(5, 1),
                question(
                    {.cache = map({{"eof", flag(false)}, {"underrun", flag(true)}, {"reader-pts", number(2.5)}})})},
            {"state 5 position=1.5 length=10 picture=1 pictures=1 waiting=1 readTo=2.5 atEnd=0"}},
        Row{"underrunAtTheEnd",
            {open(5), reply(5, 1),
                question({.cache = map({{"eof", flag(true)}, {"underrun", flag(true)}, {"reader-pts", number(2.5)}})})},
            {held}},
        Row{"pausedForCache", {open(5), reply(5, 1), question({.pausedForCache = flag(true)})},
            {"state 5 position=1.5 length=10 picture=1 pictures=1 waiting=1 readTo=2.5 atEnd=0"}},
        // With sound beside the pictures, how far it is read says nothing
        // of the next frame; a file of sound alone keeps it.
        Row{"soundBesidePictures", {open(5), reply(5, 1), question({.soundTrack = number(1)})},
            {"state 5 position=1.5 length=10 picture=1 pictures=1 waiting=0 readTo=-1 atEnd=0"}},
        Row{"soundOnly",
            {open(5), reply(5, 1),
                question({.pictureWidth = std::nullopt, .videoTrack = flag(false), .soundTrack = number(1)})},
            {"state 5 position=1.5 length=10 picture=0 pictures=0 waiting=0 readTo=2.5 atEnd=0"}},
        // A question asked before a release is still told, under its own
        // ticket, which the session no longer holds.
        Row{"questionOfAReleasedOpen",
            {open(5), reply(5, 1),
                [](Script& s) {
                    s.replies.stateAsked({1, 2, 3, 4, 5, 6, 7, 8, 9}, true);
                    s.replies.released();
                    for (EngineReplies::ReplyId id = 1; id <= 9; ++id)
                        s.replies.propertyAnswered(id, std::nullopt);
                }},
            {"state 5 position=-1 length=-1 picture=0 pictures=1 waiting=0 readTo=-1 atEnd=0"}}),
    casenames::caseName);

} // namespace
