#pragma once
// The settings store: where the settings file lives, reading and writing one
// value, and turning stored text into whole numbers.
//
// Error contract: ReadIniString never fails; anything that cannot be read
// (no file, a folder, no permission, garbage) reads as the empty string.
// WriteIniString reports failure only through its result ("0"), also when the
// account's config folder cannot be made. locateSettings never fails. The
// conversions toInt16 / toInt32 throw std::out_of_range when the value does
// not fit; callers run them inside a step that may fail.

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// What the settings store did beyond the value asked for: a file rewritten
// in another encoding.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

// Full path of the settings file, assigned by whichever window loads.
extern QString ConfigPath;

// programDir + native separator + "videoconfig.ini", joined as plain text.
QString configPathIn(const QString& programDir);

// Where the settings live; each window's load assigns the result to
// ConfigPath, so both windows use the same file.
//
// A copy of the program in a folder this account can write (a kiosk
// account's own folder) keeps videoconfig.ini beside the executable, read and
// written as it always was. An installed copy sits in a folder that only root
// may write, so that no account can replace the program that every account
// starts; there each account has its own file,
// $XDG_CONFIG_HOME/loopplayer/videoconfig.ini (~/.config/... when that is
// unset, empty or not absolute; on Windows %APPDATA%\loopplayer\videoconfig.ini,
// as for a copy under Program Files), and the program folder's file serves as the
// administrator's default for every account: it is read while the account has
// no file of its own, and the account's first write copies it byte for byte,
// already edited (in UTF-8 when the value needs it), to the account's file. That folder is then never written.
// Windows redirects a legacy program's writes under a protected folder in the
// same way.
//
// Returns the path for ConfigPath; ReadIniString and WriteIniString given
// exactly that path apply the default.
QString locateSettings(const QString& programDir);

// The whole stored value of key in section (names matched without regard to
// ASCII case), surrounding blanks and then one pair of enclosing double or
// single quotes removed; empty when absent or unreadable.
QString ReadIniString(const QString& section, const QString& key, const QString& path);

// Stores value under key in section, creating the file and the section when
// absent, replacing the value in place and leaving every other byte as it
// was. A file in the Chinese code page that cannot take the value so that
// it reads back (a character the code page lacks, or bytes that would make
// the file read as UTF-8) is rewritten in UTF-8 instead, every other line
// kept in its place, and the log says so. The file is replaced atomically.
// Returns "1" on success, "0" on failure.
QString WriteIniString(const QString& section, const QString& key, const QString& value, const QString& path);

// Numeric reading of stored text: blanks, tabs and line feeds are skipped
// anywhere; optional sign, digits, decimal point, exponent, or &H / &O radix
// prefixes; reading stops at the first character that cannot continue the
// number. Text with no number reads as 0.
double numericValue(const QString& text);

// Round to nearest, halves to even; throw std::out_of_range outside the width.
qint16 toInt16(double value);
qint32 toInt32(double value);
