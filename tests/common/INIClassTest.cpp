/*
 * Drives INIClass against real files in a temporary folder and pins down how settings are found,
 * cut, listed, written and refused. A test usually puts bytes on disk, points an INIClass at them,
 * calls it and compares the strings it hands out or the bytes left in the file. Output variables
 * often start with a marker text, so that a failed call can be seen to leave them alone, and the
 * reason is then read from LastErrorDescription and LastErrorCode. The later tests cover failures
 * of the file system and the choice between UTF-8 and Windows-1252, which a write has to keep.
 */
#include "base/INIClass.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace br;

namespace {

using test::AsOrdinaryUser;
using test::T;

// Bytes of a literal that holds NULs.
template <size_t N>
QByteArray B(const char (&bytes)[N])
{
    // N counts the NUL that closes the literal, hence N - 1; a length is passed because QByteArray
    // would otherwise stop at the first NUL inside.
    return QByteArray(bytes, N - 1);
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Each test gets a new, empty folder, deleted with the fixture, and an INIClass that has no file
// name yet.
class INIClassTest : public ::testing::Test
{
protected:
    QString path(const char *name = "test.ini") const { return dir.filePath(QString::fromUtf8(name)); }

    // ASSERT_TRUE returns from this helper alone, so after a failed open the test itself goes on.
    // The file is closed when f goes out of scope, before INIClass reads it.
    void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Overwrites test.ini and points the given object at it. The parameter hides the member of the
    // same name, so a test can pass an INIClass with another buffer size.
    INIClass &open(const QByteArray &content, INIClass &ini)
    {
        writeBytes(path(), content);
        ini.setFileName(path());
        return ini;
    }

    // Hidden files are listed too, so a temporary file left over from a write shows up in the
    // comparison.
    QStringList folderEntries(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    INIClass ini;
};

// The bytes \xe6 and \x80 are æ and € in Windows-1252. The last line must stay without a line end
// and [general] must come after [General], as rows of the ReadValue test and the list of section
// names depend on both.
const QByteArray SampleFile =
    "; Kasse 1\r\n"
    "[General]\r\n"
    "  Company =  Butikken AS  \r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Lonely=\"\r\n"
    "Mixed=\"x'\r\n"
    "Inner=a=b\r\n"
    "; Commented=yes\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    "Town=B\xe6rum\r\n"
    "Euro=\x80 5\r\n"
    "\r\n"
    "[general]\r\n"
    "Late=second section\r\n"
    "[Other]\r\n"
    "Company=Other AS";

} // namespace

TEST_F(INIClassTest, EveryOperationNeedsAFileName)
{
    QString value = T("kept");
    QStringList list{T("kept")};
    QStringList other{T("kept")};
    EXPECT_EQ(ini.FileName(), QString());
    EXPECT_FALSE(ini.ReadValue(T("General"), T("Company"), value));
    EXPECT_EQ(ini.LastErrorDescription(), T("No filename specified"));
    EXPECT_FALSE(ini.ReadSection(T("General"), list, other));
    EXPECT_FALSE(ini.WriteValue(T("General"), T("Company"), T("x")));
    EXPECT_FALSE(ini.WriteSection(T("General"), list, other));
    EXPECT_FALSE(ini.Enum_SectionNames(list));
    EXPECT_EQ(ini.LastErrorDescription(), T("No filename specified"));
    // 0 marks a refusal by the class itself; errors of the system carry their errno value.
    EXPECT_EQ(ini.LastErrorCode(), 0);
    EXPECT_EQ(value, T("kept"));
    EXPECT_EQ(list, QStringList{T("kept")});
}

TEST_F(INIClassTest, ReadValueFollowsTheSettingsFileConventions)
{
    // value is nullptr where the key is not to be found; the check below then compares with the
    // marker and does not pass the null to T.
    struct Case { const char *section; const char *key; bool found; const char *value; };
    // An empty value counts as not found, just like a line without "=". Quotes go only as a
    // matching pair: "Lonely" has a single mark and "Mixed" two different ones, so both keep
    // theirs.
    const Case cases[] = {
        {"General", "Company", true, "Butikken AS"},
        {"GENERAL", "company", true, "Butikken AS"},
        {"Other", "Company", true, "Other AS"},           // last line without a line end
        {"General", "Quoted", true, "  spaced  "},
        {"General", "Single", true, "x"},
        {"General", "Lonely", true, "\""},
        {"General", "Mixed", true, "\"x'"},
        {"General", "Inner", true, "a=b"},
        {"General", "Dup", true, "first"},
        {"General", "Town", true, "Bærum"},
        {"General", "Euro", true, "€ 5"},
        {"General", "Empty", false, nullptr},
        {"General", "NoEquals", false, nullptr},
        {"General", "Commented", false, nullptr},
        {"General", "Missing", false, nullptr},
        {"General", "Late", false, nullptr},              // the first [General] counts
        {"Missing", "Company", false, nullptr},
    };
    // Settings files are CR LF; a file saved with LF or CR only reads the same.
    for (const char *eol : {"\r\n", "\n", "\r"}) {
        QByteArray content = SampleFile;
        content.replace("\r\n", eol);
        open(content, ini);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key + (eol[0] == '\n' ? " LF" : eol[1] ? " CRLF" : " CR"));
            QString value = T("unchanged");
            EXPECT_EQ(ini.ReadValue(T(c.section), T(c.key), value), c.found);
            EXPECT_EQ(value, c.found ? T(c.value) : T("unchanged"));
            if (!c.found) {
                EXPECT_EQ(ini.LastErrorDescription(), T("An unknown error has occured"));
                EXPECT_EQ(ini.LastErrorCode(), 0);
            }
        }
    }
}

