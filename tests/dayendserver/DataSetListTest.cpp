/*
 * Checks how a program folder's files become the data set entries shown to the operator, and how
 * an entry's prefix leads back to its sales and lines files. The listing tests pass file names
 * through matchingFiles and dataSetEntries, the lookup test asks findDataSetFiles, and the last
 * test loads the window itself. Each ServerFolder closes the window and resets the shared server
 * state at both ends of its life.
 */
#include "ServerFolder.h"

#include "ScriptedPrompt.h"

#include "dayendserver/DataSetFiles.h"
#include "dayendserver/FrmServerMain.h"

using namespace br;
using br::test::ServerFolder;

TEST(DataSetList, EntriesFromTheFolder)
{
    const struct
    {
        const char *name;
        QStringList files;
        // Left empty, it stands for the default pattern.
        QString pattern;
        // Compared as a list, so order counts: kasse2, Kasse1, KASSE3 must come out as Kasse1,
        // kasse2, KASSE3.
        QStringList entries;
    } cases[] = {
        {"one prefix for its two files",
         {"Kasse1DayEndSales.XML", "Kasse1DayEndSalesLines.XML"},
         {},
         {"Kasse1"}},
        {"a lower-case name keeps its case",
         {"kasse1dayendsales.xml", "kasse1dayendsaleslines.xml"},
         {},
         {"kasse1"}},
        {"the unnamed data set first, with both files",
         {"DayEndSales.xml", "DayEndSalesLines.xml", "ADayEndSales.XML"},
         {},
         {"<Uten navn>", "A"}},
        {"the unnamed data set not with one file", {"DayEndSales.xml", "BDayEndSales.XML"}, {}, {"B"}},
        {"in alphabetical order without regard to case",
         {"kasse2DayEndSales.XML", "Kasse1DayEndSales.XML", "KASSE3DayEndSales.XML"},
         {},
         {"Kasse1", "kasse2", "KASSE3"}},
        {"a prefix listed by its sales file alone", {"K9DayEndSales.XML"}, {}, {"K9"}},
        {"done files are not listed by the default pattern",
         {"K1DayEndSales.XML.202402031409.ferdig ", "K1DayEndSalesLines.XML.202402031409.ferdig "},
         {},
         {}},
        {"the pattern matches without regard to case", {"K1DayEndSales.XML", "Other.xml"}, "k1*.xml", {"K1"}},
        {"a wide pattern lists a prefix once", {"K1DayEndSales.XML", "K1DayEndSales.XML.bak"}, "*", {"K1"}},
    };
    for (const auto &c : cases) {
        // A new folder for each case, or files of the one before would add entries.
        ServerFolder folder;
        for (const QString &file : c.files)
            folder.write(file, "x");
        EXPECT_EQ(dataSetEntries(folder.path(), matchingFiles(folder.path(), c.pattern)), c.entries) << c.name;
    }
}

TEST(DataSetList, TheDataSetFilesAreFoundByTheirRealNames)
{
    ServerFolder folder;
    // Both names differ in case from the usual spelling, so paths merely built from the prefix
    // would not equal these.
    folder.addDataSet(QStringLiteral("kasse1dayendsales.xml"), QStringLiteral("KASSE1DAYENDSALESLINES.Xml"));
    const DataSetFilePaths files = findDataSetFiles(folder.path(), QStringLiteral("kasse1"));
    EXPECT_EQ(files.sales, folder.file(QStringLiteral("kasse1dayendsales.xml")));
    EXPECT_EQ(files.lines, folder.file(QStringLiteral("KASSE1DAYENDSALESLINES.Xml")));
    EXPECT_FALSE(findDataSetFiles(folder.path(), QStringLiteral("kasse2")).complete());
}

TEST(DataSetList, NoFilesTellsTheOperatorUnderTheProgramsTitle)
{
    ServerFolder folder;
    folder.write(QStringLiteral("notes.txt"), "x");
    // Set after the ServerFolder is made, since its constructor resets the state, and before Load.
    server().programFolder = folder.path();
    ScriptedPrompt prompt;
    ScopedPrompt scoped(prompt);
    prompt.expectMessage(QStringLiteral("Ingen filer er klare for overføring."), MsgResult::OK)
        .withTitle(QStringLiteral("Kelvorn"))
        .withIcon(MsgIcon::Information);
    FrmServerMain window;
    window.Load();
    prompt.verify();
    EXPECT_EQ(window.ListDayEnd.ListCount(), 0);
}
