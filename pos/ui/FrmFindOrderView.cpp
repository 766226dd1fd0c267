/*
 * Gives the order search's table a header with fixed captions and the column widths of the model's
 * grid. The first showing does this; later ones find the CaptionHeader in place and change
 * nothing.
 */
#include "FrmFindOrderView.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

namespace br {

namespace {

// A header line that draws fixed captions: the list's cells are the grid's
// texts only, and its model has no captions of its own.
class CaptionHeader : public QHeaderView
{
public:
    CaptionHeader(QStringList captions, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_captions(std::move(captions))
    {
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        // A column beyond the captions gets an empty text, since value() checks the index.
        option.text = m_captions.value(logicalIndex);
        option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
    }

private:
    QStringList m_captions;
};

} // namespace

FrmFindOrderView::FrmFindOrderView(FrmFindOrder &model, QWidget *parent) : FormView(model, parent), m_model(model)
{
}

void FrmFindOrderView::showSpecial(Control &control, QWidget *widget)
{
    if (&control != &m_model.SSDBGrid)
        return;
    auto *table = qobject_cast<QTableView *>(widget);
    // The header's type marks a table already set up. The class has no Q_OBJECT, hence
    // dynamic_cast.
    if (!table || dynamic_cast<CaptionHeader *>(table->horizontalHeader()))
        return;
    table->setHorizontalHeader(new CaptionHeader(FrmFindOrder::columnCaptions(), table));
    table->horizontalHeader()->show();
    // The header holds the column widths, so they are set after it is replaced; set earlier, they
    // would go with the old one.
    for (int c = 0; c < m_model.SSDBGrid.cols(); ++c)
        table->setColumnWidth(c, pixels(m_model.SSDBGrid.colWidth(c)));
}

} // namespace br
