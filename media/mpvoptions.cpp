#include "mpvoptions.h"

namespace {

constexpr OptionNeed Required = OptionNeed::Required;
constexpr OptionNeed WhereKnown = OptionNeed::WhereKnown;
constexpr OptionNeed BestEffort = OptionNeed::BestEffort;

const QString no = QStringLiteral("no");
const QString yes = QStringLiteral("yes");

} // namespace

std::vector<EngineOption> engineOptions(const QString& vo, const QString& ao)
{
    std::vector<EngineOption> options{
        {"vo", vo, Required, "the picture goes where the program draws it, nowhere else"},
    };
    if (vo == QLatin1String("libmpv")) {
        options.insert(options.end(),
            {
                {"video-timing-offset", QStringLiteral("0"), Required,
                    "frames are handed over when they are due, so that drawing them never waits on the GUI thread"},
                // The engine's defaults up to 0.36. Its later ones filter
                // through weight tables, and with two of those Mesa's
                // software renderer often draws nothing but black while the
                // video plays on (re-check on an engine or Mesa upgrade).
                {"scale", QStringLiteral("bilinear"), Required, "the picture is drawn on every renderer"},
                {"cscale", QStringLiteral("bilinear"), Required, "the picture is drawn on every renderer"},
                {"dscale", QStringLiteral("bilinear"), Required, "the picture is drawn on every renderer"},
            });
    }
    if (!ao.isEmpty()) {
        options.push_back({"ao", ao, Required, "the sound goes where it was asked to"});
    } else {
#ifdef Q_OS_LINUX
        // mpv's own list ends with SDL, which only wraps the same sound
        // servers and cards again: on a computer without sound its failure
        // alone held the first frame back by a tenth of a second.
        options.push_back(
            {"ao", QStringLiteral("pipewire,pulse,alsa,jack"), BestEffort, "no slow last try through SDL"});
#endif
    }
    options.insert(options.end(),
        {
            // With vo=libmpv the engine has no window of its own to take
            // keys, the mouse or the cursor from; off all the same, so that
            // the player window alone reacts to the keyboard.
            {"input-default-bindings", no, BestEffort, "the player window alone reacts to keys"},
            {"input-vo-keyboard", no, BestEffort, "the player window alone reacts to keys"},
            {"input-cursor", no, BestEffort, "the player window alone reacts to the mouse"},
            {"cursor-autohide", QStringLiteral("always"), BestEffort, "the player window hides the cursor itself"},
            // No text of the engine's own over the picture.
            {"osd-level", QStringLiteral("0"), Required, "no text of the engine's own over the picture"},
            {"osd-bar", no, Required, "no seek bar over the picture"},
            {"video-osd", no, Required, "no text of the engine's own over the picture"},
            {"osc", no, WhereKnown, "no on-screen controller"},
            // None of mpv's scripts, its built-in ones included: each would
            // run a Lua thread of its own. Later versions bring more of them;
            // a switch this version does not have is passed over, as are all
            // of them by an engine built without a script language (the one
            // for Windows), which runs none.
            {"load-scripts", no, WhereKnown, "none of the engine's scripts runs"},
            {"load-stats-overlay", no, WhereKnown, "none of the engine's scripts runs"},
            {"load-auto-profiles", no, WhereKnown, "none of the engine's scripts runs"},
            {"load-select", no, WhereKnown, "none of the engine's scripts runs"},
            {"load-positioning", no, WhereKnown, "none of the engine's scripts runs"},
            {"load-commands", no, WhereKnown, "none of the engine's scripts runs"},
            {"load-context-menu", no, WhereKnown, "none of the engine's scripts runs"},
            {"load-console", no, WhereKnown, "none of the engine's scripts runs", "load-osd-console"},
            {"ytdl", no, WhereKnown, "no script resolves the path as a web address"},
            // Only the named file: playlists, archives, EDL and cue files and
            // ordered chapters would open the files they name; FFmpeg's concat
            // and stream lists open theirs through a protocol, and none is
            // allowed.
            {"access-references", no, Required, "only the named file is opened, no playlist, archive or list in it"},
            {"ordered-chapters", no, Required, "only the named file is opened, no chapters from other files"},
            {"demuxer-lavf-o", QStringLiteral("protocol_whitelist=none"), Required,
                "only the named file is opened, nothing through a protocol of FFmpeg's"},
            // No subtitle, sound or cover files from beside the video, and
            // never a subtitle, not even a track flagged default or forced.
            {"autoload-files", no, Required, "only the named file is opened, nothing from beside it"},
            {"sid", no, Required, "no subtitle is shown"},
            {"secondary-sid", no, Required, "no subtitle is shown"},
            {"sub-visibility", no, Required, "no subtitle is shown"},
            {"secondary-sub-visibility", no, Required, "no subtitle is shown"},
            // libmpv's own defaults, said again.
            {"config", no, BestEffort, "no configuration files (libmpv's default)"},
            {"terminal", no, BestEffort, "its messages come to the log, none to the terminal (libmpv's default)"},
            {"idle", yes, BestEffort, "the engine stays up with nothing loaded (libmpv's default)"},
            {"audio-fallback-to-null", yes, Required,
                "a computer without sound plays to time, a sound-only file its length over black"},
            {"hwdec", QStringLiteral("auto-safe"), BestEffort, "decoding on the graphics card where it is safe"},
            {"volume", QStringLiteral("50"), BestEffort, "the sound at half its level"},
            // A play that ends keeps its file open, paused on its last frame,
            // which is how the end is told (eof-reached); the next play of
            // the same file is a seek, not a new open.
            {"keep-open", yes, Required, "a play's end holds its file on the last frame"},
        });
    return options;
}
