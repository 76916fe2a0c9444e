/*
 * Checks the settings code against real files in temporary folders: reading a key, changing one
 * value without disturbing other bytes, refusing writes that cannot succeed, choosing where the
 * settings live, and turning text into numbers. The file tests share one pattern: a parameter row
 * describes the disk before the call, the fixture builds it, the function under test runs, and the
 * result is compared with exact bytes or text. Expected bytes come from helpers here that pick the
 * platform's encoding and line ends, so one table serves Windows and other systems. Cases that
 * depend on access rights run through unprivileged::run, and the fixtures give access back before
 * their folder is removed.
 */
#include "casenames.h"
#include "logcapture.h"
#include "settings.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using casenames::PrintTo;

// Byte literals that may hold NUL bytes.
template <std::size_t n> QByteArray bytes(const char (&text)[n])
{
    // The array length n counts the literal's closing NUL, so n - 1 drops that one and keeps NULs
    // written inside. For the byte order mark below, n is 4 and the result has 3 bytes. A plain
    // conversion from const char* would stop at the first NUL.
    return QByteArray(text, static_cast<qsizetype>(n - 1));
}

// Serves in two roles: as the mark that opens a file, and as the UTF-8 form of U+FEFF at the start
// of a value, which has to survive as part of that value.
const QByteArray utf8Bom = bytes("\xEF\xBB\xBF");

// text in GB18030, as a Chinese Windows machine writes it, from the bytes
// of each character: the fixtures do not depend on the converter the code
// under test uses.
QByteArray gb18030(const QString& text)
{
    // A fixture that uses another Chinese or Korean character needs a row here first. The literal
    // for the four-byte character is split because a hex escape takes every hex digit that follows
    // it: "\x836" would be read as one escape, not as byte 83 and the digit 6.
    static const std::map<char16_t, QByteArray> characters
        = {{u'节', "\xbd\xda"}, {u'目', "\xc4\xbf"}, {u'宣', "\xd0\xfb"}, {u'传', "\xb4\xab"}, {u'片', "\xc6\xac"},
            {u'旧', "\xbe\xc9"}, {u'设', "\xc9\xe8"}, {u'置', "\xd6\xc3"}, {u'展', "\xd5\xb9"}, {u'厅', "\xcc\xfc"},
            {u'的', "\xb5\xc4"}, {u'新', "\xd0\xc2"}, {u'视', "\xca\xd3"}, {u'频', "\xc6\xb5"}, {u'长', "\xb3\xa4"},
            {u'路', "\xc2\xb7"}, {u'径', "\xbe\xb6"}, {u'录', "\xc2\xbc"},
            // Outside Windows' Chinese code page: four bytes in GB18030.
            {u'한',
                "\x83"
                "6"
                "\x84"
                "3"}};
    QByteArray bytes;
    for (const QChar c : text) {
        // ASCII has the same single byte in GB18030, so paths, keys and line ends pass straight
        // through and the table need not list them.
        if (c.unicode() < 0x80) {
            bytes += static_cast<char>(c.unicode());
            continue;
        }
        const auto found = characters.find(c.unicode());
        // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an
        // empty array. The message gives the code point to add to the table.
        if (found == characters.end()) {
            ADD_FAILURE() << "no GB18030 bytes for U+" << std::hex << unsigned(c.unicode()) << " in the test's table";
            return {};
        }
        bytes += found->second;
    }
    return bytes;
}

// Text as a file of ASCII alone, or a new one, takes it: in the Chinese
// code page on Windows, as the program's files there have always been,
// UTF-8 elsewhere.
QByteArray newText(const QString& text)
{
#ifdef Q_OS_WIN
    return gb18030(text);
#else
    return text.toUtf8();
#endif
}

// A file in the Chinese code page that takes a character it lacks: on
// Windows, whose code page (936) holds only part of GB18030, it is then
// UTF-8; elsewhere GB18030 holds every character.
QByteArray takingCharacterOutsideCodePage(const QString& text)
{
#ifdef Q_OS_WIN
    return text.toUtf8();
#else
    return gb18030(text);
#endif
}

// A file made from nothing takes the platform's line ends.
QByteArray newFile(QByteArray lines)
{
#ifdef Q_OS_WIN
    // Expects bare line feeds in the input. Text that already has "\r\n" would come out as
    // "\r\r\n".
    lines.replace("\n", "\r\n");
#endif
    return lines;
}

// Longer than a fixed 255-byte read buffer would hold.
const QString longChinesePath
    = QStringLiteral(u"/srv/视频/") + QStringLiteral(u"长路径目录/").repeated(25) + QStringLiteral(u"宣传片.mp4");
const QString chinesePath = QStringLiteral(u"D:\\节目\\宣传片.mp4");
// Holds a character that Windows' code page lacks. Elsewhere this path does go through gb18030,
// which is why that table carries the four-byte form.
const QString koreanPath = QStringLiteral(u"C:\\media\\한한.mp4");
// A file from a Chinese Windows machine with comments around its entries.
const QString commentedSettings
    = QStringLiteral(u"; 节目设置\r\n[config]\r\nfilename=%1\r\nlooptime=30\r\n; 旧设置\r\n");

// Deterministic binary noise.
QByteArray garbage(qsizetype size)
{
    QByteArray noise(size, '\0');
    // The fixed seed gives the same bytes in each run, so a failure on this noise can be repeated.
    // The arithmetic is unsigned and wraps at 32 bits by definition. The top byte of the state is
    // taken because the low bits of such a generator repeat after short cycles; the first state is
    // 3554416254, which gives byte 0xD3.
    quint32 state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return noise;
}

// This size and the next stand on either side of the size cap. A key that follows a ten-megabyte
// line must still be found, while a file of more than 17 MiB must read as empty and refuse a
// write.
constexpr qsizetype tenMegabytes = 10 * 1024 * 1024;
constexpr qsizetype overCap = 17 * 1024 * 1024;

// A file that cannot be opened gives the same empty result as an empty one, so a comparison tells
// the two apart only when the expected bytes are not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What is at the settings path before a test runs.
enum class Place { File, Nothing, Folder, UnreadableFile, FileInReadOnlyFolder, MissingParent };

// Describes a file as contents, then junkBytes times 'x', then tail. Holding the junk as a count
// keeps megabytes of filler out of the parameter tables; prepare makes it when the test runs.
struct FileSetup {
    Place place = Place::File;
    QByteArray contents;
    qsizetype junkBytes = 0; // a run of junk bytes after contents
    QByteArray tail; // bytes after the junk
};

FileSetup file(const QByteArray& contents, qsizetype junkBytes = 0, const QByteArray& tail = {})
{
    return FileSetup{Place::File, contents, junkBytes, tail};
}

