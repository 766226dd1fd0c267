/*
 * Keeps a grid's texts row by row and reports each change through Qt's item model signals, so that
 * attached views follow. Every row in m_cells is m_cols long, and m_alignments and m_captions hold
 * one entry a column; reading by column depends on this. The column count changes all of these
 * together, and new rows are built to the current width. Changes of shape happen between a begin
 * and an end call, while changes of content are stored first and announced afterwards.
 */
#include "form/GridModel.h"

#include "base/NumberText.h"

#include <algorithm>

namespace br {

int GridModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children: the table is flat.
    return parent.isValid() ? 0 : int(m_cells.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    // Refuses indexes of another model, out of range or below a cell. The unchecked row and
    // alignment lookups that follow rely on it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const QString &cell = m_cells[std::size_t(index.row())].at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(m_alignments[std::size_t(index.column())], cell));
    default:
        return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_cols)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_captions[std::size_t(section)];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QString GridModel::text(int row, int col) const
{
    Q_ASSERT(row >= 0 && row < int(m_cells.size()) && col >= 0 && col < m_cols);
    return m_cells.at(std::size_t(row)).at(col);
}

void GridModel::setText(int row, int col, const QString &text)
{
    Q_ASSERT(row >= 0 && row < int(m_cells.size()) && col >= 0 && col < m_cols);
    QString &cell = m_cells.at(std::size_t(row))[col];
    // A null and an empty QString compare equal, so putting one over the other sends no signal.
    if (cell == text)
        return;
    cell = text;
    const QModelIndex at = index(row, col);
    // Alignment is included because under General it follows the text: a cell that turns from a
    // word into a number moves from left to right.
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole, Qt::TextAlignmentRole});
}

QStringList GridModel::rowTexts(int row) const
{
    Q_ASSERT(row >= 0 && row < int(m_cells.size()));
    return m_cells.at(std::size_t(row));
}

void GridModel::setRowCount(int rows)
{
    rows = std::max(rows, 0);
    const int now = int(m_cells.size());
    if (rows < now) {
        // Both bounds are inclusive: going from 5 rows to 3 removes rows 3 to 4. The call must
        // come while the old rows still exist.
        beginRemoveRows(QModelIndex(), rows, now - 1);
        m_cells.resize(std::size_t(rows));
        endRemoveRows();
    } else if (rows > now) {
        beginInsertRows(QModelIndex(), now, rows - 1);
        QStringList empty;
        for (int c = 0; c < m_cols; ++c)
            empty.append(QString());
        m_cells.resize(std::size_t(rows), empty);
        endInsertRows();
    }
}

void GridModel::setColumnCount(int cols)
{
    cols = std::max(cols, 0);
    if (cols < m_cols) {
        beginRemoveColumns(QModelIndex(), cols, m_cols - 1);
        // The cut texts are gone; widening the grid again gives empty cells.
        for (QStringList &row : m_cells)
            row.resize(cols);
        m_cols = cols;
        m_alignments.resize(std::size_t(cols));
        m_captions.resize(std::size_t(cols));
        endRemoveColumns();
    } else if (cols > m_cols) {
        beginInsertColumns(QModelIndex(), m_cols, cols - 1);
        for (QStringList &row : m_cells)
            row.resize(cols);
        // Changed inside the begin and end pair, so columnCount agrees with the lists when views
        // ask again.
        m_cols = cols;
        m_alignments.resize(std::size_t(cols), GridAlign::General);
        m_captions.resize(std::size_t(cols));
        endInsertColumns();
    }
}

void GridModel::appendRow(const QStringList &texts)
{
    const int at = int(m_cells.size());
    beginInsertRows(QModelIndex(), at, at);
    QStringList row;
    // Fits the row to the grid: with two columns, one text gets an empty second cell, and a third
    // text is dropped.
    for (int c = 0; c < m_cols; ++c)
        row.append(c < texts.size() ? texts.at(c) : QString());
    m_cells.push_back(row);
    endInsertRows();
}

void GridModel::clearTexts()
{
    // Without a cell there is no valid corner index to announce.
    if (m_cells.empty() || m_cols == 0)
        return;
    for (QStringList &row : m_cells)
        for (QString &cell : row)
            cell.clear();
    Q_EMIT dataChanged(index(0, 0), index(int(m_cells.size()) - 1, m_cols - 1),
                       {Qt::DisplayRole, Qt::EditRole, Qt::TextAlignmentRole});
}

GridAlign GridModel::colAlignment(int col) const
{
    Q_ASSERT(col >= 0 && col < m_cols);
    return m_alignments.at(std::size_t(col));
}

void GridModel::setColAlignment(int col, GridAlign alignment)
{
    Q_ASSERT(col >= 0 && col < m_cols);
    if (m_alignments.at(std::size_t(col)) == alignment)
        return;
    m_alignments.at(std::size_t(col)) = alignment;
    // Without rows nothing needs redrawing; the stored alignment applies to rows added later.
    if (!m_cells.empty())
        Q_EMIT dataChanged(index(0, col), index(int(m_cells.size()) - 1, col), {Qt::TextAlignmentRole});
}

QString GridModel::caption(int col) const
{
    Q_ASSERT(col >= 0 && col < m_cols);
    return m_captions.at(std::size_t(col));
}

void GridModel::setCaption(int col, const QString &caption)
{
    Q_ASSERT(col >= 0 && col < m_cols);
    if (m_captions.at(std::size_t(col)) == caption)
        return;
    m_captions.at(std::size_t(col)) = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
}

bool GridModel::hasCaptions() const
{
    return std::any_of(m_captions.begin(), m_captions.end(), [](const QString &c) { return !c.isEmpty(); });
}

Qt::Alignment GridModel::alignmentOf(GridAlign alignment, const QString &text)
{
    if (alignment == GridAlign::General)
        return (isNorwegianNumber(text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // The numbers pack both directions: v / 3 picks the horizontal place and v % 3 the vertical.
    // RightTop is 6, giving 2 (right) and 0 (top). General, 9, has to be handled before this, as
    // it would come out as right and top.
    const int v = static_cast<int>(alignment);
    const Qt::Alignment horizontal = v / 3 == 0 ? Qt::AlignLeft : v / 3 == 1 ? Qt::AlignHCenter : Qt::AlignRight;
    const Qt::Alignment vertical = v % 3 == 0 ? Qt::AlignTop : v % 3 == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
    return horizontal | vertical;
}

} // namespace br