TEST_F(INIClassTest, LongValuesAreCutToTheBuffer)
{
    // A buffer of n places gives n - 1 characters at most: size 2 reads "0" from "0123456789", and
    // size 1 reads nothing, which counts as a failure.
    struct Case { int bufferSize; int length; int expected; };
    const Case cases[] = {
        {INIClass::TillValueBufferSize, 1500, 1023},
        {INIClass::TillValueBufferSize, 1023, 1023},
        {INIClass::ServerValueBufferSize, 300, 254},
        {INIClass::ServerValueBufferSize, 254, 254},
        {2, 10, 1},
        // No room for a character: nothing is read.
        {1, 10, 0},
        {0, 10, 0},
        {-5, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferSize << "/" << c.length);
        // For 1500 characters this repeats the ten digits 151 times and cuts the rest off.
        // Changing digits show a value that starts at the wrong place, which one repeated letter
        // would not.
        const QByteArray value = QByteArray("0123456789").repeated(c.length / 10 + 1).left(c.length);
        INIClass sized(c.bufferSize);
        open("[General]\r\nKey=" + value + "\r\n", sized);
        QString read = T("unchanged");
        EXPECT_EQ(sized.ReadValue(T("General"), T("Key"), read), c.expected > 0);
        EXPECT_EQ(read, c.expected > 0 ? QString::fromLatin1(value.left(c.expected)) : T("unchanged"));
    }
}

// No read gives more than the section buffer, so a line longer than any
// buffer is read through its start, and its end (for the quotes) alone.
TEST_F(INIClassTest, LinesLongerThanAnyBufferAreReadThroughTheirStart)
{
    const QByteArray longText(100000, 'x');
    open("[General]\r\n"
         "Short=1\r\n"
         "Quoted=\"" + longText + "\"\r\n"
         "Mixed=\"" + longText + "'\r\n"
         "Short" + longText + "=2\r\n"
         "Long=" + longText + "\r\n"
         "After=3\r\n"
         "[" + longText + "]\r\n"
         "[Last]\r\n",
         ini);
    QString value;
    ASSERT_TRUE(ini.ReadValue(T("General"), T("Quoted"), value));
    // The closing quote lies some 100000 characters further on, yet it decides that the opening
    // one is dropped. In Mixed the marks differ, so the quote stays and takes one of the 1023
    // places, leaving 1022 for the text.
    EXPECT_EQ(value, QString(1023, u'x'));
    ASSERT_TRUE(ini.ReadValue(T("General"), T("Mixed"), value));
    EXPECT_EQ(value, T("\"") + QString(1022, u'x'));
    ASSERT_TRUE(ini.ReadValue(T("General"), T("After"), value));
    EXPECT_EQ(value, T("3"));
    // A key that only starts with the name read is another key.
    EXPECT_FALSE(ini.ReadValue(T("General"), T("Short") + QString::fromLatin1(longText.left(32000)), value));

    QStringList keys, values;
    ASSERT_TRUE(ini.ReadSection(T("General"), keys, values));
    EXPECT_EQ(keys, QStringList{T("Short")}); // the next entry does not fit the buffer
    QStringList sections;
    ASSERT_TRUE(ini.Enum_SectionNames(sections));
    // The name of 100000 characters does not fit and ends the list, so [Last] is not reached
    // although it would fit.
    EXPECT_EQ(sections, QStringList{T("General")});
}

