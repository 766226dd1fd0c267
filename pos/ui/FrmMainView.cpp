#include "tillui/FrmMainView.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

namespace br {

namespace {

// A place given in pixels of the design area.
FormView::Place px(const char *control, int left, int top, int width, int height)
{
    return {QString::fromLatin1(control), left * 15, top * 15, width * 15, height * 15};
}

std::vector<FormView::Place> designPlaces()
{
    std::vector<FormView::Place> places{
        // Sale header.
        px("Shape7", 8, 8, 992, 72),
        px("lblSalesID", 16, 18, 80, 20),
        px("tbSalesID", 100, 14, 110, 26),
        px("LabelCustomer", 228, 18, 56, 20),
        px("tbCustNo", 286, 14, 100, 26),
        px("tbCustNm", 390, 14, 300, 26),
        px("Label8", 706, 18, 64, 20),
        px("tbTotDcP", 772, 14, 70, 26),
        px("lblSelBuy", 16, 50, 80, 20),
        px("tbSelBuy", 100, 46, 110, 26),
        px("tbSelBuyNm", 214, 46, 300, 26),
        px("lblIsAdmin", 530, 50, 160, 20),
        px("OptionCur_0", 706, 48, 76, 22),
        px("OptionCur_1", 784, 48, 108, 22),
        px("OptionCur_2", 894, 48, 104, 22),
        // Entry line.
        px("Shape3", 8, 88, 812, 96),
        px("Label2", 16, 94, 150, 20),
        px("Label7", 170, 94, 300, 20),
        px("lblQty", 474, 94, 70, 20),
        px("Label4", 548, 94, 90, 20),
        px("Label5", 642, 94, 60, 20),
        px("Label6", 706, 94, 106, 20),
        px("tbProductID", 16, 114, 150, 30),
        px("tbDescription", 170, 114, 300, 30),
        px("tbQty", 474, 114, 70, 30),
        px("tbPrice", 548, 114, 90, 30),
        px("tbDiscount", 642, 114, 60, 30),
        px("tbAmount", 706, 114, 106, 30),
        px("lblFactor", 16, 154, 50, 20),
        px("tbFactor", 70, 150, 70, 26),
        px("tbCostPrice", 548, 150, 90, 26),
        // Receipt grid: its columns (11700 twips) and a scroll bar fit, and
        // it ends above the status bar on a 1024x768 screen, a window
        // manager's frame included, so every row the grid shows is seen.
        px("Shape4", 8, 192, 812, 506),
        px("GridReceipt", 16, 200, 796, 490),
        // Amount to pay.
        px("Shape5", 828, 88, 172, 96),
        px("tbTotalText", 836, 94, 156, 22),
        px("tbTotalAmount", 836, 118, 156, 58),
        // Action buttons, and the customer's memo below them.
        px("Shape6", 828, 192, 172, 506),
        px("tbMemo", 836, 576, 156, 114),
        // Below the window's visible height: the keypad framed, with the
        // keypad button and the picture beside it.
        px("cmdNumKeys", 16, 752, 140, 40),
        px("Shape1", 168, 744, 208, 272),
        px("Image3", 392, 752, 150, 150),
    };
    int y = 200;
    for (const char *button : {"cmdFindProduct", "cmdFindCustomer", "cmdEditQty", "cmdEditPrice", "cmdEditDiscount",
                               "cmdCash", "cmdBank", "cmdCredit"}) {
        places.push_back(px(button, 836, y, 156, 40));
        y += 46;
    }
    // The keypad's keys at the system's positions (twips).
    const int lefts[3] = {2640, 3600, 4560};
    const int tops[4] = {11280, 12240, 13200, 14160};
    const int keys[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 0, 12}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            places.push_back({QStringLiteral("Image_%1").arg(keys[r][c]), lefts[c], tops[r], 960, 960});
    return places;
}

// The picture beside the keypad: a till receipt.
QPixmap receiptPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF paper(size.width() * 0.25, 6, size.width() * 0.5, size.height() - 12);
    p.setPen(QPen(Qt::darkGray, 2));
    p.setBrush(Qt::white);
    p.drawRect(paper);
    p.setPen(QPen(Qt::gray, 2));
    for (int i = 1; i < 8; ++i) {
        const qreal y = paper.top() + i * paper.height() / 9;
        p.drawLine(QPointF(paper.left() + 8, y), QPointF(paper.right() - (i % 3 == 0 ? 30 : 8), y));
    }
    return pixmap;
}

QString keyCapText(const QString &picture)
{
    if (picture == QLatin1String("keyTab"))
        return QStringLiteral("Tab");
    if (picture == QLatin1String("keyEnter"))
        return QStringLiteral("Enter");
    return picture.mid(3);
}

} // namespace

FrmMainView::FrmMainView(FrmMain &model, QWidget *parent) : FormView(model, parent)
{
    placeControls(designWidth, designHeight, designPlaces());
    // The controls end left of a vertical scroll bar; the keypad lies below.
    scrollArea()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Dialogs opened while no window is active are the sale screen's.
    setMainWindow(this);
}

QWidget *FrmMainView::makeWidget(Control &control, QWidget *parent)
{
    auto *image = dynamic_cast<ImageControl *>(&control);
    if (!image || image->index() < 0)
        return nullptr;
    // A key of the touch keypad, drawn as a key cap.
    auto *key = new QToolButton(parent);
    QFont f = key->font();
    f.setBold(true);
    key->setFont(f);
    return key;
}

void FrmMainView::showSpecial(Control &control, QWidget *widget)
{
    auto *image = dynamic_cast<ImageControl *>(&control);
    if (!image)
        return;
    if (auto *key = qobject_cast<QToolButton *>(widget)) {
        const QString text = keyCapText(image->pictureName());
        QFont f = key->font();
        f.setPointSize(text.size() > 1 ? 11 : 20);
        key->setFont(f);
        key->setText(text);
    } else if (auto *picture = qobject_cast<QLabel *>(widget)) {
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(receiptPicture(widget->size()));
    }
}

} // namespace br
