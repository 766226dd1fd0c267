#include "ui/FormView.h"
#include "report/FrmReportPreview.h"
#include "ui/QtOperatorPrompt.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace br {
namespace {

QImage page(const QString &text)
{
    QImage image(300, 420, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawText(QPointF(20, 40), text);
    return image;
}

TEST(ReportPreviewView, ShowsThePagesPagesThroughThemAndCloses)
{
    QtOperatorPrompt prompt;
    registerTillViews(prompt);
    FrmReportPreview preview({page("Side en"), page("Side to")}, QStringLiteral("Salg"));
    bool seen = false;
    QTimer::singleShot(50, [&] {
        FormView *view = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *v = qobject_cast<FormView *>(w); v && v->isVisible())
                view = v;
        }
        ASSERT_TRUE(view);
        seen = true;
        auto *image = qobject_cast<QLabel *>(view->widgetFor(preview.imgPage));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixmap().toImage().pixel(0, 0), page("Side en").pixel(0, 0));
        auto *next = qobject_cast<QPushButton *>(view->widgetFor(preview.cmdNext));
        next->click();
        EXPECT_EQ(preview.currentPage(), 1);
        // The page zoomed to the width of the preview.
        const QImage shown = image->pixmap().toImage();
        EXPECT_EQ(shown, preview.page(1)
                             .scaledToWidth(shown.width(), Qt::SmoothTransformation)
                             .convertToFormat(shown.format()));
        const QLabel &pageLabel = *qobject_cast<QLabel *>(view->widgetFor(preview.lblPage));
        EXPECT_EQ(pageLabel.text(), "Side 2 av 2");
        EXPECT_GE(pageLabel.contentsRect().width(), pageLabel.fontMetrics().horizontalAdvance(pageLabel.text()))
            << "the page's number is seen whole in the bar";
        EXPECT_FALSE(next->isEnabled());
        QDir().mkpath(BR_SCREENSHOT_DIR);
        view->grab().save(QStringLiteral(BR_SCREENSHOT_DIR) + "/frmReportPreview.png");
        qobject_cast<QPushButton *>(view->widgetFor(preview.cmdClose))->click();
    });
    prompt.showForm(preview, true);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(preview.isUnloaded());
    EXPECT_FALSE(preview.printed());
}

