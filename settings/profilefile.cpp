#include "profilefile.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <algorithm>

#ifdef Q_OS_WIN
#include "codepage_win.h"
#endif

namespace profilefile {
namespace {

constexpr QByteArrayView utf8Bom("\xEF\xBB\xBF");
constexpr const char* chineseCodePage = "GB18030";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isBlank(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isBlank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

char16_t foldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Names match ignoring ASCII case only: Unicode case folding would make
// names equal here that the other programs writing this file keep apart.
bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
            return false;
    }
    return true;
}

// A value written in one pair of double or single quotes, as the Windows
// profile reader takes it: the quotes are not part of it. Only one pair:
// in "a b" -x "c d" the first quote closes before the end.
template <class View, class Char> bool isQuotedIn(View value, Char doubleQuote, Char singleQuote)
{
    if (value.size() < 2 || (value.front() != doubleQuote && value.front() != singleQuote)
        || value.back() != value.front())
        return false;
    return !value.sliced(1, value.size() - 2).contains(value.front());
}
bool isQuoted(QByteArrayView value)
{
    return isQuotedIn(value, '"', '\'');
}
bool isQuoted(QStringView value)
{
    return isQuotedIn(value, u'"', u'\'');
}

bool hasLineBreak(QStringView text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Converts between the file's bytes and text. Only ASCII bytes delimit lines,
// names and values, and in both encodings '\n', '\r', ' ', '\t' and '=' never
// occur inside a multi-byte character, so splitting bytes on them is safe.
class Codec {
public:
    explicit Codec(bool utf8)
        : m_utf8(utf8)
    {
    }

    bool isUtf8() const { return m_utf8; }

    QString decode(QByteArrayView bytes)
    {
#ifdef Q_OS_WIN
        // Windows: the code page its files were written in (a part of GB18030).
        if (!m_utf8)
            return codepage936::decode(bytes);
#endif
        // The Chinese code page's decoder is made only for a file that
        // needs it: it loads the converter library's tables, megabytes of
        // resident memory for every later read of a UTF-8 file.
        if (!m_utf8 && !m_decoder)
            m_decoder.emplace(chineseCodePage, QStringDecoder::Flag::Stateless);
        QStringDecoder& decoder = m_utf8 ? m_utf8Decoder : *m_decoder;
        decoder.resetState();
        return decoder.decode(bytes);
    }

    std::optional<QByteArray> encode(QStringView text) const
    {
        // Lone surrogates would otherwise be dropped without any error.
        if (!text.isValidUtf16())
            return std::nullopt;
        if (m_utf8)
            return text.toUtf8();
#ifdef Q_OS_WIN
        return codepage936::encode(text);
#else
        QStringEncoder encoder(chineseCodePage, QStringEncoder::Flag::Stateless);
        if (!encoder.isValid())
            return std::nullopt;
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
#endif
    }

private:
    bool m_utf8 = true;
    std::optional<QStringDecoder> m_decoder;
    // Names and values are decoded one by one, so a U+FEFF opening one is
    // text (QString::fromUtf8 would drop it); the file's own byte order mark
    // is skipped before any line is read.
    QStringDecoder m_utf8Decoder{
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

// Where one key is, or would go, in the file.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    // Key found: the bytes after '=' and the blanks following it, up to the
    // line's ending.
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    // Section found, key not: where a new key line goes (after the section's
    // last key line, else after its header), and whether the line before it
    // lacks a line ending (the file's last line).
    qsizetype insertAt = 0;
    bool insertAfterUnterminatedLine = false;
};

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A file of ASCII text alone, with no byte order mark: any encoding reads it.
bool isPlainText(QByteArrayView bytes)
{
    return !bytes.startsWith(utf8Bom) && isAscii(bytes);
}

class Document {
public:
    explicit Document(const QByteArray& bytes, NewText newText = NewText::Utf8)
        : m_bytes(bytes)
        , m_bodyBegin(QByteArrayView(bytes).startsWith(utf8Bom) ? utf8Bom.size() : 0)
        , m_codec(
              isPlainText(bytes) ? newText == NewText::Utf8 : m_bodyBegin > 0 || QByteArrayView(bytes).isValidUtf8())
    {
    }

    Codec& codec() { return m_codec; }

    // The file's own line ending, taken from its first line; the platform's
    // when it has none (a new file): CRLF on Windows, where every text tool
    // expects it, LF elsewhere.
    QByteArray lineEnding() const
    {
        const qsizetype lf = m_bytes.indexOf('\n');
        if (lf < 0) {
#ifdef Q_OS_WIN
            return QByteArrayLiteral("\r\n");
#else
            return QByteArrayLiteral("\n");
#endif
        }
        return (lf > 0 && m_bytes[lf - 1] == '\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    }

    // What ends the file's unterminated last line. A file cut short between
    // CR and LF needs only the LF: another CR would become part of the value.
    QByteArray closingLineEnding() const
    {
        const QByteArray eol = lineEnding();
        return (eol.size() == 2 && m_bytes.endsWith('\r')) ? QByteArrayLiteral("\n") : eol;
    }

    bool hasContent() const { return m_bytes.size() > m_bodyBegin; }

    // A GB18030 file is told apart only by not being valid UTF-8. An edit
    // that replaces its last invalid sequence would have it read as UTF-8
    // from then on, which changes what its non-ASCII bytes mean.
    bool keepsEncoding(const QByteArray& edited)
    {
        if (m_codec.isUtf8() || !QByteArrayView(edited).isValidUtf8())
            return true;
        return QString::fromUtf8(edited) == m_codec.decode(edited);
    }

    // Only the first section of a name counts, and within it the first line of
    // a key; lines before the first section belong to none.
    Location locate(QStringView section, QStringView key)
    {
        Location found;
        bool inSection = false;
        qsizetype pos = m_bodyBegin;
        while (pos < m_bytes.size()) {
            const qsizetype lf = m_bytes.indexOf('\n', pos);
            const bool terminated = lf >= 0;
            const qsizetype lineEnd = terminated ? lf + 1 : m_bytes.size();
            qsizetype textEnd = terminated ? lf : m_bytes.size();
            if (textEnd > pos && m_bytes[textEnd - 1] == '\r')
                --textEnd;
            const QByteArrayView line(m_bytes.constData() + pos, textEnd - pos);
            const qsizetype lineBegin = pos;
            pos = lineEnd;

            qsizetype first = 0;
            while (first < line.size() && isBlank(line[first]))
                ++first;
            if (first == line.size() || line[first] == ';' || line[first] == '#')
                continue;

            if (line[first] == '[') {
                const QString header = m_codec.decode(line.sliced(first + 1));
                const qsizetype close = header.lastIndexOf(u']');
                if (close < 0)
                    continue; // not a header: junk, ignored
                if (inSection)
                    break; // the wanted section has ended
                if (sameName(trimmed(QStringView(header).first(close)), section)) {
                    inSection = true;
                    found.sectionFound = true;
                    found.insertAt = lineEnd;
                    found.insertAfterUnterminatedLine = !terminated;
                }
                continue;
            }
            if (!inSection)
                continue;

            const qsizetype equals = line.indexOf('=');
            if (equals < 0)
                continue;
            const QString name = m_codec.decode(trimmed(line.first(equals)));
            if (name.isEmpty())
                continue;
            found.insertAt = lineEnd;
            found.insertAfterUnterminatedLine = !terminated;
            if (sameName(name, key)) {
                qsizetype valueBegin = equals + 1;
                while (valueBegin < line.size() && isBlank(line[valueBegin]))
                    ++valueBegin;
                found.keyFound = true;
                found.valueBegin = lineBegin + valueBegin;
                found.valueEnd = textEnd;
                return found;
            }
        }
        return found;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_bodyBegin = 0;
    Codec m_codec{true};
};

// Whether the entry would read back as written.
bool isStorable(QStringView section, QStringView key, QStringView value)
{
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return false;
    // Reading drops blanks around a value; storing them anyway would also
    // add one more blank on every rewrite of a value that starts with one.
    if (trimmed(value).size() != value.size())
        return false;
    // It would read back without its quotes.
    if (isQuoted(value))
        return false;
    if (key.isEmpty() || key.contains(u'='))
        return false;
    const QChar lead = key.front();
    return lead != u'[' && lead != u';' && lead != u'#';
}

} // namespace

LoadResult load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {LoadStatus::Missing, {}};
    // Only regular files: a FIFO or device could block or never end.
    if (!info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxFileBytes)
        return {};
    return {LoadStatus::Loaded, std::move(bytes)};
}

bool save(const QString& path, const QByteArray& bytes, std::optional<QFileDevice::Permissions> newFilePermissions)
{
    const bool isNew = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // On the temporary file, before a byte is in it: the file never shows
    // with other permissions.
    if (isNew && newFilePermissions && !file.setPermissions(*newFilePermissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

std::optional<QString> findValue(const QByteArray& file, const QString& section, const QString& key)
{
    Document document(file);
    const Location found = document.locate(trimmed(section), trimmed(key));
    if (!found.keyFound)
        return std::nullopt;
    QByteArrayView value
        = trimmed(QByteArrayView(file.constData() + found.valueBegin, found.valueEnd - found.valueBegin));
    if (isQuoted(value))
        value = value.sliced(1, value.size() - 2);
    return document.codec().decode(value);
}

namespace {

std::optional<QByteArray> storedIn(
    const QByteArray& file, QStringView sectionName, QStringView keyName, const QString& value, NewText newText)
{
    Document document(file, newText);
    const std::optional<QByteArray> encodedValue = document.codec().encode(value);
    const std::optional<QByteArray> encodedKey = document.codec().encode(keyName);
    if (!encodedValue || !encodedKey)
        return std::nullopt;
    const Location found = document.locate(sectionName, keyName);
    const QByteArray eol = document.lineEnding();

    QByteArray result = file;
    const QByteArray keyLine = *encodedKey + '=' + *encodedValue + eol;
    if (found.keyFound) {
        // The key's own spelling, its blanks and the line's ending stay.
        result.replace(found.valueBegin, found.valueEnd - found.valueBegin, *encodedValue);
    } else if (found.sectionFound) {
        result.insert(
            found.insertAt, found.insertAfterUnterminatedLine ? document.closingLineEnding() + keyLine : keyLine);
    } else {
        const std::optional<QByteArray> encodedSection = document.codec().encode(sectionName);
        if (!encodedSection)
            return std::nullopt;
        if (document.hasContent() && !result.endsWith('\n'))
            result += document.closingLineEnding();
        result += '[' + *encodedSection + ']' + eol + keyLine;
    }
    // A replacement can remove a GB18030 file's last byte that is not valid
    // UTF-8, and the first GB18030 text of a file of ASCII alone can happen
    // to be valid UTF-8: either would read as other text from then on.
    if (!document.keepsEncoding(result))
        return std::nullopt;
    return result;
}

} // namespace

std::optional<QByteArray> withValue(
    const QByteArray& file, const QString& section, const QString& key, const QString& value, NewText newText)
{
    const QStringView sectionName = trimmed(section);
    const QStringView keyName = trimmed(key);
    if (!isStorable(sectionName, keyName, value))
        return std::nullopt;
    const std::optional<QByteArray> stored = storedIn(file, sectionName, keyName, value, newText);
    // A file that has no encoding of its own yet can take UTF-8 instead.
    if (!stored && newText != NewText::Utf8 && isPlainText(file))
        return storedIn(file, sectionName, keyName, value, NewText::Utf8);
    return stored;
}

bool holds(const QByteArray& file, const QString& text, NewText newText)
{
    Document document(file, newText);
    return document.codec().encode(text).has_value();
}

std::optional<QByteArray> inUtf8(const QByteArray& file)
{
    Document document(file);
    if (document.codec().isUtf8())
        return std::nullopt;
    return document.codec().decode(file).toUtf8();
}

} // namespace profilefile
