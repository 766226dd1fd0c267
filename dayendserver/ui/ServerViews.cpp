/*
 * Builds the widget for the server's main window and registers it with the prompt under the name
 * frmMain. The registered function takes a form, wraps it in a FormView and fills that with the
 * designer layout, whose colours and banner picture are then set from code.
 */
#include "dayendserverui/ServerViews.h"

#include "dayendserver/FrmServerMain.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "ui_FrmServerMain.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace br {

namespace {

// The banner's picture: a stack of day-end sheets on their way to the
// ledger, drawn here so that the program needs no image file.
QPixmap bannerPicture()
{
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter paint(&picture);
    paint.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x4e, 0x79);
    // Painted back to front: sheet 2 starts at (16, 14) and the white sheet 0 at (6, 4), last, so
    // it covers the others and carries the lines and the tick.
    for (int sheet = 2; sheet >= 0; --sheet) {
        const QRectF page(6 + sheet * 5, 4 + sheet * 5, 34, 42);
        paint.setPen(QPen(ink, 1.5));
        paint.setBrush(sheet == 0 ? QColor(Qt::white) : QColor(0xdd, 0xe8, 0xf3));
        paint.drawRoundedRect(page, 3, 3);
    }
    paint.setPen(QPen(ink.lighter(150), 2));
    for (int line = 0; line < 4; ++line)
        paint.drawLine(QPointF(12, 12 + line * 8), QPointF(34, 12 + line * 8));
    paint.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paint.drawPolyline(QPolygonF({QPointF(34, 46), QPointF(42, 55), QPointF(58, 34)}));
    return picture;
}

QWidget *serverMainView(Form &form)
{
    auto *model = dynamic_cast<FrmServerMain *>(&form);
    // A form of another type gets no view: the caller receives nullptr.
    if (!model)
        return nullptr;
    auto *view = new FormView(*model, FormView::dialogOwner());
    auto *content = new QWidget;
    Ui::FrmServerMain ui;
    ui.setupUi(content);
    QPalette white = ui.Picture1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui.Picture1->setPalette(white);
    ui.Image1->setPixmap(bannerPicture());
    QPalette heading = ui.Label2->palette();
    // Taken from the view's own palette while the view is built, so the heading has the selection
    // colour of that moment instead of a fixed one.
    heading.setColor(QPalette::WindowText, view->palette().color(QPalette::Highlight));
    ui.Label2->setPalette(heading);
    view->setContent(content);
    return view;
}

} // namespace

void registerServerViews(QtOperatorPrompt &prompt)
{
    prompt.registerView(QStringLiteral("frmMain"), serverMainView);
}

} // namespace br