// A page far taller than the preview is read from the keyboard alone:
// whichever button has the keys, the keys that move about a page scroll it,
// and the keys stay on the button. Home and End (also with Ctrl) go to the
// first page's top and the last page's foot; a page turned to shows from
// its top. The buttons keep their own keys: Alt+N turns to the next page;
// Alt+G leads to the page field, where Enter goes to the page typed and no
// button is framed as Enter's; Escape closes, from the field too.
TEST(ReportPreviewView, TheKeysThatMoveAboutAPageScrollItAndHomeAndEndTurnIt)
{
    QtOperatorPrompt prompt;
    registerTillViews(prompt);
    const auto tall = [](const QString &text) {
        QImage image(300, 2400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.drawText(QPointF(20, 40), text);
        p.drawText(QPointF(20, 2380), text + QStringLiteral(", nederst"));
        return image;
    };
    FrmReportPreview preview({tall("Side en"), tall("Side to"), tall("Side tre")}, QStringLiteral("Prisliste"));
    bool seen = false;
    viewtest::whenShown(QStringLiteral("frmReportPreview"), [&](FormView &view) {
        seen = true;
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        auto *area = view.findChild<QScrollArea *>(QStringLiteral("pageArea"));
        ASSERT_TRUE(area);
        QScrollBar *bar = area->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 2 * bar->pageStep()) << "the page is taller than the preview";
        const Control *keys = preview.activeControl();
        ASSERT_TRUE(keys);
        const int page = bar->pageStep();
        const int step = bar->singleStep();
        const int foot = bar->maximum();
        // Each key to the widget that has the keys, as the operator types it.
        const auto type = [&view](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &view, key, modifiers);
        };
        struct Case
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int page;
            int position;
        } const cases[] = {
            {Qt::Key_PageDown, Qt::NoModifier, 0, page},
            {Qt::Key_Down, Qt::NoModifier, 0, page + step},
            {Qt::Key_Up, Qt::NoModifier, 0, page},
            {Qt::Key_End, Qt::NoModifier, 2, foot},
            {Qt::Key_PageUp, Qt::NoModifier, 2, foot - page},
            {Qt::Key_Home, Qt::NoModifier, 0, 0},
            {Qt::Key_Down, Qt::KeypadModifier, 0, step},
            {Qt::Key_End, Qt::ControlModifier, 2, foot},
            {Qt::Key_Home, Qt::ControlModifier, 0, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
            type(c.key, c.modifiers);
            EXPECT_EQ(preview.currentPage(), c.page);
            EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == c.position; }, 1000)) << bar->value();
            EXPECT_EQ(preview.activeControl(), keys) << "the keys stay on the button";
        }
        viewtest::saveShot(view, QStringLiteral("frmReportPreview-scrolled.png"));

        // An access letter clicks its button a moment later, as a click is shown.
        type(Qt::Key_PageDown);
        type(Qt::Key_N, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview.currentPage() == 1; }, 2000));
        EXPECT_EQ(bar->value(), 0) << "a page turned to shows from its top";
        type(Qt::Key_PageDown);
        EXPECT_EQ(bar->value(), page) << "the second page scrolls too";

        auto *close = qobject_cast<QPushButton *>(view.widgetFor(preview.cmdClose));
        auto *field = qobject_cast<QLineEdit *>(view.widgetFor(preview.tbPage));
        ASSERT_TRUE(close && field);
        type(Qt::Key_G, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 2000));
        EXPECT_FALSE(close->isDefault()) << "Enter is the field's";
        QTest::keyClicks(field, QStringLiteral("3"));
        type(Qt::Key_Return);
        EXPECT_EQ(preview.currentPage(), 2);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(field->text(), "3");
        EXPECT_EQ(field->selectedText(), "3");
        EXPECT_FALSE(preview.isUnloaded()) << "Enter in the field does not close";
        viewtest::saveShot(view, QStringLiteral("frmReportPreview-page-field.png"));
        type(Qt::Key_Escape);
    });
    prompt.showForm(preview, true);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(preview.isUnloaded()) << "Escape closes";
    EXPECT_FALSE(preview.printed());
}

// On the real window the keys open on Lukk, framed as Enter's button:
// Return closes the preview unprinted, and Skriv ut's access letter prints.
TEST(ReportPreviewView, TheKeysOpenOnLukkAndPrintingIsChosen)
{
    QtOperatorPrompt prompt;
    registerTillViews(prompt);
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool prints;
    } const cases[] = {{Qt::Key_Return, Qt::NoModifier, false}, {Qt::Key_S, Qt::AltModifier, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        FrmReportPreview preview({page("Side en")}, QStringLiteral("Dagsoppgjør"));
        bool seen = false;
        viewtest::whenShown(QStringLiteral("frmReportPreview"), [&](FormView &view) {
            seen = true;
            view.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
            auto *close = qobject_cast<QPushButton *>(view.widgetFor(preview.cmdClose));
            auto *print = qobject_cast<QPushButton *>(view.widgetFor(preview.cmdPrint));
            ASSERT_TRUE(close && print);
            EXPECT_EQ(QApplication::focusWidget(), close);
            EXPECT_TRUE(close->isDefault());
            EXPECT_FALSE(print->isDefault());
            QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
            // An access letter clicks its button a moment later.
            if (!QTest::qWaitFor([&] { return preview.isUnloaded(); }, 2000))
                preview.unload();
        });
        prompt.showForm(preview, true);
        EXPECT_TRUE(seen);
        EXPECT_TRUE(preview.isUnloaded());
        EXPECT_EQ(preview.printed(), c.prints);
    }
}

} // namespace
} // namespace br
