#include "settings.h"

#include "profilefile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

Q_LOGGING_CATEGORY(lcSettings, "loopplayer.settings", QtInfoMsg)

QString ConfigPath;

QString configPathIn(const QString& programDir)
{
    return programDir + QDir::separator() + QStringLiteral("videoconfig.ini");
}

namespace {

// Set by locateSettings when this account's settings are its own file with
// the program folder's file behind it (see settings.h).
struct Redirection {
    QString ownFile;
    QString defaultFile;
};
std::optional<Redirection> redirection;

bool isRedirected(const QString& path)
{
    return redirection && path == redirection->ownFile;
}

QString configHome()
{
#ifdef Q_OS_WIN
    // The account's roaming application data, where Windows programs keep
    // the settings that follow the account.
    const QString configured = qEnvironmentVariable("APPDATA");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    const QString profile = qEnvironmentVariable("USERPROFILE");
    return (!profile.isEmpty() && QDir::isAbsolutePath(profile) ? profile : QDir::homePath())
        + QStringLiteral("/AppData/Roaming");
#else
    // XDG base directories must be absolute; a relative value is ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
#endif
}

// Whether this account may make files in folder.
bool canWriteIn(const QFileInfo& folder)
{
#ifdef Q_OS_WIN
    // Windows keeps this in the folder's access list, which the file
    // attributes Qt reads do not show (Program Files looks writable to
    // every account): the file system is asked by making a file there,
    // which goes again at once.
    QTemporaryFile probe(folder.absoluteFilePath() + QStringLiteral("/.loopplayer-XXXXXX"));
    return probe.open();
#else
    return folder.isWritable();
#endif
}

// Makes folder and those above it that are missing, each readable by this
// account alone (0700, the rule for XDG base folders); folders already there
// keep their permissions.
bool makePrivateFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isRoot())
        return false;
    const QString parent = info.absolutePath();
    if (parent == info.absoluteFilePath() || !makePrivateFolder(parent))
        return false;
    return QDir(parent).mkdir(
        info.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The file's bytes; for this account's own file not yet made, the default's.
struct Source {
    profilefile::LoadResult file;
    bool seedsOwnFile = false;
};

Source loadSettings(const QString& path)
{
    profilefile::LoadResult own = profilefile::load(path);
    if (own.status != profilefile::LoadStatus::Missing || !isRedirected(path))
        return {std::move(own), false};
    return {profilefile::load(redirection->defaultFile), true};
}

} // namespace

QString locateSettings(const QString& programDir)
{
    const QString besideProgram = configPathIn(programDir);
    redirection.reset();
    // Something other than a folder keeps the path beside it, where writes
    // fail as they always did.
    const QFileInfo folder(programDir);
    if (!folder.isDir() || canWriteIn(folder))
        return besideProgram;
    redirection = Redirection{
        configPathIn(QDir::toNativeSeparators(configHome() + QStringLiteral("/loopplayer"))), besideProgram};
    return redirection->ownFile;
}

QString ReadIniString(const QString& section, const QString& key, const QString& path)
{
    const profilefile::LoadResult file = loadSettings(path).file;
    if (file.status != profilefile::LoadStatus::Loaded)
        return {};
    return profilefile::findValue(file.bytes, section, key).value_or(QString());
}

