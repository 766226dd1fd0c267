#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace br {

// Cell alignments of the grid, by the grid control's numbers.
enum class GridAlign {
    LeftTop = 0, LeftCenter = 1, LeftBottom = 2,
    CenterTop = 3, CenterCenter = 4, CenterBottom = 5,
    RightTop = 6, RightCenter = 7, RightBottom = 8,
    General = 9, // text left, numbers right
};

// The cells of a grid as an item model: every change tells exactly the rows,
// columns or cells it touched, so a view never redraws more than changed.
// The texts and their alignment are its only data, and the captions over
// the columns its header data.
class GridModel : public QAbstractTableModel
{
public:
    GridModel() = default;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Horizontal: the column's caption, left-aligned. Rows have no header.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Out-of-range cells are a programming error (asserted).
    QString text(int row, int col) const;
    void setText(int row, int col, const QString &text);
    QStringList rowTexts(int row) const;

    void setRowCount(int rows);
    void setColumnCount(int cols);
    void appendRow(const QStringList &texts);
    // Empties every cell; the rows stay.
    void clearTexts();

    GridAlign colAlignment(int col) const;
    void setColAlignment(int col, GridAlign alignment);

    // Out-of-range columns are a programming error (asserted).
    QString caption(int col) const;
    void setCaption(int col, const QString &caption);
    // True when a column has a caption.
    bool hasCaptions() const;

    // Where a text of a column shows: General puts numbers right, texts left.
    static Qt::Alignment alignmentOf(GridAlign alignment, const QString &text);

private:
    std::vector<QStringList> m_cells;
    std::vector<GridAlign> m_alignments = std::vector<GridAlign>(2, GridAlign::General);
    std::vector<QString> m_captions = std::vector<QString>(2);
    int m_cols = 2;
};

} // namespace br
