/*
 * Operates four back-office windows through their real widgets and checks what the operator would
 * see or change. A window shown with Show(false) is handled directly after the call. One shown
 * with Show(true) holds the test until it closes, so its checks are handed to whenShown beforehand
 * and must end by closing the window. The seen flag proves that those checks ran at all.
 */
#include "backoffice/FrmAbout.h"
#include "backoffice/FrmEditTax.h"
#include "backoffice/FrmKeyHelp.h"
#include "backoffice/FrmListDialog.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace br {
namespace {

using namespace viewtest;

// Installs a Qt prompt with the till views registered for each test, and puts the previous one
// back before its own is destroyed.
class BackOfficeWindowsViewTest : public ::testing::Test
{
protected:
    BackOfficeWindowsViewTest()
    {
        registerTillViews(qtPrompt);
        previous = setPrompt(&qtPrompt);
    }
    ~BackOfficeWindowsViewTest() override { setPrompt(previous); }

    // Finds the widget that shows a form's control and casts it to W. The result is null if the
    // widget is of another class.
    template <class W>
    W *widget(FormView &view, const Control &control)
    {
        return qobject_cast<W *>(view.widgetFor(control));
    }

    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = nullptr;
};

// F1 twice shows the one window; Esc and OK hide it without unloading it.
TEST_F(BackOfficeWindowsViewTest, KeyHelpIsOneWindowHiddenByEscAndOK)
{
    FrmKeyHelp &help = frmKeyHelp();
    help.Show(false);
    FormView *view = shownView(QStringLiteral("frmKeyHelp"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), QString::fromUtf8("Hurtigtaster"));
    auto *text = widget<QPlainTextEdit>(*view, help.Text1);
    ASSERT_NE(text, nullptr);
    const QStringList lines = text->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    // Guards the at(13) below, which needs 14 lines. Empty lines were skipped in the split, so
    // they don't shift the index.
    ASSERT_GE(lines.size(), 14);
    EXPECT_EQ(lines.first(), QString::fromUtf8("Esc\tAvbryt/annuler"));
    EXPECT_EQ(lines.at(13), QString::fromUtf8("Del\tSletter linje"));
    saveShot(*view, QStringLiteral("frmKeyHelp.png"));

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
    EXPECT_FALSE(help.isUnloaded());
    frmKeyHelp().Show(false);
    // The same address shows that the second call reused the hidden form. The view is then looked
    // up again rather than kept from the first showing.
    EXPECT_EQ(&frmKeyHelp(), &help);
    view = shownView(QStringLiteral("frmKeyHelp"));
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(widget<QPushButton>(*view, help.cmdOK), Qt::LeftButton);
    EXPECT_FALSE(help.isVisible());
    EXPECT_FALSE(help.isUnloaded());
    // The form outlives this test, so it is unloaded here to keep its state from reaching later
    // ones.
    help.unload();
}

TEST_F(BackOfficeWindowsViewTest, TheAboutBoxNamesTheProgramAndItsVersion)
{
    FrmAbout about;
    bool seen = false;
    // Capturing by reference works because the form and the flag both outlive the Show(true) call
    // that runs this.
    whenShown(QStringLiteral("frmAbout"), [&](FormView &view) {
        seen = true;
        EXPECT_EQ(view.windowTitle(), "Om BrastelPOS");
        EXPECT_EQ(widget<QLabel>(view, about.lblTitle)->text(), "BrastelPOS");
        // Only the start is compared, so the rest of the version can change without breaking the
        // test.
        EXPECT_TRUE(widget<QLabel>(view, about.lblVersion)->text().startsWith("Versjon 1."));
        EXPECT_EQ(widget<QPushButton>(view, about.cmdSysInfo)->text(), "&System Info...");
        saveShot(view, QStringLiteral("frmAbout.png"));
        QTest::mouseClick(widget<QPushButton>(view, about.cmdOK), Qt::LeftButton);
    });
    about.Show(true);
    EXPECT_TRUE(seen);
    // Unlike the key help, this window is unloaded by its OK button, not just hidden.
    EXPECT_TRUE(about.isUnloaded());
}

TEST_F(BackOfficeWindowsViewTest, TheListDialogHasItsCaptionAndHeading)
{
    FrmListDialog list;
    // Gives the list a row for the screenshot; the assertions cover only the caption and the
    // heading.
    list.List1.AddItem(QString::fromUtf8("Bong nr. 12 har en total mindre en 0 men har positive linjer."));
    bool seen = false;
    whenShown(QStringLiteral("frmListDialog"), [&](FormView &view) {
        seen = true;
        EXPECT_EQ(view.windowTitle(), "Status fra BrastelPOS");
        EXPECT_EQ(widget<QLabel>(view, list.Label1)->text(), "Databasen er oppgradert og i orden.");
        saveShot(view, QStringLiteral("frmListDialog-status.png"));
        QTest::mouseClick(widget<QPushButton>(view, list.btClose), Qt::LeftButton);
    });
    list.Show(true);
    EXPECT_TRUE(seen);
}

// A cell typed in the tax grid is written; Delete removes the current row.
TEST_F(BackOfficeWindowsViewTest, TheTaxGridEditsInPlace)
{
    test::TillDatabase till;
    // Clears the table so that the final comparison sees only the two rows inserted here.
    till.db().Execute("DELETE FROM Tax");
    till.insert("Tax", {{"TaxCode", 3}, {"Description", "Hoy"}, {"Rate", 25.0}});
    till.insert("Tax", {{"TaxCode", 88}, {"Description", "Egen"}, {"Rate", 10.0}});
    FrmEditTax tax;
    bool seen = false;
    whenShown(QStringLiteral("frmEditTax"), [&](FormView &view) {
        seen = true;
        auto *grid = widget<QTableView>(view, tax.fg);
        ASSERT_NE(grid, nullptr);
        saveShot(view, QStringLiteral("frmEditTax.png"));
        grid->setFocus();
        // Row 0, column 1 is the description of tax code 3, which goes from Hoy to Standard.
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key_F2);
        // F2 opens the cell editor as a child of the grid, which is why it can be found there.
        QApplication::processEvents();
        auto *editor = grid->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        // Selecting the old text makes the typing replace it instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, "Standard");
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // Moves to the row of tax code 88, since Delete acts on the current row.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QTest::keyClick(grid, Qt::Key_Delete);
        QApplication::processEvents();
        // Ends the modal Show(true) below, which would otherwise keep waiting.
        tax.unload();
    });
    tax.Show(true);
    EXPECT_TRUE(seen);
    // One entry per row with the columns joined by a bar: code 3 has its new text and code 88 is
    // gone.
    EXPECT_EQ(till.rows("SELECT TaxCode, Description FROM Tax"), QStringList{"3|Standard"});
}

} // namespace
} // namespace br