QString WriteIniString(const QString& section, const QString& key, const QString& value, const QString& path)
{
    const QString failed = QStringLiteral("0");
    const QString done = QStringLiteral("1");
    // A file that exists but cannot be read must not be replaced by one
    // holding only this key; nor may an unreadable default be dropped from
    // the account's first file.
    const Source source = loadSettings(path);
    const profilefile::LoadResult& file = source.file;
    if (file.status == profilefile::LoadStatus::Failed)
        return failed;
    std::optional<QByteArray> updated = profilefile::withValue(file.bytes, section, key, value);
    // Why the file is no longer in the Chinese code page, once it is not.
    QString reencoded;
    if (!updated) {
        const std::optional<QByteArray> utf8 = profilefile::inUtf8(file.bytes);
        if (!utf8)
            return failed;
        updated = profilefile::withValue(*utf8, section, key, value);
        if (!updated)
            return failed;
        const bool held = profilefile::holds(file.bytes, section) && profilefile::holds(file.bytes, key)
            && profilefile::holds(file.bytes, value);
        reencoded = held
            ? QStringLiteral("%1=\"%2\" in it would have made it read as UTF-8, which changes its other text")
            : QStringLiteral("that cannot hold %1=\"%2\"");
        reencoded = reencoded.arg(key.trimmed(), value);
    }
    // Storing the value already there rewrites nothing. The account's first
    // write always makes its file, so that its choice no longer follows the
    // default.
    if (!source.seedsOwnFile && file.status == profilefile::LoadStatus::Loaded && *updated == file.bytes)
        return done;
    if (source.seedsOwnFile && !makePrivateFolder(QFileInfo(path).path()))
        return failed;
    // The account's own file is for the account alone, as its folder.
    const std::optional<QFileDevice::Permissions> ownFileMode = isRedirected(path)
        ? std::optional<QFileDevice::Permissions>(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        : std::nullopt;
    if (!profilefile::save(path, *updated, ownFileMode))
        return failed;
    if (!reencoded.isEmpty())
        qCInfo(lcSettings).noquote() << QStringLiteral(
            "settings file \"%1\" rewritten in UTF-8, no longer in the Chinese code page (GB18030): %2")
                                            .arg(path, reencoded);
    return done;
}

namespace {

bool isSkipped(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool isDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Walks the text, stepping over blanks wherever they are.
class Scanner {
public:
    explicit Scanner(const QString& text)
        : m_text(text)
    {
    }

    // The next character that is not a blank; u'\0' at the end.
    char16_t peek()
    {
        while (m_pos < m_text.size() && isSkipped(m_text[m_pos].unicode()))
            ++m_pos;
        return m_pos < m_text.size() ? m_text[m_pos].unicode() : u'\0';
    }
    void advance() { ++m_pos; }

private:
    const QString& m_text;
    qsizetype m_pos = 0;
};

int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return 99;
}

// &H / &O: a whole number, read as unsigned (&HFFFF is 65535, not -1).
double radixValue(Scanner& scanner)
{
    const char16_t prefix = scanner.peek();
    const int base = (prefix == u'H' || prefix == u'h') ? 16 : (prefix == u'O' || prefix == u'o') ? 8 : 0;
    if (base == 0)
        return 0;
    scanner.advance();
    std::string digits;
    while (digitValue(scanner.peek()) < base) {
        digits += static_cast<char>(scanner.peek());
        scanner.advance();
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error == std::errc::result_out_of_range)
        return HUGE_VAL; // fails any conversion
    if (error != std::errc())
        return 0; // no digits
    return static_cast<double>(value);
}

} // namespace

double numericValue(const QString& text)
{
    Scanner scanner(text);
    if (scanner.peek() == u'&') {
        scanner.advance();
        return radixValue(scanner);
    }

    // Gather the number as plain ASCII for std::from_chars, which takes no
    // leading '+' and knows no 'D' exponent.
    std::string number;
    const char16_t sign = scanner.peek();
    if (sign == u'+' || sign == u'-') {
        if (sign == u'-')
            number += '-';
        scanner.advance();
    }
    // Decimal position of the first significant digit, to tell an overflow
    // from an underflow when from_chars reports the value out of range.
    long long magnitude = 0;
    bool significant = false;
    int mantissaDigits = 0;
    while (isDecimalDigit(scanner.peek())) {
        const char digit = static_cast<char>(scanner.peek());
        significant = significant || digit != '0';
        if (significant)
            ++magnitude;
        number += digit;
        ++mantissaDigits;
        scanner.advance();
    }
    if (scanner.peek() == u'.') {
        number += '.';
        scanner.advance();
        while (isDecimalDigit(scanner.peek())) {
            const char digit = static_cast<char>(scanner.peek());
            if (!significant && digit == '0')
                --magnitude;
            significant = significant || digit != '0';
            number += digit;
            ++mantissaDigits;
            scanner.advance();
        }
    }
    if (mantissaDigits == 0)
        return 0;

    const char16_t marker = scanner.peek();
    if (marker == u'E' || marker == u'e' || marker == u'D' || marker == u'd') {
        scanner.advance();
        std::string exponent = "e";
        const char16_t exponentSign = scanner.peek();
        if (exponentSign == u'+' || exponentSign == u'-') {
            if (exponentSign == u'-')
                exponent += '-';
            scanner.advance();
        }
        bool hasDigits = false;
        while (isDecimalDigit(scanner.peek())) {
            exponent += static_cast<char>(scanner.peek());
            hasDigits = true;
            scanner.advance();
        }
        // "1e" is the number 1 followed by text.
        if (hasDigits) {
            long long power = 0;
            const auto [end, error] = std::from_chars(exponent.data() + 1, exponent.data() + exponent.size(), power);
            if (error == std::errc::result_out_of_range) {
                power = exponent[1] == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
            }
            // Far past any double either way, and adding it cannot overflow.
            power = std::clamp<long long>(power, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            magnitude += power;
            number += exponent;
        }
    }

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (magnitude <= 0)
            return number.front() == '-' ? -0.0 : 0.0;
        return number.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

namespace {

// Round half to even, spelled out so that it does not depend on the
// floating-point rounding mode in force.
template <typename Int> Int roundedTo(double value, const char* what)
{
    if (!std::isfinite(value))
        throw std::out_of_range(what);
    // From the whole part and the rest, both exact: std::round of some C
    // libraries (mingw-w64's) adds 0.5 first, which turns the largest double
    // below 0.5 into 1.
    const double whole = std::trunc(value);
    const double rest = std::fabs(value - whole);
    const double away = whole + (value < 0 ? -1.0 : 1.0);
    double rounded = whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        rounded = away;
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min())
        || rounded > static_cast<double>(std::numeric_limits<Int>::max())) {
        throw std::out_of_range(what);
    }
    return static_cast<Int>(rounded);
}

} // namespace

qint16 toInt16(double value)
{
    return roundedTo<qint16>(value, "value does not fit 16 bits");
}

qint32 toInt32(double value)
{
    return roundedTo<qint32>(value, "value does not fit 32 bits");
}
