/*
 * Opens the form through the Qt prompt and inspects the widgets made for it. The settings and
 * query files are written first, then the prompt is installed and its views registered, and only
 * then is the form shown, since its view is looked up in that prompt. Each control of the form
 * leads to its widget, so a test can type into the widget and read the result from the form.
 */
#include "exportserver/FrmServer.h"
#include "exportserver/ServerQueries.h"
#include "exportserverui/FrmServerView.h"
#include "ui/QtOperatorPrompt.h"
#include "../ui/ViewTestHelpers.h"
#include "ExportServerFolder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

// The export server's window as the operator sees it in the manual mode.
namespace br {
namespace {

using test::ExportServerFolder;
using test::T;

TEST(ServerView, ShowsTheFourQueriesUnderBoldLabelsAndKeepsTheirLineEnds)
{
    ExportServerFolder server;
    server.writeStandardSettings(T("Manual"));
    for (int i = 0; i < 4; ++i)
        server.writeQuery(test::exportNames[i] + T(".sql"), serverQueries()[std::size_t(i)].builtIn);
    QtOperatorPrompt prompt;
    OperatorPrompt *before = setPrompt(&prompt);
    registerServerViews(prompt);
    {
        // The block ends the form's life before the former prompt is put back.
        FrmServer form(server.folder());
        form.Show();
        auto *view = qobject_cast<FormView *>(prompt.viewOf(form));
        ASSERT_NE(view, nullptr);
        QApplication::processEvents();
        viewtest::saveShot(*view, T("BRPServer-frmServer.png"));

        EXPECT_EQ(view->windowTitle(), T("Export til BrastelPOS"));
        // The mask is nonzero if either flag is set, so both buttons must be absent.
        EXPECT_FALSE(view->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        const char *labels[] = {"Produkter", "Priser", "Kunder", "Selgere"};
        Label *labelControls[] = {&form.Label1, &form.Label2, &form.Label3, &form.Label4};
        for (int i = 0; i < 4; ++i) {
            auto *label = qobject_cast<QLabel *>(view->widgetFor(*labelControls[i]));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), T(labels[i]));
            EXPECT_TRUE(label->font().bold()) << labels[i];
        }
        auto *button = qobject_cast<QPushButton *>(view->widgetFor(form.Command1));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), T("Legg ut data i &XML-filer"));

        // 38 lines, each ended: the last block is the empty one after them.
        auto *products = qobject_cast<QPlainTextEdit *>(view->widgetFor(form.Text1));
        ASSERT_NE(products, nullptr);
        EXPECT_EQ(products->blockCount(), 39);
        // Blocks count from 0, so this is the sixth line; its leading tab and trailing blank must
        // survive.
        EXPECT_EQ(products->document()->findBlockByNumber(5).text(), T("\twhen 0 then 3 else Max(TaxAcInf.VatNo) "));

        // Typing keeps the CR LF line ends of the model's text.
        auto *prices = qobject_cast<QPlainTextEdit *>(view->widgetFor(form.Text2));
        ASSERT_NE(prices, nullptr);
        prices->setFocus();
        // The query ends with a line end, so the cursor lands in an empty last block and the typed
        // words form a second line. QPlainTextEdit hands out its plain text with bare LF, so the
        // CR expected below has to be restored on the way to the form.
        prices->moveCursor(QTextCursor::End);
        QTest::keyClicks(prices, T("WHERE LnNo > 1"));
        EXPECT_EQ(form.Text2.text().toStdString(), "SELECT * FROM PrDcMat\r\nWHERE LnNo > 1");
        form.unload();
    }
    setPrompt(before);
}

} // namespace
} // namespace br
