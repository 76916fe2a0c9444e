// Feeds arbitrary bytes to the settings file reader and editor as a settings
// file. The names and values looked up and stored are those the file itself
// holds plus a few fixed ones, so that mutations reach the edit-in-place path
// as well as the insert paths.

#include "profilefile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

QString blanksTrimmed(QString text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

// Errs towards calling names equal: a pair wrongly called equal is merely not
// checked, a pair wrongly called different would raise a false alarm.
bool mayBeSameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool readsAsUtf8(const QByteArray& file)
{
    return file.startsWith("\xEF\xBB\xBF") || QByteArrayView(file).isValidUtf8();
}

QString decoded(const QByteArray& file, QByteArrayView bytes)
{
    // A U+FEFF opening a name or value is part of it.
    QStringDecoder decoder = readsAsUtf8(file)
        ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)
        : QStringDecoder("GB18030");
    return decoder.decode(bytes);
}

struct Names {
    QList<QString> sections{QStringLiteral("config"), QStringLiteral(" Config\t"), QStringLiteral(u"节目")};
    QList<QString> keys{QStringLiteral("filename"), QStringLiteral("LOOPTIME")};
    QList<QString> values{QString(), QStringLiteral("90"), QStringLiteral(u"D:\\节目\\宣传片.mp4"),
        QStringLiteral("a=b ;c"), QStringLiteral("\t90 "), QStringLiteral("\"D:\\a b.mp4\"")};
};

// Section names, key names and values as a reader would see them, a few of each.
Names namesIn(const QByteArray& file)
{
    constexpr qsizetype perKind = 3; // each edit is checked against every pair
    Names names;
    const QByteArray body = file.startsWith("\xEF\xBB\xBF") ? file.sliced(3) : file;
    for (const QByteArray& rawLine : body.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[') && names.sections.size() < 3 + perKind) {
            const qsizetype close = line.lastIndexOf(']');
            if (close > 0)
                names.sections.append(decoded(file, line.sliced(1, close - 1)));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && names.keys.size() < 2 + perKind) {
            names.keys.append(decoded(file, line.first(equals)));
            names.values.append(decoded(file, line.sliced(equals + 1)));
        }
    }
    return names;
}

bool hasLineBreak(QByteArrayView bytes)
{
    return bytes.contains('\n') || bytes.contains('\r');
}

// The edit changed one contiguous run of bytes: the old value's, or an empty
// run where lines were inserted.
void checkEditRegion(const QByteArray& before, const QByteArray& after, bool keyExisted)
{
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QByteArrayView removed = QByteArrayView(before).sliced(prefix, before.size() - prefix - suffix);
    const QByteArrayView added = QByteArrayView(after).sliced(prefix, after.size() - prefix - suffix);
    if (keyExisted) {
        // Only LF ends a line; a lone CR can sit inside an old value.
        check(!removed.contains('\n') && !hasLineBreak(added), "replacing a value touched another line");
    } else {
        check(removed.isEmpty(), "adding a key removed bytes");
        check(added.count('\n') <= 3, "adding a key added more than a section and a key line");
    }
}

bool storable(const QString& section, const QString& key, const QString& value)
{
    const auto lineBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    const QString name = blanksTrimmed(key);
    // One enclosing pair comes off on reading; a value whose opening quote
    // comes again before its end keeps its quotes.
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front() && !value.sliced(1, value.size() - 2).contains(value.front());
    return !lineBreak(section) && !lineBreak(key) && !lineBreak(value) && blanksTrimmed(value) == value && !quoted
        && !name.isEmpty() && !name.contains(u'=') && !name.startsWith(u'[') && !name.startsWith(u';')
        && !name.startsWith(u'#');
}

struct Entry {
    QString section;
    QString key;
    std::optional<QString> value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Names names = namesIn(file);

    QList<Entry> entries;
    for (const QString& section : names.sections) {
        for (const QString& key : names.keys)
            entries.append({section, key, profilefile::findValue(file, section, key)});
    }

    qsizetype nextValue = 0;
    for (const Entry& edited : entries) {
        const QString& value = names.values[nextValue++ % names.values.size()];
        const std::optional<QByteArray> result = profilefile::withValue(file, edited.section, edited.key, value);
        if (!result) {
            // Decoded text is always valid UTF-16, so in a UTF-8 file only
            // the names and the value themselves can stop an edit.
            check(!readsAsUtf8(file) || !storable(edited.section, edited.key, value),
                "a storable entry was refused in a UTF-8 file");
            continue;
        }
        check(storable(edited.section, edited.key, value), "an entry that cannot read back was stored");
        check(profilefile::findValue(*result, edited.section, edited.key) == value,
            "the stored value does not read back");
        check(profilefile::withValue(*result, edited.section, edited.key, value) == *result,
            "storing the same value again changed the file");
        checkEditRegion(file, *result, edited.value.has_value());
        for (const Entry& other : entries) {
            if (mayBeSameName(other.section, edited.section) && mayBeSameName(other.key, edited.key))
                continue;
            check(profilefile::findValue(*result, other.section, other.key) == other.value,
                "storing one value changed another");
        }
    }
    return 0;
}