// For places other than a plain file. The contents matter for the two permission cases alone;
// prepare returns before it writes anything for Nothing, Folder and MissingParent.
FileSetup at(Place place, const QByteArray& contents = {})
{
    return FileSetup{place, contents, 0, {}};
}

// Root passes ordinary permission checks, so under root these two places would not block a read or
// a write. runFor uses this answer to choose how to run the case.
bool needsPermissionChecks(Place place)
{
    return place == Place::UnreadableFile || place == Place::FileInReadOnlyFolder;
}

// Gives each test its own folder and a settings path in it. A test calls prepare to put something
// at m_path, runs the code, and then looks at the file and at the folder's entries. The case
// folder lies one level below the temporary folder, so making it read-only leaves the outer one as
// it was.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_caseDir = m_dir.filePath(QStringLiteral("case"));
        ASSERT_TRUE(QDir().mkpath(m_caseDir));
        m_path = configPathIn(m_caseDir);
    }

    // Also lets the temporary folder be removed.
    void TearDown() override { restorePermissions(); }

    void restorePermissions()
    {
        // The folder comes first because the file is reached through it. WriteFailureTest also
        // calls this in the middle of a test, so it has to work more than once and with nothing at
        // m_path.
        unprivileged::setAccess(m_caseDir, unprivileged::Access::Full);
        // m_path may be a folder, or nothing may be there, so the file's own access is restored
        // only when a file exists.
        if (QFileInfo(m_path).isFile())
            unprivileged::setAccess(m_path, unprivileged::Access::Full);
    }

    // The ASSERT macros return from this function alone. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE; otherwise the test would go on with a half-made fixture.
    void prepare(const FileSetup& setup)
    {
        if (setup.place == Place::MissingParent) {
            // Moves the path into a folder that is not created. A write to such a path has to fail
            // and must not make the folder, unlike the account's own settings folder in
            // SettingsLocationTest, which the first write does make.
            m_path = configPathIn(m_caseDir + QStringLiteral("/absent"));
            return;
        }
        if (setup.place == Place::Nothing)
            return;
        if (setup.place == Place::Folder) {
            ASSERT_TRUE(QDir().mkdir(m_path));
            return;
        }
        QFile out(m_path);
        // WriteOnly empties an existing file, so a test can call prepare again for each of its
        // cases, as the log test does.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(setup.contents);
        out.write(QByteArray(setup.junkBytes, 'x'));
        out.write(setup.tail);
        // Closing flushes the buffered bytes before access is narrowed and before the code under
        // test opens the file.
        out.close();
        // Still writable: only the check for a file that cannot be read stops
        // a writer replacing it with one holding the new key alone.
        if (setup.place == Place::UnreadableFile) {
            ASSERT_TRUE(unprivileged::setAccess(m_path, unprivileged::Access::WriteOnly));
        }
        // The folder is locked last, since no file could be created in it afterwards.
        if (setup.place == Place::FileInReadOnlyFolder) {
            ASSERT_TRUE(unprivileged::setAccess(m_caseDir, unprivileged::Access::ReadOnly));
        }
    }

    QStringList caseDirEntries() const
    {
        // Hidden entries are listed too, so a leftover temporary file shows up even if its name
        // starts with a dot.
        return QDir(m_caseDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // A case about permissions runs as an ordinary account, also under root.
    template <class Body> void runFor(const FileSetup& setup, Body&& body)
    {
        // Callers put prepare inside the body, so the fixture is built under the same account that
        // then reads or writes it.
        if (needsPermissionChecks(setup.place))
            unprivileged::run({m_dir.path(), m_caseDir}, body);
        else
            body();
    }

    QTemporaryDir m_dir;
    QString m_caseDir;
    QString m_path;
};

TEST(ConfigPath, JoinsFolderAndFileNameAsPlainText)
{
    const struct {
        QString dir;
        QString expected;
    } cases[] = {
#ifdef Q_OS_WIN
        {QStringLiteral("C:\\Program Files\\loopplayer"),
            QStringLiteral("C:\\Program Files\\loopplayer\\videoconfig.ini")},
        {QStringLiteral("C:\\"), QStringLiteral("C:\\\\videoconfig.ini")},
        {QStringLiteral("media\\..\\x\\"), QStringLiteral("media\\..\\x\\\\videoconfig.ini")},
#else
        {QStringLiteral("/opt/loopplayer"), QStringLiteral("/opt/loopplayer/videoconfig.ini")},
        {QStringLiteral("/"), QStringLiteral("//videoconfig.ini")},
        {QStringLiteral("media/../x/"), QStringLiteral("media/../x//videoconfig.ini")},
#endif
    };
    // The separator is added even when the folder already ends with one, and ".." is not resolved:
    // "/" becomes "//videoconfig.ini" and "media/../x/" becomes "media/../x//videoconfig.ini".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir.toStdString());
        EXPECT_EQ(configPathIn(c.dir), c.expected);
    }
}

TEST_F(SettingsFileTest, NoFileReadsEmptyAndZero)
{
    // Qt treats a null and an empty QString as equal, so this checks that there is no text, not
    // which of the two comes back. The same empty text then has to count as zero.
    EXPECT_EQ(ReadIniString(QStringLiteral("config"), QStringLiteral("filename"), m_path), QString());
    const QString loopTime = ReadIniString(QStringLiteral("config"), QStringLiteral("looptime"), m_path);
    EXPECT_EQ(loopTime, QString());
    EXPECT_EQ(numericValue(loopTime), 0.0);
}

// ---- reading ----

struct ReadCase {
    const char* name = "";
    FileSetup setup;
    QString section;
    QString key;
    QString expected;
};

// SettingsFileTest is already a gtest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReadTest : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase> { };

TEST_P(ReadTest, ReadsStoredValueOrEmpty)
{
    const ReadCase& c = GetParam();
    runFor(c.setup, [&] {
        // Inside the lambda a failed ASSERT leaves the lambda only, which is enough here because
        // the read that depends on the fixture is in it too.
        ASSERT_NO_FATAL_FAILURE(prepare(c.setup));
        EXPECT_EQ(ReadIniString(c.section, c.key, m_path), c.expected);
    });
}

