#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "sale/FindOrder.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"
#include "sale/FrmMain.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace br {
namespace {

// One key as the operator types it in a search window's list.
struct ListKey
{
    const char *name;
    int keyCode;
    int shift;
    char16_t character; // 0: the key types none
    const char *searchText; // the search box afterwards; nullptr: the list keeps the keys
};

// Keys that type a character without Ctrl or Alt continue the search text
// (letters as capitals, and the character a shifted key types); Space,
// Enter, Alt with a letter, Ctrl with a letter and the function keys stay
// with the list and type nothing. Enter in the list picks nothing either.
const ListKey listKeys[] = {
    {"h", 'H', 0, u'h', "ABH"},
    {"7", '7', 0, u'7', "AB7"},
    {"ø", 0xD8, 0, u'ø', "ABØ"},
    {"-", '-', 0, u'-', "AB-"},
    {"Shift+1", '1', vbShiftMask, u'!', "AB!"},
    {"Shift+h", 'H', vbShiftMask, u'H', "ABH"},
    {"Space", vbKeySpace, 0, u' ', nullptr},
    {"Enter", vbKeyReturn, 0, u'\r', nullptr},
    {"Alt+E", 'E', vbAltMask, u'e', nullptr},
    {"Alt+V", 'V', vbAltMask, u'v', nullptr},
    {"Alt+O", 'O', vbAltMask, u'o', nullptr},
    {"Ctrl+E", 'E', vbCtrlMask, u'\x05', nullptr},
    {"F1", vbKeyF1, 0, 0, nullptr},
    {"F5", vbKeyF1 + 4, 0, 0, nullptr},
    {"F12", vbKeyF1 + 11, 0, 0, nullptr},
    {"Shift+F5", vbKeyF1 + 4, vbShiftMask, 0, nullptr},
};

// The three search windows, each with one row in its list.
class SearchKeysTest : public ::testing::Test
{
protected:
    SearchKeysTest() : prompts(script)
    {
        resetFrmMain();
        till.insert("Products", {{"ID", "1001"}, {"Description", "Kaffe"}, {"Price", 49.9}});
        till.insert("Customers", {{"ID", 10001}, {"Name", "Olsen"}});
        till.insert("Sales", {{"ID", 5}, {"SalesType", 3}, {"CustomerName", "Olsen"}});
        gs().OrdersFromVisma = QStringLiteral("0");
    }
    ~SearchKeysTest() override
    {
        UnloadDataForms();
        resetFrmMain();
    }

    // Runs the table in a window opened as the sale screen opens it: the
    // search box holds "ab", and the list has the keys.
    void typeInTheList(Form &window, TextBox &searchBox, Control &list)
    {
        const QString customer = frmMain().tbCustNm.text();
        window.Load();
        window.setVisible(true);
        window.activate();
        for (const ListKey &key : listKeys) {
            SCOPED_TRACE(key.name);
            searchBox.SetFocus();
            searchBox.setText(QStringLiteral("AB"));
            ASSERT_TRUE(list.SetFocus());
            window.typeKey(key.keyCode, key.shift, QChar(key.character));
            EXPECT_TRUE(window.isVisible() && !window.isUnloaded()) << "the window stays";
            if (key.searchText) {
                EXPECT_EQ(searchBox.text(), QString::fromUtf8(key.searchText));
                EXPECT_EQ(window.activeControl(), &searchBox);
                EXPECT_EQ(searchBox.selStart(), searchBox.text().size()) << "the caret at the end";
                EXPECT_EQ(searchBox.selLength(), 0);
            } else {
                EXPECT_EQ(searchBox.text(), "AB");
                EXPECT_EQ(window.activeControl(), &list);
                // The window claims no such key, so the view leaves an access
                // letter to its button and a function key to the window system.
                if (key.keyCode != vbKeyReturn) {
                    EXPECT_FALSE(window.takesKey(key.keyCode, key.shift));
                }
            }
        }
        EXPECT_EQ(frmMain().tbProductID.text(), "") << "nothing was picked";
        EXPECT_EQ(frmMain().tbCustNm.text(), customer) << "nothing was picked";
        EXPECT_TRUE(recorder.calls.isEmpty()) << recorder.calls.join(", ").toStdString();
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
};

TEST_F(SearchKeysTest, TheProductSearchsListPassesOnlyTypedCharactersToTheSearchBox)
{
    FrmFindProduct &f = frmFindProduct();
    typeInTheList(f, f.tbSearchText, f.SSDBGrid);
}

TEST_F(SearchKeysTest, TheCustomerSearchsListPassesOnlyTypedCharactersToTheSearchBox)
{
    FrmFindCustomer &f = frmFindCustomer();
    typeInTheList(f, f.tbSearchText, f.SSDBGrid);
}

TEST_F(SearchKeysTest, TheOpenOrderSearchsListPassesOnlyTypedCharactersToTheSearchBox)
{
    FrmFindOrder f;
    typeInTheList(f, f.tbSearchText, f.SSDBGrid);
}

} // namespace
} // namespace br
