#pragma once
// The settings file as text: finding one value, and producing the file's new
// bytes with one value stored. Entries are located by byte offsets, so an
// edit rewrites the bytes of one value or inserts one line and leaves every
// other byte of the file as it was (comments, junk, NUL bytes, line endings).
//
// Files are UTF-8 (an initial byte order mark is accepted and kept); a file
// whose bytes are not valid UTF-8 was written on a Chinese Windows machine
// and is read and written as GB18030 (on Windows in that system's Chinese
// code page, 936, the part of GB18030 such files hold). A file of ASCII text
// alone (or a new one) takes the platform's encoding for its first other
// text: the Chinese code page on Windows, as the program's files there have
// always been written, UTF-8 elsewhere.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace profilefile {

// A settings file is a few hundred bytes. Anything larger than this is not
// one, so it reads as empty and is never rewritten, rather than being pulled
// into memory whole.
inline constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

enum class LoadStatus { Loaded, Missing, Failed };

// The encoding of the first text other than ASCII in a file that has none yet.
enum class NewText { Utf8, Gb18030 };
#ifdef Q_OS_WIN
inline constexpr NewText platformNewText = NewText::Gb18030;
#else
inline constexpr NewText platformNewText = NewText::Utf8;
#endif

struct LoadResult {
    LoadStatus status = LoadStatus::Failed;
    QByteArray bytes;
};

// Missing only when nothing at all is at path; a folder, a device, an
// unreadable or oversized file is Failed.
LoadResult load(const QString& path);

// Replaces the file atomically: a temporary file in the same folder is
// written, synced and renamed over path. A file that is already there
// keeps its permissions; a new one gets newFilePermissions when given
// (else what the umask leaves).
bool save(const QString& path, const QByteArray& bytes,
    std::optional<QFileDevice::Permissions> newFilePermissions = std::nullopt);

// The value of key in the first section named section, blanks around it
// removed, then one pair of double or single quotes enclosing it (a value
// whose opening quote closes before its end keeps its quotes); nullopt when
// the section or the key is absent.
std::optional<QString> findValue(const QByteArray& file, const QString& section, const QString& key);

// The file's bytes with value stored under key: the old value's bytes are
// replaced; a new key goes right after the last key line of its section
// (before blank or comment lines closing the section); a new section goes at
// the end of the file. Added lines take the file's own line ending (in a
// file without one, CRLF on Windows and LF elsewhere) and the file's encoding; a file of ASCII text alone
// takes newText, or UTF-8 where those bytes would read as UTF-8 (and so as
// other text) from then on. nullopt when the entry
// cannot be stored so that it reads back the same: a line break in any part,
// blanks around the value, a value enclosed in one pair of quotes, an empty
// key or one containing '=', a key that would read as a comment or a
// section, text that cannot be encoded, a new value that would leave a
// GB18030 file reading as UTF-8.
std::optional<QByteArray> withValue(const QByteArray& file, const QString& section, const QString& key,
    const QString& value, NewText newText = platformNewText);

// Whether text can be written in the file's encoding as withValue would
// choose it.
bool holds(const QByteArray& file, const QString& text, NewText newText = platformNewText);

// A GB18030 file's text in UTF-8, for a value that withValue cannot store in
// it: every line as it was and in its order, with its line ending; bytes
// that are not text in GB18030 become U+FFFD. nullopt for a file that reads
// as UTF-8 already (ASCII text alone included).
std::optional<QByteArray> inUtf8(const QByteArray& file);

} // namespace profilefile