// Names match whatever their case and the blanks around them, and the first match wins: looptime=1
// under [config] beats looptime=2 under a later [CONFIG]. "[bad" has no closing bracket, so it is
// junk and does not end the section, and looptime=3 after it is still found. The value "/opt/a b"
// -r "c d" opens and closes with a quote, but these belong to two parts, so it stays whole. The
// NUL row passes length 7 because fromUtf16 would otherwise stop at the NUL.
INSTANTIATE_TEST_SUITE_P(Settings, ReadTest,
    ::testing::Values(ReadCase{"names_in_capitals", file("[CONFIG]\nFILENAME=a.mp4\n"), "config", "filename", "a.mp4"},
        ReadCase{"names_asked_in_mixed_case", file("[config]\nlooptime=90\n"), "Config", "LoopTime", "90"},
        ReadCase{"blanks_around_names_and_value", file(" \t[ config ] \n\t filename \t=  a b.mp4 \t\n"), "config",
            "filename", "a b.mp4"},
        ReadCase{"crlf_endings", file("[config]\r\nlooptime=90\r\n"), "config", "looptime", "90"},
        ReadCase{"first_duplicate_section_wins", file("[config]\nlooptime=1\n[CONFIG]\nlooptime=2\n"), "config",
            "looptime", "1"},
        ReadCase{"first_duplicate_key_wins", file("[config]\nlooptime=1\nLOOPTIME=2\n"), "config", "looptime", "1"},
        ReadCase{"key_of_no_section_or_another_section", file("looptime=1\n[other]\nlooptime=2\n[config]\nx=3\n"),
            "config", "looptime", ""},
        ReadCase{"longer_names_do_not_match", file("[config2]\nlooptime=1\n[config]\nlooptime2=2\nlooptime=3"),
            "config", "looptime", "3"},
        ReadCase{"comments_and_junk_ignored", file("[config]\n;looptime=1\n# looptime=2\njunk\n[bad\nlooptime=3\n"),
            "config", "looptime", "3"},
        ReadCase{"equals_sign_in_value", file("[config]\nfilename=a=b.mp4\n"), "config", "filename", "a=b.mp4"},
        ReadCase{"long_utf8_value_whole", file("[config]\nfilename=" + longChinesePath.toUtf8() + "\n"), "config",
            "filename", longChinesePath},
        ReadCase{"utf8_bom", file(utf8Bom + "[config]\nfilename=" + chinesePath.toUtf8()), "config", "filename",
            chinesePath},
        ReadCase{"gb18030_file", file("[config]\r\nfilename=" + gb18030(chinesePath) + "\r\n"), "config", "filename",
            chinesePath},
        ReadCase{"nul_bytes_on_another_line", file(bytes("[config]\n\0\0junk\0\nfilename=a.mp4\n")), "config",
            "filename", "a.mp4"},
        ReadCase{"nul_byte_inside_value_kept", file(bytes("[config]\nfilename=a\0b.mp4\n")), "config", "filename",
            QString::fromUtf16(u"a\0b.mp4", 7)},
        ReadCase{"garbage_line_before_key", file("[config]\n\xFF\xFE\x80\x81=\x81\n filename=a.mp4\n"), "config",
            "filename", "a.mp4"},
        ReadCase{"key_after_ten_megabyte_line", file("[config]\n", tenMegabytes, "\nfilename=a.mp4\n"), "config",
            "filename", "a.mp4"},
        // One pair of enclosing quotes is not part of the value, as on Windows.
        ReadCase{"double_quoted_value", file("[config]\nfilename = \"/srv/media/my video.mp4\" \n"), "config",
            "filename", "/srv/media/my video.mp4"},
        ReadCase{"single_quoted_value", file("[config]\nfilename='/srv/a.mp4'\n"), "config", "filename", "/srv/a.mp4"},
        ReadCase{
            "blanks_inside_quotes_kept", file("[config]\nfilename=\" a.mp4 \"\n"), "config", "filename", " a.mp4 "},
        ReadCase{"other_quotes_inside_the_pair", file("[config]\nfilename=\"it's.mp4\"\n"), "config", "filename",
            "it's.mp4"},
        ReadCase{"two_quoted_parts_kept", file("[config]\nx=\"/opt/a b\" -r \"c d\"\n"), "config", "x",
            "\"/opt/a b\" -r \"c d\""},
        ReadCase{"empty_quotes", file("[config]\nfilename=\"\"\n"), "config", "filename", ""},
        ReadCase{"unmatched_quotes_kept", file("[config]\nfilename=\"a.mp4'\n"), "config", "filename", "\"a.mp4'"},
        ReadCase{"lone_quote_kept", file("[config]\nfilename=\"\n"), "config", "filename", "\""},
        ReadCase{"quote_on_one_side_kept", file("[config]\nfilename=a.mp4\"\n"), "config", "filename", "a.mp4\""},
        // Inputs that read as empty.
        ReadCase{"no_file", at(Place::Nothing), "config", "filename", ""},
        ReadCase{"folder_in_place_of_file", at(Place::Folder), "config", "filename", ""},
        ReadCase{"unreadable_file", at(Place::UnreadableFile, "[config]\nfilename=a.mp4\n"), "config", "filename", ""},
        ReadCase{"binary_garbage", file(garbage(64 * 1024)), "config", "filename", ""},
        ReadCase{"only_nul_bytes", file(QByteArray(4096, '\0')), "config", "filename", ""},
        ReadCase{"one_ten_megabyte_line", file({}, tenMegabytes), "config", "filename", ""},
        ReadCase{"file_over_size_cap", file("[config]\nfilename=a.mp4\n", overCap), "config", "filename", ""}),
    casenames::caseName);

// ---- writing ----

TEST_F(SettingsFileTest, FirstWritesCreateFileWithSection)
{
    // The path takes 425 bytes in UTF-8 and 295 in GB18030, so it passes 255 bytes in either
    // encoding a new file may get.
    ASSERT_EQ(WriteIniString(QStringLiteral("config"), QStringLiteral("filename"), longChinesePath, m_path),
        QStringLiteral("1"));
    ASSERT_EQ(WriteIniString(QStringLiteral("config"), QStringLiteral("looptime"), QStringLiteral("90"), m_path),
        QStringLiteral("1"));
    // The second write has to find the section the first one made and add its line below filename,
    // not open another [config].
    EXPECT_EQ(fileBytes(m_path), newFile("[config]\nfilename=" + newText(longChinesePath) + "\nlooptime=90\n"));
    EXPECT_EQ(ReadIniString(QStringLiteral("config"), QStringLiteral("filename"), m_path), longChinesePath);
    EXPECT_EQ(caseDirEntries(), QStringList{QStringLiteral("videoconfig.ini")});
}

// One write to [config]: the whole file before it and, byte for byte, the whole file after it.
struct EditCase {
    const char* name = "";
    QByteArray before;
    QString key;
    QString value;
    QByteArray after;
};

class EditTest : public SettingsFileTest, public ::testing::WithParamInterface<EditCase> { };

