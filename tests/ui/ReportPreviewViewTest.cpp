#include "ui/FormView.h"
#include "report/FrmReportPreview.h"
#include "ui/QtOperatorPrompt.h"
#include "tillui/TillViews.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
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
        EXPECT_EQ(qobject_cast<QLabel *>(view->widgetFor(preview.lblPage))->text(), "Side 2 av 2");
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

} // namespace
} // namespace br
