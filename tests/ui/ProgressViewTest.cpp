#include "core/FrmProgress.h"
#include "dayend/VismaFirmNo.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace br {
namespace {

using namespace viewtest;

// The bar fills the window over its label and follows the run's range and
// value; a caller that hides it shows the label's text in its place.
TEST(ProgressView, TheBarFillsTheWindowAndHidesTheLabel)
{
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = setPrompt(&qtPrompt);
    registerTillViews(qtPrompt);

    FrmProgress progress;
    progress.Show(false);
    FormView *view = shownView(QStringLiteral("frmProgress"));
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(view->windowTitle(), QString::fromUtf8("Arbeid pågår..."));
    EXPECT_EQ(view->windowType(), Qt::Tool);
    EXPECT_FALSE(view->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    progress.ProgressBar.setRange(1, 5);
    progress.ProgressBar.setValue(3);
    auto *bar = qobject_cast<QProgressBar *>(view->widgetFor(progress.ProgressBar));
    auto *label = qobject_cast<QLabel *>(view->widgetFor(progress.Label1));
    ASSERT_TRUE(bar && label);
    QApplication::processEvents();
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(bar->geometry(), label->geometry());
    EXPECT_GE(bar->width(), 390);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(label->isVisible());
    // The bar lies over the label: what shows at the label's middle is the bar.
    EXPECT_EQ(view->childAt(label->mapTo(view, label->rect().center())), bar);
    saveShot(*view, QStringLiteral("frmProgress.png"));

    progress.ProgressBar.setVisible(false);
    progress.Label1.setCaption(QString::fromUtf8("Henter firmanummer fra Visma..."));
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(label->text(), QString::fromUtf8("Henter firmanummer fra Visma..."));
    EXPECT_TRUE(label->font().bold());
    saveShot(*view, QStringLiteral("frmProgress-text.png"));

    progress.unload();
    setPrompt(previous);
}

// The company look-up of the day-end shows the window while it connects:
// its text in bold where the bar would be, and the window gone afterwards.
TEST(ProgressView, TheCompanyLookUpShowsItsTextWithoutTheBar)
{
    test::TillDatabase till;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = setPrompt(&qtPrompt);
    registerTillViews(qtPrompt);

    bool seen = false;
    // Runs when the look-up lets the window paint, before it connects.
    QTimer::singleShot(0, [&] {
        FormView *view = shownView(QStringLiteral("frmProgress"));
        ASSERT_NE(view, nullptr);
        seen = true;
        auto *bar = view->findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
        auto *label = view->findChild<QLabel *>(QStringLiteral("Label1"));
        ASSERT_TRUE(bar && label);
        EXPECT_EQ(view->windowTitle(), QString::fromUtf8("Arbeid pågår..."));
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), QString::fromUtf8("Søker etter Visma-database..."));
        saveShot(*view, QStringLiteral("frmProgress-firmno.png"));
    });
    GetVismaFirmNo();
    EXPECT_TRUE(seen);
    EXPECT_EQ(shownView(QStringLiteral("frmProgress")), nullptr);
    EXPECT_EQ(gs().VismaFirmNo, QStringLiteral("0"));

    setPrompt(previous);
}

} // namespace
} // namespace br