TEST_P(EditTest, ChangesOnlyTheValueOrAddsOneLine)
{
    const EditCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepare(file(c.before)));
    ASSERT_EQ(WriteIniString(QStringLiteral("config"), c.key, c.value, m_path), QStringLiteral("1"));
    EXPECT_EQ(fileBytes(m_path), c.after);
    // Reading back shows that the bytes on disk are also taken for the right encoding. A
    // comparison of bytes alone would not notice a file whose new content the reader decodes
    // differently.
    EXPECT_EQ(ReadIniString(QStringLiteral("config"), c.key, m_path), c.value);
    EXPECT_EQ(caseDirEntries(), QStringList{QStringLiteral("videoconfig.ini")});
}

// Replacing keeps what stands before the value and drops the blanks after it: "  FileName =
// old.mp4  " becomes "  FileName = new.mp4". A new key goes straight after the section's last key,
// ahead of blank lines and comments, or after the header if the section has no key. Added lines
// copy the file's own line end. A file cut after "filename=a\r" first gets its missing "\n", so
// the result is "filename=a\r\nlooptime=90\r\n".
INSTANTIATE_TEST_SUITE_P(Settings, EditTest,
    ::testing::Values(EditCase{"replace_keeps_spelling_blanks_and_crlf",
                          "; settings\r\n[other]\r\nfilename=keep.mp4\r\n\r\n"
                          "[Config]\r\n  FileName = old.mp4  \r\nlooptime=30\r\n",
                          "filename", "new.mp4",
                          "; settings\r\n[other]\r\nfilename=keep.mp4\r\n\r\n"
                          "[Config]\r\n  FileName = new.mp4\r\nlooptime=30\r\n"},
        EditCase{
            "replace_on_unterminated_last_line", "[config]\nlooptime=30", "looptime", "90", "[config]\nlooptime=90"},
        EditCase{"replace_first_of_duplicates", "[config]\nlooptime=1\nlooptime=2\n[config]\nlooptime=3\n", "looptime",
            "90", "[config]\nlooptime=90\nlooptime=2\n[config]\nlooptime=3\n"},
        EditCase{"replace_keeps_nul_bytes_elsewhere", bytes("[config]\n\0junk\0\nlooptime=1\n"), "looptime", "90",
            bytes("[config]\n\0junk\0\nlooptime=90\n")},
        EditCase{"append_after_last_key_of_section", "[config]\r\nfilename=a\r\n\r\n; note\r\n[other]\r\nx=1\r\n",
            "looptime", "90", "[config]\r\nfilename=a\r\nlooptime=90\r\n\r\n; note\r\n[other]\r\nx=1\r\n"},
        EditCase{"append_after_header_when_section_has_no_key", "[config]\n;looptime=5\n", "looptime", "90",
            "[config]\nlooptime=90\n;looptime=5\n"},
        EditCase{"append_after_unterminated_last_line", "[config]\nfilename=a", "looptime", "90",
            "[config]\nfilename=a\nlooptime=90\n"},
        EditCase{"append_ignoring_longer_names", "[config2]\nlooptime=1\n[config]\nlooptime2=2\n", "looptime", "90",
            "[config2]\nlooptime=1\n[config]\nlooptime2=2\nlooptime=90\n"},
        EditCase{"new_section_after_unterminated_last_line", "looptime=5\r\n[other]\r\nx=1", "looptime", "90",
            "looptime=5\r\n[other]\r\nx=1\r\n[config]\r\nlooptime=90\r\n"},
        EditCase{"new_section_in_empty_file", "", "looptime", "90", newFile("[config]\nlooptime=90\n")},
        // One line without its end: no line ending of its own yet.
        EditCase{
            "new_key_after_only_line_unterminated", "[config]", "looptime", "90", newFile("[config]\nlooptime=90\n")},
        EditCase{"utf8_bom_kept", utf8Bom + "[config]\nfilename=a.mp4\n", "filename", chinesePath,
            utf8Bom + "[config]\nfilename=" + chinesePath.toUtf8() + "\n"},
        EditCase{"gb18030_file_stays_gb18030",
            "[config]\r\nfilename=" + gb18030(QStringLiteral(u"旧片.mp4")) + "\r\n; "
                + gb18030(QStringLiteral(u"节目设置")) + "\r\n",
            "filename", chinesePath,
            "[config]\r\nfilename=" + gb18030(chinesePath) + "\r\n; " + gb18030(QStringLiteral(u"节目设置")) + "\r\n"},
        // Reads the same whichever encoding it is taken for.
        EditCase{"gb18030_file_turned_ascii", "[config]\r\nfilename=" + gb18030(QStringLiteral(u"旧片.mp4")) + "\r\n",
            "filename", "a.mp4", "[config]\r\nfilename=a.mp4\r\n"},
        EditCase{"value_outside_the_code_page", gb18030(commentedSettings.arg(QStringLiteral(u"旧片.mp4"))), "filename",
            koreanPath, takingCharacterOutsideCodePage(commentedSettings.arg(koreanPath))},
        EditCase{"new_key_outside_the_code_page", gb18030(commentedSettings.arg(QStringLiteral(u"旧片.mp4"))),
            "homepage", QStringLiteral(u"https://한.example/"),
            takingCharacterOutsideCodePage(
                commentedSettings.arg(QStringLiteral(u"旧片.mp4"))
                    .replace(QStringLiteral("looptime=30\r\n"),
                        QStringLiteral(u"looptime=30\r\nhomepage=https://한.example/\r\n")))},
        // The new bytes happen to be valid UTF-8, and nothing else in the
        // file is non-ASCII: in GB18030 it would read as UTF-8 from then on
        // ("D:\\չ.mp4"), so it is UTF-8 from now on.
        EditCase{"gb18030_file_would_read_as_utf8",
            "[config]\r\nfilename=" + gb18030(QStringLiteral(u"旧片.mp4")) + "\r\n", "filename",
            QStringLiteral(u"D:\\展.mp4"), "[config]\r\nfilename=" + QStringLiteral(u"D:\\展.mp4").toUtf8() + "\r\n"},
        EditCase{"value_opening_with_feff", "[config]\nfilename=a.mp4\n", "filename", QStringLiteral(u"\uFEFFb.mp4"),
            "[config]\nfilename=" + utf8Bom + "b.mp4\n"},
        EditCase{"append_after_last_line_cut_before_lf", "[config]\r\nfilename=a\r", "looptime", "90",
            "[config]\r\nfilename=a\r\nlooptime=90\r\n"},
        EditCase{"new_section_after_last_line_cut_before_lf", "[other]\r\nx=1\r", "looptime", "90",
            "[other]\r\nx=1\r\n[config]\r\nlooptime=90\r\n"},
        // Written as given: the new value replaces the old one with its quotes.
        EditCase{"replace_quoted_value", "[config]\nfilename=\"old.mp4\"\n", "filename", "new file.mp4",
            "[config]\nfilename=new file.mp4\n"},
        EditCase{"quoted_parts_written_as_given", "[config]\n", "shutdowncommand", "\"/opt/a b\" -r \"c d\"",
            "[config]\nshutdowncommand=\"/opt/a b\" -r \"c d\"\n"}),
    casenames::caseName);