TEST_F(INIClassTest, ASnapshotReadsTheFileAsItWasOnce)
{
    open("[General]\r\nCompany=Butikken\r\n", ini);
    const INIClass::Snapshot snapshot = ini.ReadFile();
    writeBytes(path(), "[General]\r\nCompany=Andre\r\n");
    QString value;
    ASSERT_TRUE(snapshot.ReadValue(T("General"), T("Company"), value));
    EXPECT_EQ(value, T("Butikken"));
    ASSERT_TRUE(ini.ReadValue(T("General"), T("Company"), value));
    EXPECT_EQ(value, T("Andre"));

    QFile::remove(path());
    QString untouched = T("kept");
    // ReadFile returns a snapshot even when there is no file; it finds no key, and the reason is
    // kept in ini.
    EXPECT_FALSE(ini.ReadFile().ReadValue(T("General"), T("Company"), untouched));
    EXPECT_EQ(untouched, T("kept"));
    EXPECT_FALSE(ini.LastErrorDescription().isEmpty());
}

TEST_F(INIClassTest, MissingFileReadsAsMissingKeys)
{
    // Backslashes separate folders as in the paths the settings hold.
    ini.setFileName(dir.path() + T("\\sub\\missing.ini"));
    QString value = T("unchanged");
    QStringList keys{T("kept")};
    QStringList values{T("kept")};
    EXPECT_FALSE(ini.ReadValue(T("General"), T("Company"), value));
    EXPECT_EQ(value, T("unchanged"));
    EXPECT_EQ(ini.LastErrorCode(), ENOENT);
    EXPECT_EQ(ini.LastErrorDescription(), systemText(ENOENT));
    EXPECT_FALSE(ini.ReadSection(T("General"), keys, values));
    EXPECT_FALSE(ini.Enum_SectionNames(keys));
    EXPECT_EQ(keys, QStringList{T("kept")});

    // The file is created only now, at the place the backslash path stands for. The same object
    // then has to find it without a new setFileName, so the earlier failure must not be cached.
    ASSERT_TRUE(QDir(dir.path()).mkdir(T("sub")));
    writeBytes(dir.filePath(T("sub/missing.ini")), "[General]\r\nCompany=Found\r\n");
    EXPECT_TRUE(ini.ReadValue(T("General"), T("Company"), value));
    EXPECT_EQ(value, T("Found"));
}

TEST_F(INIClassTest, ReadSectionListsEntriesInFileOrder)
{
    open("[Printer]\r\n"
         "Port = 1\r\n"
         "; the drawer\r\n"
         "\r\n"
         "Settings=9600,N,8,1\r\n"
         "Formula=a=b\r\n"
         "[Empty]\r\n"
         "; nothing here\r\n"
         "[Odd]\r\n"
         "Quoted=\"q\"\r\n"
         "Flag only\r\n",
         ini);
    // Five old keys and one old value against three entries: both lists must be replaced, with
    // nothing appended to them or left at their end.
    QStringList keys{T("old"), T("old"), T("old"), T("old"), T("old")};
    QStringList values{T("old")};
    ASSERT_TRUE(ini.ReadSection(T("printer"), keys, values));
    EXPECT_EQ(keys, (QStringList{T("Port"), T("Settings"), T("Formula")}));
    EXPECT_EQ(values, (QStringList{T("1"), T("9600,N,8,1"), T("a=b")}));

    // Values come as written; a line without "=" is a key with an empty value.
    ASSERT_TRUE(ini.ReadSection(T("Odd"), keys, values));
    EXPECT_EQ(keys, (QStringList{T("Quoted"), T("Flag only")}));
    EXPECT_EQ(values, (QStringList{T("\"q\""), QString()}));

    for (const char *section : {"Empty", "Missing"}) {
        SCOPED_TRACE(section);
        EXPECT_FALSE(ini.ReadSection(T(section), keys, values));
        EXPECT_EQ(ini.LastErrorDescription(), T("An unknown error has occured"));
        EXPECT_EQ(keys.size(), 2);
    }
}

