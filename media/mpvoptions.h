#pragma once
// The options the engine is started with, as data: each with what a
// refusal means and why it is set. What keeps the engine to the one file
// it is given (no playlists, archives, references, files beside it,
// subtitles, scripts) and what the loop rests on are required: an engine
// that refuses one of them (a version that renamed it) is not started, so
// that it can never open other files silently. Comfort and speed are best
// effort: a refusal is a warning and the engine plays on.

#include <QByteArray>
#include <QString>

#include <vector>

enum class OptionNeed {
    // Any refusal ends the start.
    Required,
    // Passed over where the engine lacks the option (a build without a
    // script language has neither the scripts nor their switches); any
    // other refusal ends the start.
    WhereKnown,
    // A refusal is a warning; the engine plays on without it.
    BestEffort,
};

struct EngineOption {
    QByteArray name;
    QString value;
    OptionNeed need = OptionNeed::Required;
    const char* why = "";
    // Tried in its place where the engine lacks name (a switch renamed by a
    // later version: the old name then only warns).
    QByteArray formerName = {};
};

// The engine's options for the picture output vo ("libmpv": drawn into the
// player's window; "null" and the like for tests) and the sound output ao
// (empty: the platform's list), in the order they are set.
std::vector<EngineOption> engineOptions(const QString& vo, const QString& ao);