// The log names the file that is no longer in the Chinese code page, and why.
TEST_F(SettingsFileTest, AFileRewrittenInUtf8IsLogged)
{
    // The encodings decide the cases below. This name starts with byte BE, which cannot begin a
    // UTF-8 character, so the old file is seen to be GB18030. 展 is D5 B9, which is also a valid
    // two-byte UTF-8 character (U+0579). With no other Chinese text left in the file, it would be
    // misread. In commentedSettings the comments still hold GB18030 text, so a file in the code
    // page stays there.
    const QString oldPath = QStringLiteral(u"旧片.mp4");
    const struct {
        const char* name;
        QByteArray before;
        QString value;
        QString reason; // empty: no such line
    } cases[] = {
        {"in_the_code_page", gb18030(commentedSettings.arg(oldPath)), chinesePath, {}},
#ifdef Q_OS_WIN
        {"outside_the_code_page", gb18030(commentedSettings.arg(oldPath)), koreanPath,
            QStringLiteral(u"that cannot hold filename=\"C:\\media\\한한.mp4\"")},
#endif
        {"would_read_as_utf8", "[config]\r\nfilename=" + gb18030(oldPath) + "\r\n", QStringLiteral(u"D:\\展.mp4"),
            QStringLiteral(u"filename=\"D:\\展.mp4\" in it would have made it read as UTF-8, "
                           "which changes its other text")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(prepare(file(c.before)));
        // Created after prepare and anew for each case, so that it is there for this case's write.
        LogCapture log;
        ASSERT_EQ(
            WriteIniString(QStringLiteral("config"), QStringLiteral("filename"), c.value, m_path), QStringLiteral("1"));
        const QStringList lines = log.matching(QStringLiteral("rewritten in UTF-8"));
        // The file stayed in its encoding, so a line about a rewrite would be wrong; log.all()
        // shows the whole log if one turns up.
        if (c.reason.isEmpty()) {
            EXPECT_EQ(lines, QStringList()) << log.all();
            continue;
        }
        // Fatal, because the next check indexes lines[0].
        ASSERT_EQ(lines.size(), 1) << log.all();
        // Passing both strings in one arg call fills %1 and %2 in a single pass, so a percent sign
        // in the path is not taken for a placeholder.
        EXPECT_EQ(lines[0].toStdString(),
            QStringLiteral("loopplayer.settings: settings file \"%1\" rewritten in UTF-8, no longer in the Chinese "
                           "code page (GB18030): %2")
                .arg(m_path, c.reason)
                .toStdString());
    }
}

struct WriteFailureCase {
    const char* name = "";
    FileSetup setup;
    QString key;
    QString value;
};

class WriteFailureTest : public SettingsFileTest, public ::testing::WithParamInterface<WriteFailureCase> { };

TEST_P(WriteFailureTest, ReportsFailureAndLeavesFileAsItWas)
{
    const WriteFailureCase& c = GetParam();
    runFor(c.setup, [&] {
        ASSERT_NO_FATAL_FAILURE(prepare(c.setup));
        const QFileInfo before(m_path);
        // Listed after prepare, so the fixture's own file or folder counts as already there and
        // only something the write leaves behind makes a difference.
        const QStringList entriesBefore = caseDirEntries();

        EXPECT_EQ(WriteIniString(QStringLiteral("config"), c.key, c.value, m_path), QStringLiteral("0"));

        restorePermissions(); // to see what is there now
        const QFileInfo after(m_path);
        EXPECT_EQ(after.exists(), before.exists());
        EXPECT_EQ(after.isDir(), before.isDir());
        if (before.isFile()) {
            // Rebuilt in the order prepare wrote it: contents, junk, tail.
            EXPECT_EQ(fileBytes(m_path), c.setup.contents + QByteArray(c.setup.junkBytes, 'x') + c.setup.tail);
        }
        EXPECT_EQ(caseDirEntries(), entriesBefore); // no temporary file left behind
    });
}

// A sound file of plain ASCII. In the rows that use it with no special place and no junk, the
// refusal must come from the key or value alone.
const QByteArray storedFile = "[config]\nfilename=a.mp4\n";

// Many of these inputs are refused because they would not read back as given. "b.mp4\nlooptime=1"
// would put a second key into the file, and the key "file=name" would read as key "file" with
// value "name=b.mp4". Blanks at either end of a value are trimmed when read. QChar(0xD800) is half
// of a surrogate pair, so it is not a character that an encoding can hold.
INSTANTIATE_TEST_SUITE_P(Settings, WriteFailureTest,
    ::testing::Values(WriteFailureCase{"folder_in_place_of_file", at(Place::Folder), "filename", "b.mp4"},
        WriteFailureCase{"folder_missing", at(Place::MissingParent), "filename", "b.mp4"},
        WriteFailureCase{"read_only_folder", at(Place::FileInReadOnlyFolder, storedFile), "filename", "b.mp4"},
        WriteFailureCase{"unreadable_file", at(Place::UnreadableFile, storedFile), "filename", "b.mp4"},
        WriteFailureCase{"file_over_size_cap", file(storedFile, overCap), "filename", "b.mp4"},
        WriteFailureCase{"line_break_in_value", file(storedFile), "filename", "b.mp4\nlooptime=1"},
        WriteFailureCase{"equals_sign_in_key", file(storedFile), "file=name", "b.mp4"},
        WriteFailureCase{"empty_key", file(storedFile), "", "b.mp4"},
        WriteFailureCase{"unencodable_value", file(storedFile), "filename", QString(QChar(0xD800))},
        WriteFailureCase{"blank_before_value", file(storedFile), "filename", " b.mp4"},
        WriteFailureCase{"tab_after_value", file(storedFile), "filename", "b.mp4\t"},
        // Would read back without its quotes.
        WriteFailureCase{"value_in_double_quotes", file(storedFile), "filename", "\"b.mp4\""},
        WriteFailureCase{"value_in_single_quotes", file(storedFile), "filename", "'b.mp4'"},
        // Neither the Chinese code page nor UTF-8 holds it.
        WriteFailureCase{"unencodable_value_in_gb18030_file",
            file("[config]\r\nfilename=" + gb18030(QStringLiteral(u"旧片.mp4")) + "\r\n"), "filename",
            QString(QChar(0xD800))}),
    casenames::caseName);

// ---- where the settings live ----

// The account's config home (XDG_CONFIG_HOME, on Windows APPDATA) as the
// case sets it: %T is the case's folder, %C where the config home is in the
// home folder when none is set.
enum class ConfigHome { Set, Unset, Empty, Relative, AFile, ReadOnlyFolder };
#ifdef Q_OS_WIN
constexpr const char* configHomeVariable = "APPDATA";
constexpr const char* homeVariable = "USERPROFILE";
// Written with a forward slash like the rest of the patterns; expectedSettingsPath turns the
// finished path into the system's form.
constexpr const char* configHomeInHome = "AppData/Roaming";
#else
constexpr const char* configHomeVariable = "XDG_CONFIG_HOME";
constexpr const char* homeVariable = "HOME";
constexpr const char* configHomeInHome = ".config";
#endif

// The path locateSettings gives for a case's pattern: beside the program
// as the program folder is given, joined by configPathIn; the account's own
// file in the system's own form.
QString expectedSettingsPath(const char* pattern, const QString& top)
{
    const QString path = QString::fromUtf8(pattern)
                             .replace(QStringLiteral("%T"), top)
                             .replace(QStringLiteral("%C"), QString::fromLatin1(configHomeInHome));
    const QString program = top + QStringLiteral("/program");
    // The two kinds of path differ in their separators on Windows. This one must match
    // configPathIn exactly, while the account's own file is converted. With top as /tmp/x on
    // Linux, "%T/home/%C/loopplayer/videoconfig.ini" gives
    // /tmp/x/home/.config/loopplayer/videoconfig.ini.
    if (path == program + QStringLiteral("/videoconfig.ini"))
        return configPathIn(program);
    return QDir::toNativeSeparators(path);
}

// The rows fill these fields by position, so a new field belongs at the end with a default.
// programFileUnreadable is last for that reason: the one row that needs it names it and the others
// leave it out.
struct LocationCase {
    const char* name = "";
    bool programFolderWritable = false;
    std::optional<QByteArray> programFile; // none: no file beside the executable
    std::optional<QByteArray> ownFile; // %T/xdg/loopplayer/videoconfig.ini
    ConfigHome configHome = ConfigHome::Set;
    const char* settingsPath = ""; // what ConfigPath becomes
    QString reads; // filename, before any write
    std::optional<QByteArray> afterWrite; // the file at settingsPath once newPath is written; none: the write fails
    bool programFileUnreadable = false;
};

// Its Chinese characters go through gb18030 for the legacy file, and for the others on Windows, so
// each of them must be in that table.
const QString newPath = QStringLiteral(u"/srv/展厅/新片.mp4");
// Differs from ownChoice in looptime as well as in filename. After filename is replaced,
// looptime=90 or looptime=5 still shows which of the two files the write started from.
const QByteArray adminDefault = "[config]\nfilename=/srv/admin.mp4\nlooptime=90\n";
const QByteArray ownChoice = "[config]\nfilename=/srv/mine.mp4\nlooptime=5\n";
const QByteArray adminDefaultChanged = "[config]\nfilename=" + newText(newPath) + "\nlooptime=90\n";
const QByteArray ownChoiceChanged = "[config]\nfilename=" + newText(newPath) + "\nlooptime=5\n";
// Has a Chinese comment, CRLF line ends, unusual spelling and an extra key. If the account's first
// write rebuilt the file from known keys instead of copying it, at least one of these would be
// lost.
const QByteArray legacyDefault = "; " + gb18030(QStringLiteral(u"展厅的设置"))
    + "\r\n[Config]\r\nFileName = " + gb18030(chinesePath) + "\r\nlooptime=90\r\nshutdowncommand=/sbin/poweroff\r\n";
const QByteArray legacyDefaultChanged = "; " + gb18030(QStringLiteral(u"展厅的设置"))
    + "\r\n[Config]\r\nFileName = " + gb18030(newPath) + "\r\nlooptime=90\r\nshutdowncommand=/sbin/poweroff\r\n";

// Every file below folder, by path relative to it, with its bytes; as
// standard strings, which failures print legibly.
std::map<std::string, std::string> filesBelow(const QString& folder)
{
    std::map<std::string, std::string> files;
    // Hidden is needed for more than hidden files: the account's settings may lie below .config,
    // which the walk would otherwise pass over.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file that cannot be read is listed with empty bytes. It looks the same before and
        // after a write, so the comparison still shows whether it exists but not what it holds.
        files[QDir(folder).relativeFilePath(path).toStdString()] = fileBytes(path).toStdString();
    }
    return files;
}