TEST_F(INIClassTest, EnumSectionNamesInFileOrder)
{
    open(SampleFile, ini);
    QStringList names{T("old")};
    ASSERT_TRUE(ini.Enum_SectionNames(names));
    // Both spellings are listed, though reading a key looks in the first of them alone.
    EXPECT_EQ(names, (QStringList{T("General"), T("general"), T("Other")}));

    open("; only a comment\r\nKey=value\r\n", ini);
    EXPECT_FALSE(ini.Enum_SectionNames(names));
    EXPECT_EQ(names.size(), 3);
}

TEST_F(INIClassTest, SectionBufferTakesWholeEntriesOnly)
{
    // Each entry "Knn=" + 1000 characters takes 1005 places with its NUL:
    // 32 of them fit in the 32765 places left for entries, the 33rd does not.
    QByteArray content = "[Big]\r\n";
    QByteArray headers;
    for (int i = 0; i < 40; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(2, '0');
        content += "K" + n + "=" + QByteArray(1000, 'v') + "\r\n";
        headers += "[" + QByteArray(1003, 'S') + n + "]\r\n";
    }
    open(content + headers, ini);
    QStringList keys;
    QStringList values;
    ASSERT_TRUE(ini.ReadSection(T("Big"), keys, values));
    ASSERT_EQ(keys.size(), 32);
    EXPECT_EQ(keys.back(), T("K31"));
    EXPECT_EQ(values.back().size(), 1000);

    // Names of 1005 characters: "[Big]" takes 4 places, then 32 whole names.
    QStringList names;
    ASSERT_TRUE(ini.Enum_SectionNames(names));
    // A name takes 1005 + 1 places: 4 + 32 * 1006 = 32196 fits in 32765, one more would need
    // 33202. With Big that makes 33 names.
    EXPECT_EQ(names.size(), 33);
}

