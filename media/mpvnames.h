#pragma once
// The names of the engine's properties and commands this program uses, in
// one place (the options it is started with are in mpvoptions.cpp, each
// with its reason). The names are mpv's; check them on an engine upgrade.

namespace mpvname {

// Properties.
inline constexpr char pause[] = "pause";
inline constexpr char eofReached[] = "eof-reached";
inline constexpr char videoUnscaled[] = "video-unscaled";
inline constexpr char timePos[] = "time-pos";
inline constexpr char duration[] = "duration";
// The decoder's own picture size: empty with each file until it decodes
// one (video-params and video-out-params keep the previous file's on mpv
// 0.40, so a file that decodes nothing would seem to have one).
inline constexpr char decodedPictureWidth[] = "video-dec-params/w";
inline constexpr char videoTrack[] = "vid";
inline constexpr char soundTrack[] = "aid";
inline constexpr char pausedForCache[] = "paused-for-cache";
inline constexpr char demuxerCacheState[] = "demuxer-cache-state";
inline constexpr char fileFormat[] = "file-format";

// Keys of demuxer-cache-state.
inline constexpr char cacheEof[] = "eof";
inline constexpr char cacheUnderrun[] = "underrun";
inline constexpr char cacheReaderPts[] = "reader-pts";
inline constexpr char cacheEnd[] = "cache-end";

// Commands and what they are given.
inline constexpr char loadfile[] = "loadfile";
inline constexpr char loadReplace[] = "replace";
inline constexpr char seek[] = "seek";
inline constexpr char seekExactly[] = "absolute+exact";
inline constexpr char stop[] = "stop";
// The key of loadfile's reply that names the playlist entry it made.
inline constexpr char playlistEntryId[] = "playlist_entry_id";

} // namespace mpvname