// Holds nothing but the folder, because each case builds its whole tree in it: the program folder,
// a home folder and, where the case asks for one, a config home.
class SettingsLocationTest : public ::testing::TestWithParam<LocationCase> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Folders made read-only by the case, so that the folder can be removed.
    void TearDown() override
    {
        QDirIterator it(m_dir.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            unprivileged::setAccess(it.next(), unprivileged::Access::Full);
    }

    QTemporaryDir m_dir;
};

// Makes the parent folders as well. The file is closed when the function returns, so the caller
// can narrow its access at once. As with prepare, a failed ASSERT ends only this function, hence
// the wrapper at the calls.
void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

#ifndef Q_OS_WIN
// The permission bits of path, as chmod takes them.
mode_t modeOf(const QString& path)
{
    struct stat st { };
    // The mask removes the file type bits that st_mode also carries, leaving values that compare
    // with 0700 or 0600. A failed stat gives 0, which matches neither.
    return stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

// Run as an ordinary account: root may write into any folder, so the
// read-only program folder would not be one.
TEST_P(SettingsLocationTest, BesideTheProgramOrInTheAccountsOwnFile)
{
    const LocationCase& c = GetParam();
    const QString top = m_dir.path();
    unprivileged::run({top}, [&] {
        const QString program = top + "/program";
        ASSERT_TRUE(QDir().mkpath(program));
        ASSERT_TRUE(QDir().mkpath(top + "/home"));
        // The order of these steps matters: the files are written first, then the default loses
        // its read access, and the program folder becomes read-only last, when nothing more has to
        // be created in it.
        if (c.programFile) {
            ASSERT_NO_FATAL_FAILURE(writeFile(program + "/videoconfig.ini", *c.programFile));
        }
        if (c.programFileUnreadable) {
            ASSERT_TRUE(unprivileged::setAccess(program + "/videoconfig.ini", unprivileged::Access::WriteOnly));
        }
        if (c.ownFile) {
            ASSERT_NO_FATAL_FAILURE(writeFile(top + "/xdg/loopplayer/videoconfig.ini", *c.ownFile));
        }
        if (!c.programFolderWritable) {
            ASSERT_TRUE(unprivileged::setAccess(program, unprivileged::Access::ReadOnly));
        }

        // The home folder points into the temporary folder, so the cases that fall back to it stay
        // away from the real account's settings.
        ASSERT_TRUE(qputenv(homeVariable, (top + "/home").toLocal8Bit()));
        ASSERT_EQ(chdir(top.toLocal8Bit().constData()), 0); // where a relative folder would go
        switch (c.configHome) {
        case ConfigHome::Set:
            qputenv(configHomeVariable, (top + "/xdg").toLocal8Bit());
            break;
        case ConfigHome::Unset:
            qunsetenv(configHomeVariable);
            break;
        case ConfigHome::Empty:
            // Set but empty. The table expects the same path as when the variable is not set at
            // all.
            qputenv(configHomeVariable, "");
            break;
        case ConfigHome::Relative:
            // If this were used, it would resolve against the current folder and the settings
            // would land in top/xdg. The expected path is below the home folder, so either the
            // path check or the final file comparison would show it.
            qputenv(configHomeVariable, "xdg");
            break;
        case ConfigHome::AFile:
            // The config home is a file, so the loopplayer folder cannot be created below it.
            ASSERT_NO_FATAL_FAILURE(writeFile(top + "/not-a-folder", "x"));
            qputenv(configHomeVariable, (top + "/not-a-folder").toLocal8Bit());
            break;
        case ConfigHome::ReadOnlyFolder:
            // Here the folder already exists and only the file in it cannot be created, a later
            // point of failure than in the case above.
            ASSERT_TRUE(QDir().mkpath(top + "/xdg/loopplayer"));
            ASSERT_TRUE(unprivileged::setAccess(top + "/xdg/loopplayer", unprivileged::Access::ReadOnly));
            qputenv(configHomeVariable, (top + "/xdg").toLocal8Bit());
            break;
        }
        const QString expectedPath = expectedSettingsPath(c.settingsPath, top);

        // The calls below take this path alone. In read_only_reads_the_default no file exists
        // there yet, and the read must still give /srv/admin.mp4 from the file beside the program.
        ConfigPath = locateSettings(program);
        EXPECT_EQ(ConfigPath.toStdString(), expectedPath.toStdString());
        EXPECT_EQ(ReadIniString(QStringLiteral("config"), QStringLiteral("filename"), ConfigPath).toStdString(),
            c.reads.toStdString());

        // Taken before the write. The one entry the write may change is put over it below, so the
        // final comparison covers the rest of the tree too.
        std::map<std::string, std::string> expectedFiles = filesBelow(top);
        // What the write is to make, which is this account's alone.
        QStringList missingFolders;
        // Walks up from the file's folder until it meets one that exists, and has to run before
        // the write creates them. With the config home unset, it collects home/.config/loopplayer
        // and home/.config on Linux and stops at home, which the test made itself.
        for (QString folder = QFileInfo(expectedPath).path();
             folder.startsWith(top + '/') && !QFileInfo::exists(folder); folder = QFileInfo(folder).path())
            missingFolders << folder;
        // Also noted before the write, as the 0600 check applies only to a file the write creates;
        // one that was there has a mode of its own. The value is used only outside Windows, hence
        // maybe_unused.
        [[maybe_unused]] const bool fileMissing = !QFileInfo::exists(expectedPath);
        const QString written
            = WriteIniString(QStringLiteral("config"), QStringLiteral("filename"), newPath, ConfigPath);
        if (c.afterWrite) {
            EXPECT_EQ(written, QStringLiteral("1"));
#ifndef Q_OS_WIN
            // (On Windows the account's application data is its own already.)
            for (const QString& folder : missingFolders)
                EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();
            if (fileMissing) {
                EXPECT_EQ(modeOf(expectedPath), 0600);
            }
#endif
            // The map's keys are relative paths with forward slashes, so the native path is
            // converted first. The assignment adds the entry if the file is new and replaces its
            // bytes if it was there.
            expectedFiles[QDir(top).relativeFilePath(QDir::fromNativeSeparators(expectedPath)).toStdString()]
                = c.afterWrite->toStdString();
            EXPECT_EQ(ReadIniString(QStringLiteral("config"), QStringLiteral("filename"), ConfigPath).toStdString(),
                newPath.toStdString());
        } else {
            // expectedFiles stays as it was taken, so the comparison below also demands that a
            // failed write changed nothing on disk.
            EXPECT_EQ(written, QStringLiteral("0"));
        }
        // Nothing else written: no program folder file, no temporary file.
        EXPECT_EQ(filesBelow(top), expectedFiles);
    });
}

// A writable program folder wins even when the account has a file of its own: the first row reads
// /srv/admin.mp4 and leaves mine.mp4 alone. Otherwise the account's file is used, with the default
// read until that file exists. When the account's folder cannot take a file, the default is still
// read and only the write fails. Writing a value equal to the default's still makes the file, so a
// later change of the default has no effect on it.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsLocationTest,
    ::testing::Values(LocationCase{"writable_program_folder_keeps_them_beside", true, adminDefault, ownChoice,
                          ConfigHome::Set, "%T/program/videoconfig.ini", "/srv/admin.mp4", adminDefaultChanged},
        LocationCase{"read_only_reads_the_default", false, adminDefault, std::nullopt, ConfigHome::Set,
            "%T/xdg/loopplayer/videoconfig.ini", "/srv/admin.mp4", adminDefaultChanged},
        LocationCase{"read_only_reads_the_own_file", false, adminDefault, ownChoice, ConfigHome::Set,
            "%T/xdg/loopplayer/videoconfig.ini", "/srv/mine.mp4", ownChoiceChanged},
        LocationCase{"first_write_seeds_from_default_as_it_is", false, legacyDefault, std::nullopt, ConfigHome::Set,
            "%T/xdg/loopplayer/videoconfig.ini", chinesePath, legacyDefaultChanged},
        // From then on the account's choice no longer follows the default.
        LocationCase{"writing_the_defaults_own_value_makes_the_own_file", false, adminDefaultChanged, std::nullopt,
            ConfigHome::Set, "%T/xdg/loopplayer/videoconfig.ini", newPath, adminDefaultChanged},
        LocationCase{"no_default_starts_an_empty_file", false, std::nullopt, std::nullopt, ConfigHome::Set,
            "%T/xdg/loopplayer/videoconfig.ini", "", newFile("[config]\nfilename=" + newText(newPath) + "\n")},
        LocationCase{"config_home_unset", false, adminDefault, std::nullopt, ConfigHome::Unset,
            "%T/home/%C/loopplayer/videoconfig.ini", "/srv/admin.mp4", adminDefaultChanged},
        LocationCase{"config_home_empty", false, adminDefault, std::nullopt, ConfigHome::Empty,
            "%T/home/%C/loopplayer/videoconfig.ini", "/srv/admin.mp4", adminDefaultChanged},
        LocationCase{"config_home_relative_is_ignored", false, adminDefault, std::nullopt, ConfigHome::Relative,
            "%T/home/%C/loopplayer/videoconfig.ini", "/srv/admin.mp4", adminDefaultChanged},
        LocationCase{"config_folder_cannot_be_made", false, adminDefault, std::nullopt, ConfigHome::AFile,
            "%T/not-a-folder/loopplayer/videoconfig.ini", "/srv/admin.mp4", std::nullopt},
        LocationCase{"config_folder_read_only", false, adminDefault, std::nullopt, ConfigHome::ReadOnlyFolder,
            "%T/xdg/loopplayer/videoconfig.ini", "/srv/admin.mp4", std::nullopt},
        // Starting empty would silently drop the administrator's other keys.
        LocationCase{"unreadable_default_is_not_dropped", false, adminDefault, std::nullopt, ConfigHome::Set,
            "%T/xdg/loopplayer/videoconfig.ini", "", std::nullopt, true}),
    casenames::caseName);