TEST_F(INIClassTest, WriteValueKeepsTheRestOfTheFile)
{
    const QByteArray original =
        "; Kasse 1\r\n"
        "[General]\r\n"
        "Company = Old AS\r\n"
        "Flag\r\n"
        "; about the printer\r\n"
        "\r\n"
        "[Printer]\r\n"
        "Port=1\r\n";
    struct Case { const char *section; const char *key; const char *value; QByteArray expected; };
    // An existing key keeps its spelling and the blanks around "="; a key without "=" gets one. A
    // new key goes after the last entry of its section, ahead of the comment and blank line that
    // lead up to the next header, and a new section goes to the end of the file.
    const Case cases[] = {
        {"general", "COMPANY", "Ny AS",
         "; Kasse 1\r\n[General]\r\nCompany = Ny AS\r\nFlag\r\n; about the printer\r\n\r\n[Printer]\r\nPort=1\r\n"},
        {"General", "Flag", "1",
         "; Kasse 1\r\n[General]\r\nCompany = Old AS\r\nFlag=1\r\n; about the printer\r\n\r\n[Printer]\r\nPort=1\r\n"},
        {"General", "Town", "Bærum",
         "; Kasse 1\r\n[General]\r\nCompany = Old AS\r\nFlag\r\nTown=B\xe6rum\r\n; about the printer\r\n\r\n[Printer]\r\nPort=1\r\n"},
        {"Drawer", "Port", "2",
         "; Kasse 1\r\n[General]\r\nCompany = Old AS\r\nFlag\r\n; about the printer\r\n\r\n[Printer]\r\nPort=1\r\n"
         "[Drawer]\r\nPort=2\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        open(original, ini);
        ASSERT_TRUE(ini.WriteValue(T(c.section), T(c.key), T(c.value))) << ini.LastErrorDescription().toStdString();
        EXPECT_EQ(test::fileBytes(path()), c.expected);
        QString value;
        EXPECT_TRUE(ini.ReadValue(T(c.section), T(c.key), value));
        EXPECT_EQ(value, T(c.value));
        EXPECT_EQ(folderEntries(dir.path()), QStringList{T("test.ini")});
    }
}

TEST_F(INIClassTest, WriteValueCreatesFilesAndFollowsTheirLineEnds)
{
    // A new section follows the last line directly.
    ini.setFileName(path("new.ini"));
    ASSERT_TRUE(ini.WriteValue(T("App1"), T("key1"), T("string1")));
    ASSERT_TRUE(ini.WriteValue(T("App2"), T("key4"), T("string4")));
    EXPECT_EQ(test::fileBytes(path("new.ini")), QByteArray("[App1]\r\nkey1=string1\r\n[App2]\r\nkey4=string4\r\n"));

    // A file saved with LF or CR only, without a last line end, gets lines of its own kind.
    for (const char *eol : {"\n", "\r"}) {
        SCOPED_TRACE(eol[0] == '\n' ? "LF" : "CR");
        QByteArray original = "[General]\nCompany=Old\nFlag=1";
        open(original.replace("\n", eol), ini);
        ASSERT_TRUE(ini.WriteValue(T("general"), T("Company"), T("New")));
        // The original ends in "Flag=1" without a line end, so one has to be added first or the
        // new key would run on as "Flag=1Town=Oslo".
        ASSERT_TRUE(ini.WriteValue(T("General"), T("Town"), T("Oslo")));
        ASSERT_TRUE(ini.WriteValue(T("Other"), T("Key"), T("v")));
        QByteArray expected = "[General]\nCompany=New\nFlag=1\nTown=Oslo\n[Other]\nKey=v\n";
        EXPECT_EQ(test::fileBytes(path()), expected.replace("\n", eol));
        QStringList names;
        ASSERT_TRUE(ini.Enum_SectionNames(names));
        EXPECT_EQ(names, (QStringList{T("General"), T("Other")}));
    }

    ini.setFileName(dir.filePath(T("no/such/folder.ini")));
    EXPECT_FALSE(ini.WriteValue(T("General"), T("Company"), T("x")));
    EXPECT_EQ(ini.LastErrorCode(), ENOENT);
    EXPECT_EQ(ini.LastErrorDescription(), systemText(ENOENT));
}

TEST_F(INIClassTest, WriteSectionReplacesTheSectionsLines)
{
    const QByteArray original =
        "[General]\r\n"
        "Company=Old\r\n"
        "; old comment\r\n"
        "Town=Oslo\r\n"
        "\r\n"
        "; Printer settings\r\n"
        "[Printer]\r\n"
        "Port=1";
    open(original, ini);
    // The header is found whatever its case and stays as written. The lines down to the last entry
    // are replaced, with the comment between them, but the blank line and the comment ahead of
    // [Printer] are kept.
    ASSERT_TRUE(ini.WriteSection(T("GENERAL"), {T("Company"), T("Town")}, {T("Ny"), T("Bærum")}));
    EXPECT_EQ(test::fileBytes(path()),
              QByteArray("[General]\r\nCompany=Ny\r\nTown=B\xe6rum\r\n\r\n; Printer settings\r\n[Printer]\r\nPort=1"));

    ASSERT_TRUE(ini.WriteSection(T("Printer"), {T("Port"), T("Settings")}, {T("2"), T("9600,N,8,1")}));
    ASSERT_TRUE(ini.WriteSection(T("Drawer"), {T("Open")}, {T("1")}));
    EXPECT_EQ(test::fileBytes(path()),
              QByteArray("[General]\r\nCompany=Ny\r\nTown=B\xe6rum\r\n\r\n; Printer settings\r\n"
                         "[Printer]\r\nPort=2\r\nSettings=9600,N,8,1\r\n[Drawer]\r\nOpen=1\r\n"));
    QStringList keys;
    QStringList values;
    ASSERT_TRUE(ini.ReadSection(T("Printer"), keys, values));
    EXPECT_EQ(values, (QStringList{T("2"), T("9600,N,8,1")}));
}

TEST_F(INIClassTest, NulBytesAtTheEndOfTheFileAreNoEntry)
{
    // What a file cut short by a crash may hold after its last line.
    open(B("[General]\r\nCompany=Butikken\r\nTown=Oslo\0\0\r\n") + QByteArray(512, '\0'), ini);
    QStringList keys;
    QStringList values;
    // A line without "=" otherwise counts as a key, so the 512 NULs after the last line end must
    // be dropped or they could show up as a third entry.
    ASSERT_TRUE(ini.ReadSection(T("General"), keys, values));
    EXPECT_EQ(keys, (QStringList{T("Company"), T("Town")}));
    // A NUL ends the value, as it ends the text of the system's buffer.
    QString town;
    ASSERT_TRUE(ini.ReadValue(T("General"), T("Town"), town));
    EXPECT_EQ(town, T("Oslo"));

    // A new key goes after the last line; the NULs at the end are not kept.
    open(QByteArray("[General]\r\nCompany=Butikken\r\n") + QByteArray(512, '\0'), ini);
    ASSERT_TRUE(ini.WriteValue(T("General"), T("Town"), T("Oslo")));
    EXPECT_EQ(test::fileBytes(path()), QByteArray("[General]\r\nCompany=Butikken\r\nTown=Oslo\r\n"));
    ASSERT_TRUE(ini.ReadSection(T("General"), keys, values));
    EXPECT_EQ(keys, (QStringList{T("Company"), T("Town")}));
}

TEST_F(INIClassTest, BadWritesChangeNothing)
{
    const QByteArray original = "[General]\r\nCompany=Old\r\n";
    open(original, ini);
    EXPECT_FALSE(ini.WriteSection(T("General"), {T("A"), T("B")}, {T("1")}));
    EXPECT_EQ(ini.LastErrorDescription(), T("Key array and Value array must be of the same size"));
    EXPECT_EQ(ini.LastErrorCode(), 0);

    // A line break would add lines of its own to the file.
    EXPECT_FALSE(ini.WriteValue(T("General"), T("Company"), T("New\r\n[Other]")));
    // Written as it stands, the value above would have started a section [Other] of its own; a
    // lone LF in a key is refused in the same way.
    EXPECT_FALSE(ini.WriteSection(T("General"), {T("A\nB")}, {T("1")}));
    EXPECT_EQ(ini.LastErrorDescription(), T("Section, key and value must not contain line breaks"));
    EXPECT_EQ(test::fileBytes(path()), original);

    ini.setFileName(path("never.ini"));
    // The lengths are checked first, so a refused call does not leave a new, empty file behind.
    EXPECT_FALSE(ini.WriteSection(T("General"), {}, {T("1")}));
    EXPECT_FALSE(QFile::exists(path("never.ini")));
}

TEST_F(INIClassTest, WriteToReadOnlyFolderOrFileFailsAndKeepsTheFile)
{
    // A read-only file in a writable folder must not be replaced by renaming
    // a new file over it.
    struct Case { const char *name; mode_t folderMode; mode_t fileMode; };
    // In the first case the file may be written but the folder takes no new file; in the second
    // the folder is open to anyone and only the file's own mode forbids the write. Both must end
    // in EACCES.
    const Case cases[] = {
        {"ro-folder", 0555, 0644},
        {"ro-file", 0777, 0444},
    };
    const QByteArray original = "[General]\r\nCompany=Old\r\n";
    // QTemporaryDir makes its folder accessible to the owner alone; the ordinary user used below
    // has to be able to pass through it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(T(c.name));
        ASSERT_TRUE(QDir(dir.path()).mkdir(T(c.name)));
        const QString file = folder + T("/test.ini");
        writeBytes(file, original);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        ini.setFileName(file);
        {
            // Root is not held back by permission bits, so the calls run as an ordinary user. The
            // block ends that before the folder is opened again, which the deletion of the
            // temporary folder needs.
            AsOrdinaryUser user;
            EXPECT_FALSE(ini.WriteValue(T("General"), T("Company"), T("New")));
            EXPECT_EQ(ini.LastErrorCode(), EACCES);
            EXPECT_EQ(ini.LastErrorDescription(), systemText(EACCES));
            EXPECT_FALSE(ini.WriteSection(T("General"), {T("Company")}, {T("New")}));
            EXPECT_EQ(ini.LastErrorDescription(), systemText(EACCES));
            QString value;
            EXPECT_TRUE(ini.ReadValue(T("General"), T("Company"), value));
            EXPECT_EQ(value, T("Old"));
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_EQ(test::fileBytes(file), original);
        EXPECT_EQ(folderEntries(folder), QStringList{T("test.ini")});
    }
}

TEST_F(INIClassTest, FailureWhileWritingKeepsTheOldFile)
{
    // A file-size limit makes the write of the new content fail halfway.
    const QByteArray original = "[General]\r\nCompany=Old\r\n";
    open(original, ini);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; with the signal ignored the write returns EFBIG
    // instead, and INIClass can report it.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The original has 24 bytes and fits in 64, the new content with its 200 characters does not.
    // Only the soft limit is lowered, so it can be raised again afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because the limit holds for the whole process and has
    // to be lifted before anything else writes a file, such as the test log.
    const bool written = ini.WriteValue(T("General"), T("Company"), QString(200, u'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ini.LastErrorCode(), EFBIG);
    EXPECT_EQ(ini.LastErrorDescription(), systemText(EFBIG));
    EXPECT_EQ(test::fileBytes(path()), original);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{T("test.ini")});
}

// A settings file is read as its owner's editor wrote it: a Linux editor
// writes UTF-8 (some with the byte order mark first), a Windows editor
// Windows-1252. The coding is decided for the whole file.
TEST_F(INIClassTest, TheFileIsReadInTheCodingItsEditorWrote)
{
    struct Case { const char *editor; QByteArray bytes; const char *company, *town, *quoted; };
    // A \x escape takes in every hex digit that follows, so a text with a letter from a to f after
    // the escape has to be split into two literals. In the mixed row the lone \xf8 rules out
    // UTF-8, and C3 98 is read as the two characters Ã and U+02DC instead of Ø.
    const Case cases[] = {
        {"Windows (1252)", "[General]\r\nCompany=BLOMSTER & KAFFE F\xd8RDE\r\nTown=F\xf8rde\r\nQuoted=\"\xe6\xf8\xe5\"\r\n",
         "BLOMSTER & KAFFE FØRDE", "Førde", "æøå"},
        {"Linux (UTF-8)", "[General]\nCompany=BLOMSTER & KAFFE F\xc3\x98RDE\nTown=F\xc3\xb8rde\nQuoted=\"\xc3\xa6\xc3\xb8\xc3\xa5\"\n",
         "BLOMSTER & KAFFE FØRDE", "Førde", "æøå"},
        {"Linux (UTF-8, BOM)", "\xef\xbb\xbf[General]\nCompany=BLOMSTER & KAFFE F\xc3\x98RDE\nTown=F\xc3\xb8rde\nQuoted='\xe2\x82\xac'\n",
         "BLOMSTER & KAFFE FØRDE", "Førde", "€"},
        // ASCII only, with the mark: the mark is no part of the first line.
        {"BOM, ASCII", "\xef\xbb\xbf[General]\r\nCompany=Butikken\r\nTown=Forde\r\nQuoted=\"x\"\r\n", "Butikken", "Forde", "x"},
        // One line of each: not UTF-8 as a whole, so every line is 1252.
        {"mixed", "[General]\r\nCompany=F\xc3\x98RDE\r\nTown=F\xf8rde\r\nQuoted=\"\xf8\"\r\n", "FÃ\u02dcRDE", "Førde", "ø"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.editor);
        open(c.bytes, ini);
        const INIClass::Snapshot snapshot = ini.ReadFile();
        EXPECT_TRUE(snapshot.Unreadable().isEmpty());
        for (const auto &[key, expected] : {std::pair{"Company", c.company}, {"Town", c.town}, {"Quoted", c.quoted}}) {
            QString value;
            EXPECT_TRUE(ini.ReadValue(T("General"), T(key), value));
            EXPECT_EQ(value, T(expected));
            QString fromSnapshot;
            EXPECT_TRUE(snapshot.ReadValue(T("general"), T(key), fromSnapshot));
            EXPECT_EQ(fromSnapshot, T(expected));
        }
        QStringList sections;
        EXPECT_TRUE(ini.Enum_SectionNames(sections));
        // With the byte order mark still in the first line, that line would not begin with "[" and
        // the section would be lost.
        EXPECT_EQ(sections, QStringList{T("General")});
    }

    // Names and the buffer count characters, not bytes.
    open("[F\xc3\xb8rde]\nN\xc3\xa6rmest=" + QByteArray(300, 'x').replace("x", "\xc3\xb8") + "\n", ini);
    INIClass server(INIClass::ServerValueBufferSize);
    server.setFileName(path());
    QString value;
    EXPECT_TRUE(server.ReadValue(T("FØRDE"), T("NÆRMEST"), value));
    // The value is 300 characters in 600 bytes; a cut after 254 bytes would give 127 letters, one
    // after 254 characters gives 254.
    EXPECT_EQ(value, QString(254, QChar(0xF8)));
    QStringList keys, values;
    EXPECT_TRUE(ini.ReadSection(T("Førde"), keys, values));
    EXPECT_EQ(keys, QStringList{T("Nærmest")});
}

// Windows-1252 reads every byte but five, and a file marked UTF-8 must be
// UTF-8: such a file gives no value, and the reason names the file and the
// line that cannot be read.
TEST_F(INIClassTest, ALineNeitherCodingReadsIsNamedAndNothingIsRead)
{
    struct Case { QByteArray bytes; int line; bool marked; };
    const Case cases[] = {
        {"[General]\r\nCompany=F\xf8rde\r\nPrinter=\x81\r\n", 3, false},
        {"[General]\nCompany=F\xf8rde\n\nX=\x9d\n", 4, false},
        {"[General]\rCompany=a\rB=\x8d", 3, false},                // lone CR line ends
        {"\xef\xbb\xbf[General]\nCompany=F\xf8rde\n", 2, true}, // marked UTF-8, written as 1252
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        open(c.bytes, ini);
        const QString expected =
            T("Innstillingsfilen '%1' kan ikke leses: linje %2 %3. Lagre filen som UTF-8 i et tekstprogram og start "
              "programmet på nytt.")
                .arg(path())
                .arg(c.line)
                .arg(c.marked ? T("er ikke UTF-8, enda filen begynner med merket for UTF-8 (BOM)")
                              : T("har tegn som verken er UTF-8 eller Windows-1252"));
        EXPECT_EQ(ini.ReadFile().Unreadable(), expected);
        QString value = T("unchanged");
        // Company itself stands on a readable line in the first three rows, yet one bad line makes
        // the whole file give nothing.
        EXPECT_FALSE(ini.ReadValue(T("General"), T("Company"), value));
        EXPECT_EQ(value, T("unchanged"));
        EXPECT_EQ(ini.LastErrorDescription(), expected);
    }
    // A marked file that is not UTF-8 is not written back changed either.
    EXPECT_FALSE(ini.WriteValue(T("General"), T("Company"), T("Ny")));
    // path() still holds the bytes of the last row, which the comparison takes as cases[3]; a row
    // added after it has to move that index.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), cases[3].bytes);
}

TEST_F(INIClassTest, AWriteKeepsTheFilesCoding)
{
    struct Case { QByteArray before, after; };
    // The coding of the old content decides how å is written: C3 A5 in UTF-8, E5 in Windows-1252.
    // In the first row ø alone shows the file to be UTF-8, in the second the mark does, and the
    // mark has to survive the write.
    const Case cases[] = {
        {"[General]\nTown=F\xc3\xb8rde\nCompany=x\n", "[General]\nTown=F\xc3\xb8rde\nCompany=Bl\xc3\xa5\n"},
        {"\xef\xbb\xbf[General]\r\nCompany=x\r\n", "\xef\xbb\xbf[General]\r\nCompany=Bl\xc3\xa5\r\n"},
        {"[General]\r\nTown=F\xf8rde\r\nCompany=x\r\n", "[General]\r\nTown=F\xf8rde\r\nCompany=Bl\xe5\r\n"},
        {"[General]\r\nCompany=x\r\n", "[General]\r\nCompany=Bl\xe5\r\n"}, // ASCII: Windows-1252, as a new file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        open(c.before, ini);
        EXPECT_TRUE(ini.WriteValue(T("General"), T("Company"), T("Blå")));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.after);
    }
}
