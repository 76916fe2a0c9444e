#pragma once
// The settings store: where the settings file lives, reading and writing one
// value, and turning stored text into whole numbers.
//
// Error contract: ReadIniString never fails; anything that cannot be read
// (no file, a folder, no permission, garbage) reads as the empty string.
// WriteIniString reports failure only through its result ("0"). The
// conversions toInt16 / toInt32 throw std::out_of_range when the value does
// not fit; callers run them inside a step that may fail.

#include <QString>
#include <QtGlobal>

// Full path of the settings file, assigned by whichever window loads.
extern QString ConfigPath;

// programDir + native separator + "videoconfig.ini", joined as plain text.
QString configPathIn(const QString& programDir);

// The whole stored value of key in section (names matched without regard to
// ASCII case), surrounding blanks removed; empty when absent or unreadable.
QString ReadIniString(const QString& section, const QString& key, const QString& path);

// Stores value under key in section, creating the file and the section when
// absent, replacing the value in place and leaving every other byte as it
// was. The file is replaced atomically. Returns "1" on success, "0" on failure.
QString WriteIniString(const QString& section, const QString& key, const QString& value, const QString& path);

// Numeric reading of stored text: blanks, tabs and line feeds are skipped
// anywhere; optional sign, digits, decimal point, exponent, or &H / &O radix
// prefixes; reading stops at the first character that cannot continue the
// number. Text with no number reads as 0.
double numericValue(const QString& text);

// Round to nearest, halves to even; throw std::out_of_range outside the width.
qint16 toInt16(double value);
qint32 toInt32(double value);