// ---- numbers ----

TEST(NumericValue, ReadsLeadingNumber)
{
    // Blanks are skipped even between digits, so "1 2.5" is 12.5 and "1 e 2" is 100. Reading stops
    // at the first character that does not fit: "1.2.3" gives 1.2, and "1e+x" gives 1 because an
    // exponent without digits is dropped. D works like E. "&H" and "&O" start hexadecimal and
    // octal numbers, without a sign in front: "-&H10" is 0. "&HFFFFFFFF" is 4294967295, not -1.
    // Values too large for a double become infinity with their sign, and those too small become 0.
    const struct {
        const char16_t* text;
        double expected;
    } cases[] = {
        {u"", 0},
        {u"abc", 0},
        {u"12abc", 12},
        {u"90秒", 90},
        {u"12.5", 12.5},
        {u".5", 0.5},
        {u"-.5", -0.5},
        {u"+7", 7},
        {u"5.", 5},
        {u".", 0},
        {u"-", 0},
        {u"1.2.3", 1.2},
        {u"9 0", 90},
        {u"1 2.5", 12.5},
        {u" \t\r\n4\n2 ", 42},
        {u"- 3", -3},
        {u"1e3", 1000},
        {u"1E+3", 1000},
        {u"25e-1", 2.5},
        {u"1 e 2", 100},
        {u"1D2", 100},
        {u"1e", 1},
        {u"1e+x", 1},
        {u"１２", 0}, // full-width digits are not digits here
        {u"&H1F", 31},
        {u"&h ff", 255},
        {u"&HFFFFFFFF", 4294967295.0},
        {u"&O17", 15},
        {u"&o178", 15},
        {u"&H", 0},
        {u"&X1", 0},
        {u"-&H10", 0},
        {u"1e400", HUGE_VAL},
        {u"-1e400", -HUGE_VAL},
        {u"1e-400", 0},
        {u"1e99999999999999999999", HUGE_VAL},
        // The largest exponent a 64-bit count holds, added to the mantissa's digits.
        {u"-5e9223372036854775807", -HUGE_VAL},
        {u"0.05e-9223372036854775808", 0},
        {u"&H10000000000000000", HUGE_VAL},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        // Exact comparison is intended: a value such as 1.2 has to be the same double the compiler
        // makes from the literal. Zero and minus zero compare equal, so the row "-" accepts
        // either.
        EXPECT_EQ(numericValue(text), c.expected);
    }
}

TEST(NumericValue, LongRunsOfDigitsOverflowOrUnderflow)
{
    // One followed by 400 zeros is 1e400, above the largest double of about 1.8e308. The second
    // text is 1e-401, below the smallest positive double of about 4.9e-324. Here the digits alone
    // leave the range, with no exponent written.
    EXPECT_EQ(numericValue(QStringLiteral("1") + QString(400, u'0')), HUGE_VAL);
    EXPECT_EQ(numericValue(QStringLiteral("0.") + QString(400, u'0') + QStringLiteral("1")), 0.0);
}

TEST(WholeNumbers, RoundHalvesToEvenAndRejectWhatDoesNotFit)
{
    // NaN is neither below nor above a limit, so a test for "too small or too large" would let it
    // through. Its row demands an exception at both widths.
    const double nan = std::nan("");
    // Rounding comes before the range check, and a half goes to the even neighbour. 32767.4 rounds
    // to 32767 and fits 16 bits, while 32767.5 rounds to 32768 and does not. -32768.5 rounds to
    // -32768 and fits, but -32768.6 gives -32769. 0.49999999999999994 is the largest double below
    // one half; adding 0.5 and cutting off the fraction would turn it into 1. The lowest 32-bit
    // value is written as a subtraction because 2147483648 is not itself an int.
    const struct {
        double value;
        std::optional<qint16> as16; // nullopt: throws
        std::optional<qint32> as32;
    } cases[] = {
        {12.5, 12, 12},
        {13.5, 14, 14},
        {7.5, 8, 8},
        {6.5, 6, 6},
        {-2.5, -2, -2},
        {-3.5, -4, -4},
        {2.5000001, 3, 3},
        {0.49999999999999994, 0, 0},
        {-0.4, 0, 0},
        {32767.4, 32767, 32767},
        {32767.5, std::nullopt, 32768},
        {-32768.5, -32768, -32768},
        {-32768.6, std::nullopt, -32769},
        {40000, std::nullopt, 40000},
        {2147483647.4, std::nullopt, 2147483647},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, std::nullopt, -2147483647 - 1},
        {HUGE_VAL, std::nullopt, std::nullopt},
        {-HUGE_VAL, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The two widths are judged separately: 40000 must throw for 16 bits and come back
        // unchanged for 32.
        if (c.as16) {
            EXPECT_EQ(toInt16(c.value), *c.as16);
        } else {
            EXPECT_THROW(toInt16(c.value), std::out_of_range);
        }
        if (c.as32) {
            EXPECT_EQ(toInt32(c.value), *c.as32);
        } else {
            EXPECT_THROW(toInt32(c.value), std::out_of_range);
        }
    }
}

} // namespace
