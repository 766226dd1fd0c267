#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace br {

namespace {

// The serial of the grid's scroll request the table has carried out, and
// the row it keeps in view (-1 for none).
constexpr const char *AppliedScroll = "brAppliedScroll";
constexpr const char *RowInView = "brRowInView";
// The grid's own colours of a selected row.
constexpr const char *SelectedBack = "brSelectedBack";
constexpr const char *SelectedFore = "brSelectedFore";

// The grid's scroll bar: where only its slider moves or changes its length
// (a line added to a sale), it draws only from where the slider was to where
// it is, not its whole length.
class GridScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    // It fills all it draws (the style's groove runs its whole length): what
    // lies behind it (the grid's frame, the frames around the grid) is not
    // drawn under every band the slider crosses. The style, polishing the
    // bar, marks it as not filling; it is marked again after.
    bool event(QEvent *event) override
    {
        const bool done = QScrollBar::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setAttribute(Qt::WA_OpaquePaintEvent);
        return done;
    }

    void sliderChange(SliderChange change) override
    {
        if (change != SliderValueChange && change != SliderRangeChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        const QRect now = slider();
        if (m_drawn.isEmpty() || now.isEmpty()) {
            QScrollBar::sliderChange(change);
            return;
        }
        // The pages either side of the slider may be drawn apart, so all
        // between where it was and where it is.
        update(around(m_drawn.united(now)));
    }

    // Drawn in bands lower than the fills Qt shares out among its thread
    // pool: a fill of a hundred or more pixel rows is split among the pool's
    // threads and waited for, which on a slider the grid's height costs ten
    // times the drawing. Each band is drawn whole into a picture of its own,
    // as the style draws the bar (it sets clips of its own), and laid on the
    // bar. Pressed or under the pointer, the bar draws itself as a scroll bar
    // does, which knows the part under the pointer.
    void paintEvent(QPaintEvent *event) override
    {
        // On a screen scaled by a fraction a band's picture would not meet
        // the pixels of the next one; the bar is drawn whole there.
        const qreal ratio = devicePixelRatio();
        if (underMouse() || QGuiApplication::mouseButtons() != Qt::NoButton || ratio != std::round(ratio)) {
            QPainter(this).fillRect(event->rect(), palette().window());
            QScrollBar::paintEvent(event);
            m_drawn = slider();
            return;
        }
        const int band = std::max(1, int(64 / ratio));
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        QPainter painter(this);
        const QRect dirty = event->rect();
        for (int top = dirty.top(); top <= dirty.bottom(); top += band) {
            const QRect part(dirty.left(), top, dirty.width(), std::min(band, dirty.bottom() + 1 - top));
            if (m_band.size() != part.size() * ratio) {
                m_band = QImage(part.size() * ratio, QImage::Format_RGB32);
                m_band.setDevicePixelRatio(ratio);
            }
            m_band.fill(palette().color(QPalette::Window));
            QPainter bandPainter(&m_band);
            bandPainter.translate(-part.topLeft());
            style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &bandPainter, this);
            bandPainter.end();
            painter.drawImage(part.topLeft(), m_band);
        }
        m_drawn = slider();
    }

private:
    // The slider's place across the whole bar, with the style's edges
    // drawn next to it.
    QRect around(const QRect &slider) const
    {
        constexpr int Edge = 2;
        return orientation() == Qt::Vertical ? QRect(0, slider.top() - Edge, width(), slider.height() + 2 * Edge)
                                             : QRect(slider.left() - Edge, 0, slider.width() + 2 * Edge, height());
    }

    QRect slider() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }

    QRect m_drawn; // the slider as last drawn
    QImage m_band; // one band of the bar, drawn
};

// Draws a cell as the style draws an item view's item, where the cell is
// one line of text that fits it: the style lays such a text out four times
// to place it and see whether it must be cut short, and once more to draw
// it; this lays it out once. Any other cell (with a check box, a picture,
// the keyboard's focus, more lines or a text too wide), and every cell under
// another style, the style draws itself.
class GridCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        QStyle *style = item.widget ? item.widget->style() : QApplication::style();
        if (!drawOneLine(painter, item, *style))
            style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    }

private:
    static bool drawOneLine(QPainter *painter, const QStyleOptionViewItem &item, const QStyle &style)
    {
        constexpr auto Drawn = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                               | QStyleOptionViewItem::WrapText;
        if (qstrcmp(style.metaObject()->className(), "QFusionStyle") != 0 || (item.features & Drawn)
            || (item.state & (QStyle::State_HasFocus | QStyle::State_Editing)) || item.direction != Qt::LeftToRight)
            return false;
        for (const QChar c : item.text) {
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                return false;
        }
        // The text's place: the whole cell, less the style's margin each side.
        const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
        const QRect place = item.rect.adjusted(margin, 0, -margin, 0);
        QTextLayout layout(item.text, item.font);
        if (!item.text.isEmpty()) {
            if (place.width() <= 0)
                return false;
            QTextOption textOption;
            textOption.setWrapMode(QTextOption::ManualWrap);
            textOption.setTextDirection(item.direction);
            textOption.setAlignment(QStyle::visualAlignment(item.direction, item.displayAlignment));
            layout.setTextOption(textOption);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(place.width());
            line.setPosition(QPointF(0, 0));
            const bool more = layout.createLine().isValid();
            layout.endLayout();
            if (more || line.naturalTextWidth() > place.width())
                return false;
        }

        painter->save();
        painter->setClipRect(item.rect);
        style.drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, item.widget);
        if (!item.text.isEmpty()) {
            QPalette::ColorGroup group = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
            if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
                group = QPalette::Inactive;
            painter->setPen(item.palette.color(
                group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
            const QRect laid = QStyle::alignedRect(Qt::LayoutDirectionAuto, item.displayAlignment,
                                                   layout.boundingRect().size().toSize(), place);
            layout.draw(painter, QPointF(place.x(), laid.top()));
        }
        painter->restore();
        return true;
    }
};

// The grid's own table: it can take its scroll range from rows just added
// at once, which a table does by itself only at its next layout.
//
// Rows added at the foot move none of the others, so after them it draws
// only the new rows: a table lays itself out again after rows are added,
// and a row sized to its text while the table is scrolled to its end, and
// each layout draws all rows again (a sale's line, added to a full grid,
// would paint the whole grid). Anything else that changes the table lays it
// out and draws it whole, as a table does.
class GridTable : public QTableView
{
public:
    explicit GridTable(QWidget *parent) : QTableView(parent)
    {
        setVerticalScrollBar(new GridScrollBar(Qt::Vertical, this));
        setItemDelegate(new GridCellDelegate(this));
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // paintEvent fills the background
        QObject::disconnect(verticalHeader(), SIGNAL(sectionResized(int, int, int)), this,
                            SLOT(rowResized(int, int, int)));
        QObject::connect(verticalHeader(), &QHeaderView::sectionResized, this,
                         [this](int row, int oldHeight, int newHeight) {
                             if (!addedAtFoot(row))
                                 rowResized(row, oldHeight, newHeight);
                         });
    }

    // Takes the scroll range from rows just added, the rows staying where
    // they are shown: where the new range would realign the last row, the
    // realigning is left to the scroll that follows, so the grid moves once.
    void takeScrollRange()
    {
        m_holdOffsets = true;
        updateGeometries();
        m_holdOffsets = false;
    }

    // Lays out now what waits to be laid out, so that rows just added are
    // drawn with what else changed rather than after it.
    void layOutNow() { executeDelayedItemsLayout(); }

    // Sizes a row to its texts, as resizeRowToContents does. That lays out
    // the text of every cell; a row of one-line texts that the table's own
    // font draws whole is as high as any other such row with the same cells
    // left empty, so such a row takes the height the first one got.
    void sizeRowToContents(int row)
    {
        HeightsFor now = heightsFor();
        if (now != m_heightsFor) {
            m_plainHeights.clear();
            m_heightsFor = std::move(now);
            m_ownFont = QRawFont::fromFont(font());
        }
        const std::optional<quint64> shape = plainShape(row);
        if (shape) {
            if (const auto known = m_plainHeights.find(*shape); known != m_plainHeights.end()) {
                verticalHeader()->resizeSection(row, known->second);
                return;
            }
        }
        resizeRowToContents(row);
        if (shape)
            m_plainHeights.emplace(*shape, rowHeight(row));
    }

    void setModel(QAbstractItemModel *model) override
    {
        QTableView::setModel(model);
        m_addedFrom = -1;
        m_changed = true;
        if (!model)
            return;
        QObject::connect(model, &QAbstractItemModel::rowsInserted, this,
                         [this](const QModelIndex &parent, int first, int last) {
                             if (parent.isValid() || last != this->model()->rowCount() - 1)
                                 m_changed = true;
                             else if (m_addedFrom < 0)
                                 m_addedFrom = first;
                         });
        const auto changed = [this] { m_changed = true; };
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, this, changed);
        QObject::connect(model, &QAbstractItemModel::columnsInserted, this, changed);
        QObject::connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
        QObject::connect(model, &QAbstractItemModel::columnsMoved, this, changed);
        QObject::connect(model, &QAbstractItemModel::modelReset, this, changed);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    }

    void setRootIndex(const QModelIndex &index) override
    {
        m_changed = true;
        QTableView::setRootIndex(index);
    }

    void doItemsLayout() override
    {
        const Shape before = shape();
        const int addedFrom = std::exchange(m_addedFrom, -1);
        if (std::exchange(m_changed, false) || addedFrom < 0 || before != m_laidOut) {
            QTableView::doItemsLayout();
            m_laidOut = shape();
            return;
        }
        // Laid out as a table does, its drawing of all rows held back; where
        // the layout scrolls the table or sizes its viewport, all is drawn.
        QWidget &area = *viewport();
        const QPoint scrolled = offsets();
        area.setAttribute(Qt::WA_UpdatesDisabled, true);
        QTableView::doItemsLayout();
        area.setAttribute(Qt::WA_UpdatesDisabled, false);
        m_laidOut = shape();
        if (m_laidOut != before || scrolled != offsets()) {
            area.update();
            return;
        }
        const int last = model()->rowCount() - 1;
        const int top = std::max(0, rowViewportPosition(addedFrom));
        const int bottom = std::min(area.height(), rowViewportPosition(last) + rowHeight(last));
        if (bottom > top)
            area.update(0, top, area.width(), bottom - top);
    }

protected:
    // Where the pointer is over the rows, as the viewport's own events tell
    // it (the table marks the cell under it from the same events). Asking
    // the window system instead costs a round trip to the X server for
    // every row drawn, which a till whose mouse rests on the receipt paid
    // at every scan.
    bool viewportEvent(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            m_pointer = static_cast<QHoverEvent *>(event)->position().toPoint();
            break;
        case QEvent::Enter:
            m_pointer = static_cast<QEnterEvent *>(event)->position().toPoint();
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            m_pointer = static_cast<QMouseEvent *>(event)->position().toPoint();
            break;
        case QEvent::HoverLeave:
        case QEvent::Leave:
            m_pointer.reset();
            break;
        default:
            break;
        }
        return QTableView::viewportEvent(event);
    }

    // A table that scrolls by rows lays its last row on its foot when it is
    // scrolled to its end, and on taking a new scroll range it moves what
    // its rows are drawn from without moving what it shows, counting on
    // drawing all again: what it shows is moved with it.
    void updateGeometries() override
    {
        m_shown = offsets();
        QTableView::updateGeometries();
        const QPoint now = offsets();
        if (now != m_shown && m_holdOffsets) {
            horizontalHeader()->setOffset(m_shown.x());
            verticalHeader()->setOffset(m_shown.y());
            return;
        }
        if (now != m_shown && viewport()->updatesEnabled())
            viewport()->scroll(m_shown.x() - now.x(), m_shown.y() - now.y());
        m_shown = now;
    }
    // A table moves what its viewport shows when it scrolls, which under X
    // costs two copies of the whole viewport in the server (Qt keeps the
    // window's pixels there) and a wait for them. The grid draws its rows
    // again instead, from the pictures it keeps of them (paintEvent below):
    // only a row it has not drawn as it is now is drawn anew.
    void scrollContentsBy(int dx, int dy) override
    {
        QWidget &area = *viewport();
        if (dx == 0 && dy != 0 && keepsRows() && area.isVisible() && area.updatesEnabled()
            && area.children().isEmpty()) {
            area.setAttribute(Qt::WA_UpdatesDisabled, true);
            QTableView::scrollContentsBy(dx, dy);
            area.setAttribute(Qt::WA_UpdatesDisabled, false);
            area.update();
        } else {
            QTableView::scrollContentsBy(dx, dy);
        }
        m_shown = offsets();
    }

    // The rows in the region, each from the picture kept of it where the row
    // and the table look as they did when it was kept; any other row, and
    // what lies below the rows, as the table draws them. A row drawn so is
    // kept once the window has been drawn (a picture of a widget cannot be
    // taken while the widget draws itself, which a picture of the whole
    // window does). The viewport fills its background itself (it is marked
    // opaque): only where no picture covers it, not under every row of a
    // grid that scrolled.
    void paintEvent(QPaintEvent *event) override
    {
        if (!keepsRows()) {
            fillBackground(event->region());
            QTableView::paintEvent(event);
            return;
        }
        forgetRowsIfLookChanged();
        const QRegion region = event->region();
        const QRect bounds = region.boundingRect();
        QRegion drawn;
        bool unkept = false;
        std::vector<std::pair<QPoint, const QImage *>> kept;
        forRows(bounds.top(), bounds.bottom(), [&](int row, const QRect &strip) {
            if (!region.intersects(strip))
                return;
            const auto it = m_keptRows.find(row);
            if (it != m_keptRows.end() && it->second.look == rowLook(row, strip.size())) {
                kept.emplace_back(strip.topLeft(), &it->second.image);
                drawn += strip;
            } else if (worthKeeping(row)) {
                unkept = true;
            }
        });
        const QRegion rest = region - drawn;
        if (!rest.isEmpty()) {
            fillBackground(rest);
            QPaintEvent others(rest);
            QTableView::paintEvent(&others);
        }
        if (!kept.empty()) {
            QPainter painter(viewport());
            painter.setClipRegion(region);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const auto &[at, image] : kept)
                painter.drawImage(at, *image);
        }
        if (unkept && !m_keepPending) {
            m_keepPending = true;
            QTimer::singleShot(0, this, [this] { keepRows(); });
        }
    }

private:
    // The viewport's background, as Qt fills it for a viewport not marked
    // opaque.
    void fillBackground(const QRegion &region)
    {
        QWidget &area = *viewport();
        QPainter painter(&area);
        const QBrush brush = area.palette().brush(area.backgroundRole());
        for (const QRect &part : region)
            painter.fillRect(part, brush);
    }

    // What every row's look depends on besides its own cells.
    struct RowsLook
    {
        int width = 0;
        QList<int> columns; // each column's place and width, 0 wide when hidden
        QFont font;
        qint64 palette = 0;
        const QStyle *style = nullptr;
        const QAbstractItemDelegate *delegate = nullptr;
        int flags = 0; // grid, wrapping, alternating colours, enabled, active window, focus
        int gridStyle = 0;
        int elide = 0;
        bool operator==(const RowsLook &) const = default;
    };
    RowsLook rowsLook() const
    {
        RowsLook look{viewport()->width(), {}, font(), palette().cacheKey(), style(), itemDelegate(), 0,
                      int(gridStyle()), int(textElideMode())};
        const QHeaderView &columns = *horizontalHeader();
        for (int c = 0; c < columns.count(); ++c) {
            const bool hidden = columns.isSectionHidden(c);
            look.columns << (hidden ? 0 : columns.sectionViewportPosition(c)) << (hidden ? 0 : columns.sectionSize(c));
        }
        look.flags = int(showGrid()) | int(wordWrap()) << 1 | int(alternatingRowColors()) << 2 | int(isEnabled()) << 3
                     | int(isActiveWindow()) << 4 | int(hasFocus()) << 5;
        return look;
    }

    // A row's own look: its size, its cells' texts, alignments and
    // selection, the cell that is current and the one under the pointer.
    struct RowLook
    {
        QSize size;
        QStringList texts;
        QList<int> cells; // alignment and selection, each cell
        int current = -1, hovered = -1, parity = 0;
        bool operator==(const RowLook &) const = default;
    };
    RowLook rowLook(int row, QSize size) const
    {
        RowLook look{size, {}, {}, -1, -1, alternatingRowColors() ? row % 2 : 0};
        const int columns = model()->columnCount(rootIndex());
        const QItemSelectionModel *chosen = selectionModel();
        for (int c = 0; c < columns; ++c) {
            const QModelIndex at = model()->index(row, c, rootIndex());
            look.texts << at.data(Qt::DisplayRole).toString();
            look.cells << (at.data(Qt::TextAlignmentRole).toInt() << 1 | int(chosen && chosen->isSelected(at)));
        }
        if (currentIndex().row() == row)
            look.current = currentIndex().column();
        if (m_pointer && hoverShows()) {
            const QModelIndex under = indexAt(*m_pointer);
            if (under.row() == row)
                look.hovered = under.column();
        }
        return look;
    }

    // Whether a cell under the pointer looks other than it does elsewhere,
    // chosen or not, as the grid's delegate, style and colours draw it (a
    // cell of the grid's, drawn both ways, tells): where it does not (Fusion
    // marks no cell under the pointer), the row under the pointer is kept and
    // drawn from its picture as any other row. Asked once for each look of
    // the grid; taken to show while the grid has no cell to tell by.
    bool hoverShows() const
    {
        if (m_hoverShows)
            return *m_hoverShows;
        if (model()->rowCount(rootIndex()) == 0 || model()->columnCount(rootIndex()) == 0)
            return true;
        const QModelIndex cell = model()->index(0, 0, rootIndex());
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = QRect(0, 0, std::max(8, columnWidth(0)), std::max(8, rowHeight(0)));
        const auto drawn = [&](QStyle::State state) {
            QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QStyleOptionViewItem shown = option;
            shown.state |= state;
            QPainter painter(&image);
            itemDelegate()->paint(&painter, shown, cell);
            return image;
        };
        m_hoverShows = false;
        for (const QStyle::State state : {QStyle::State(QStyle::State_None), QStyle::State(QStyle::State_Selected)}) {
            if (drawn(state) != drawn(state | QStyle::State_MouseOver))
                m_hoverShows = true;
        }
        return *m_hoverShows;
    }

    // Whether rows are drawn from their pictures: not while a picture is
    // being drawn, and not on a screen scaled by a fraction, where a row's
    // picture would not meet the pixels of the next one.
    bool keepsRows() const
    {
        const qreal ratio = viewport()->devicePixelRatio();
        return !m_drawingRow && model() && ratio == std::round(ratio);
    }

    // Forgets the pictures where the grid's look changed since they were drawn.
    void forgetRowsIfLookChanged()
    {
        if (RowsLook look = rowsLook(); look != m_rowsLook) {
            m_keptRows.clear();
            m_rowsLook = std::move(look);
            m_hoverShows.reset();
        }
    }

    // Each row shown from `top` to `bottom` of the viewport with its strip
    // of the viewport, from the top; rowAt() gives -1 below the last row.
    template <typename Visit>
    void forRows(int top, int bottom, Visit visit) const
    {
        const int rows = model()->rowCount(rootIndex());
        for (int row = rowAt(top); row >= 0 && row < rows; ++row) {
            const int y = rowViewportPosition(row);
            if (y > bottom)
                break;
            const QRect strip(0, y, viewport()->width(), rowHeight(row));
            if (!isRowHidden(row) && !strip.isEmpty())
                visit(row, strip);
        }
    }

    // Whether a row's picture is likely to be drawn again. The current row
    // and the row under the pointer (where the style marks it) change their
    // look with the next row added (the new row becomes current, the rows
    // move under the pointer), so a picture of either would be drawn once at
    // most.
    bool worthKeeping(int row) const
    {
        if (currentIndex().row() == row)
            return false;
        return !m_pointer || !hoverShows() || indexAt(*m_pointer).row() != row;
    }

    // Keeps a picture of each row in view as the table draws it now, but
    // those not worth keeping; only the rows in view are kept.
    void keepRows()
    {
        m_keepPending = false;
        QWidget &area = *viewport();
        if (!keepsRows() || !area.isVisible())
            return;
        forgetRowsIfLookChanged();
        const qreal ratio = area.devicePixelRatio();
        std::unordered_map<int, KeptRow> kept;
        forRows(0, area.height() - 1, [&](int row, const QRect &strip) {
            if (!worthKeeping(row))
                return;
            RowLook look = rowLook(row, strip.size());
            KeptRow &keep = kept[row];
            if (auto it = m_keptRows.find(row); it != m_keptRows.end() && it->second.look == look) {
                keep = std::move(it->second);
                return;
            }
            keep.look = std::move(look);
            keep.image = QImage(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            keep.image.setDevicePixelRatio(ratio);
            m_drawingRow = true;
            area.render(&keep.image, QPoint(), QRegion(strip), QWidget::DrawWindowBackground);
            m_drawingRow = false;
        });
        m_keptRows = std::move(kept);
    }

    struct KeptRow
    {
        RowLook look;
        QImage image;
    };

    // What a layout depends on besides the rows and the scrolling; where it
    // differs from the last layout's, the table is drawn whole.
    struct Shape
    {
        QSize viewport;
        QFont font;
        int columns = -1;
        bool operator==(const Shape &) const = default;
    };
    Shape shape() const
    {
        return {viewport()->size(), font(), model() ? model()->columnCount(rootIndex()) : -1};
    }

    // What a row's height from its texts depends on besides the texts.
    struct HeightsFor
    {
        QFont font, headerFont;
        const QStyle *style = nullptr;
        const QAbstractItemDelegate *delegate = nullptr;
        QList<bool> hiddenColumns;
        bool showGrid = false, wordWrap = false;
        bool operator==(const HeightsFor &) const = default;
    };
    HeightsFor heightsFor() const
    {
        HeightsFor now{font(), verticalHeader()->font(), style(), itemDelegate(), {}, showGrid(), wordWrap()};
        const int columns = model()->columnCount(rootIndex());
        now.hiddenColumns.reserve(columns);
        for (int c = 0; c < columns; ++c)
            now.hiddenColumns.append(isColumnHidden(c));
        return now;
    }

    // Which cells of the row are empty, one bit a column, where every cell
    // is a text of one line in the Latin or common script whose characters
    // all are in the table's own font; none for any other row. A text that
    // needs a second font may be higher, and so may one of another script.
    std::optional<quint64> plainShape(int row) const
    {
        const int columns = int(m_heightsFor.hiddenColumns.size());
        if (wordWrap() || columns > 64 || verticalHeader()->isSectionHidden(row) || itemDelegateForRow(row)
            || !m_ownFont.isValid())
            return std::nullopt;
        quint64 empty = 0;
        for (int c = 0; c < columns; ++c) {
            if (m_heightsFor.hiddenColumns[c])
                continue;
            if (itemDelegateForColumn(c))
                return std::nullopt;
            const QModelIndex at = model()->index(row, c, rootIndex());
            const QVariant shown = at.data(Qt::DisplayRole);
            if ((shown.isValid() && shown.typeId() != QMetaType::QString)
                || at.data(Qt::SizeHintRole).isValid() || at.data(Qt::FontRole).isValid()
                || at.data(Qt::DecorationRole).isValid() || at.data(Qt::CheckStateRole).isValid())
                return std::nullopt;
            const QString text = shown.toString();
            if (text.isEmpty())
                empty |= quint64(1) << c;
            for (qsizetype i = 0; i < text.size(); ++i) {
                char32_t code = text[i].unicode();
                if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                    code = QChar::surrogateToUcs4(text[i], text[i + 1]);
                    ++i;
                }
                if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029
                    || QChar::script(code) > QChar::Script_Latin || !m_ownFont.supportsCharacter(code))
                    return std::nullopt;
            }
        }
        return empty;
    }

    // Where the rows are drawn from: the headers' offsets.
    QPoint offsets() const { return {horizontalHeader()->offset(), verticalHeader()->offset()}; }

    // A row added at the foot since the table was last laid out: the next
    // layout draws it.
    bool addedAtFoot(int row) const { return !m_changed && m_addedFrom >= 0 && row >= m_addedFrom; }

    int m_addedFrom = -1;  // the first row added at the foot since the last layout
    bool m_changed = true; // anything else changed since: lay out and draw all
    Shape m_laidOut;       // as the table was at its last layout
    QPoint m_shown;        // the offsets what the viewport shows was drawn at
    bool m_holdOffsets = false; // a new scroll range leaves the offsets as shown
    HeightsFor m_heightsFor;    // what the heights below were found with
    QRawFont m_ownFont;         // the table's font without the fonts it falls back on
    std::unordered_map<quint64, int> m_plainHeights; // by the empty cells of a plain row
    RowsLook m_rowsLook;                          // what the kept rows were drawn with
    std::unordered_map<int, KeptRow> m_keptRows;  // the rows in view, as drawn
    bool m_drawingRow = false;                    // a row is being drawn into its picture
    bool m_keepPending = false;                   // keepRows() is to come
    std::optional<QPoint> m_pointer;              // the pointer over the viewport, where it is
    mutable std::optional<bool> m_hoverShows;     // a cell under the pointer looks other (hoverShows())
};

// The scroll range with the rows just added, so that they can be scrolled
// to. A table a .ui file made lays itself out again for it, which also
// draws all its rows again.
void takeScrollRange(QTableView &table)
{
    if (auto *own = dynamic_cast<GridTable *>(&table))
        own->takeScrollRange();
    else
        table.doItemsLayout();
}

// While the table has its window's keys, its chosen row shows in the grid's
// colours reversed, so the operator sees which line Enter takes and the
// arrows move (also under a question about it), whatever colours the grid
// gives a selected row (a till paints them as its other rows); otherwise a
// selected row takes those colours.
void paintChosenRow(QTableView &table)
{
    QPalette palette = table.palette();
    const bool hasKeys = table.window()->focusWidget() == &table;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (hasKeys) {
            palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Text));
            palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Base));
        } else {
            const QPalette own = QApplication::palette(&table);
            const QVariant back = table.property(SelectedBack);
            const QVariant fore = table.property(SelectedFore);
            palette.setColor(group, QPalette::Highlight,
                             back.isValid() ? back.value<QColor>() : own.color(group, QPalette::Highlight));
            palette.setColor(group, QPalette::HighlightedText,
                             fore.isValid() ? fore.value<QColor>() : own.color(group, QPalette::HighlightedText));
        }
    }
    if (palette != table.palette())
        table.setPalette(palette);
}

// The part of the table's viewport that its window shows, in the viewport's
// coordinates: a window's scroll area may show only part of its area.
QRect shownPart(const QTableView &table)
{
    QWidget *viewport = table.viewport();
    QRect shown = viewport->rect();
    for (QWidget *up = viewport->parentWidget(); up; up = up->parentWidget()) {
        shown &= QRect(viewport->mapFrom(up, QPoint(0, 0)), up->size());
        if (up->isWindow())
            break;
    }
    return shown;
}

// Brings a row wholly into the part of the table its window shows, with the
// least scrolling; rows scroll whole. Where the window cuts the table off so
// that the table cannot scroll that far, the window's area scrolls too.
void showRow(QTableView &table, int row)
{
    if (row < 0 || row >= table.model()->rowCount())
        return;
    takeScrollRange(table);
    const QHeaderView &rows = *table.verticalHeader();
    const QRect shown = shownPart(table);
    const int rowTop = rows.sectionPosition(row);
    const int rowHeight = rows.sectionSize(row);
    const auto fitsAt = [&](int y) { return y >= shown.top() && y + rowHeight <= shown.bottom() + 1; };
    // Where the row would lie with `top` the first row in view.
    const auto fits = [&](int top) { return fitsAt(rowTop - rows.sectionPosition(top)); };

    QScrollBar &bar = *table.verticalScrollBar();
    int top = std::clamp(bar.value(), 0, row);
    if (rowTop - rows.sectionPosition(top) < shown.top()) {
        while (top > 0 && !fits(top))
            --top;
    } else {
        while (top < row && !fits(top))
            ++top;
    }
    bar.setValue(top);
    // Scrolled to its end, the table lays its last row on its foot.
    const int y = table.rowViewportPosition(row);
    if (fitsAt(y))
        return;
    for (QWidget *up = table.parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(&table))
            continue;
        const QPoint middle = table.viewport()->mapTo(area->widget(), QPoint(shown.left(), y + rowHeight / 2));
        area->ensureVisible(middle.x(), middle.y(), 0, rowHeight / 2 + 1);
        return;
    }
}

// Carries out the grid's newest scroll request once.
void applyScroll(const FlexGrid &grid, QTableView &table)
{
    const FlexGrid::ScrollRequest &request = grid.scrollRequest();
    if (table.property(AppliedScroll).toULongLong() == request.serial)
        return;
    table.setProperty(AppliedScroll, request.serial);
    const bool keep = request.kind == FlexGrid::ScrollRequest::Kind::ShowRow;
    table.setProperty(RowInView, keep ? request.row : -1);
    if (grid.rows() == 0)
        return;
    if (keep) {
        showRow(table, request.row);
    } else if (request.kind == FlexGrid::ScrollRequest::Kind::TopRow) {
        takeScrollRange(table);
        table.verticalScrollBar()->setValue(request.row);
    }
}

// What the table does by itself: a row the grid was asked to show stays in
// sight when the table or its window changes size (shown the first time,
// framed by a window manager, resized by the operator), once the window has
// laid itself out again; the chosen row shows whether the table has the keys.
class TableWatcher : public QObject
{
public:
    explicit TableWatcher(QTableView &table) : QObject(&table), m_table(&table)
    {
        table.installEventFilter(this);
        table.viewport()->installEventFilter(this);
        if (QWidget *window = table.window(); window != &table)
            window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The table itself is reached through qobject_cast: while it is
        // being destroyed its children still send events here, and by then
        // it is no longer a table.
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && watched == m_table) {
            if (auto *table = qobject_cast<QTableView *>(watched))
                paintChosenRow(*table);
        }
        if (watched != m_table && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                auto *table = qobject_cast<QTableView *>(m_table.data());
                if (table && table->property(RowInView).isValid())
                    showRow(*table, table->property(RowInView).toInt());
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QObject> m_table;
    bool m_pending = false;
};

// The flexible grid: a table over the grid's cells, a whole row selected.
// The cells and the column captions come through its item model; the rest
// (widths, colours, the current cell, the scrolling the code asks for) is
// drawn here. A grid whose columns have no caption shows no header line.
class FlexGridBinder : public Binder<FlexGrid>
{
public:
    QWidget *make(FlexGrid &, QWidget *parent) const override { return new GridTable(parent); }

    void connect(FlexGrid &grid, QWidget *widget, FormView &view) const override
    {
        auto *table = qobject_cast<QTableView *>(widget);
        if (!table)
            return;
        table->setModel(grid.model());
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionsClickable(false);
        table->horizontalHeader()->setHighlightSections(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setTabKeyNavigation(false);
        table->setWordWrap(false);
        table->setFocusPolicy(Qt::StrongFocus);
        // The scroll bar counts rows: a row asked for is the first in view.
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, &view,
                         [&view, &grid](const QModelIndex &now) {
                             if (view.syncing() || !now.isValid())
                                 return;
                             view.fromWidget([&] {
                                 grid.setRow(now.row());
                                 grid.setCol(now.column());
                             });
                         });
        QObject::connect(table, &QTableView::doubleClicked, &view,
                         [&grid](const QModelIndex &at) { grid.dblClick(at.row()); });
        // New rows show at once, sized to their texts; the model says which.
        // The rows already there keep their height, so a new line lays out
        // and paints itself alone.
        QObject::connect(grid.model(), &QAbstractItemModel::rowsInserted, table,
                         [table](const QModelIndex &, int first, int last) {
                             auto *own = dynamic_cast<GridTable *>(table);
                             for (int row = first; row <= last; ++row) {
                                 if (own)
                                     own->sizeRowToContents(row);
                                 else
                                     table->resizeRowToContents(row);
                             }
                         });
        new TableWatcher(*table);
    }

    void sync(FlexGrid &grid, QWidget *widget, FormView &) const override
    {
        auto *table = qobject_cast<QTableView *>(widget);
        if (!table)
            return;
        table->horizontalHeader()->setVisible(grid.hasColCaptions());
        const int defaultWidth = FormView::pixels(1000);
        for (int c = 0; c < grid.cols(); ++c) {
            const int width = grid.colWidth(c) >= 0 ? FormView::pixels(grid.colWidth(c)) : defaultWidth;
            if (table->columnWidth(c) != width)
                table->setColumnWidth(c, width);
        }
        QPalette palette = table->palette();
        const FlexGrid::Colors &colors = grid.colors();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (const auto back = grid.backColor())
                palette.setColor(group, QPalette::Base, qtColor(*back));
            if (colors.backColorBkg)
                palette.setColor(group, QPalette::Window, qtColor(*colors.backColorBkg));
            if (const auto fore = grid.foreColor())
                palette.setColor(group, QPalette::Text, qtColor(*fore));
        }
        if (palette != table->palette())
            table->setPalette(palette);
        // Set again unchanged, a property would still tell the table it changed.
        const auto keep = [table](const char *name, const QVariant &value) {
            if (table->property(name) != value)
                table->setProperty(name, value);
        };
        keep(SelectedBack, colors.backColorSel ? QVariant(qtColor(*colors.backColorSel)) : QVariant());
        keep(SelectedFore, colors.foreColorSel ? QVariant(qtColor(*colors.foreColorSel)) : QVariant());
        paintChosenRow(*table);
        if (grid.rows() > 0) {
            const QModelIndex current = grid.model()->index(grid.row(), grid.col());
            if (table->currentIndex() != current) {
                // Scrolled to first, as the table would scroll to it: the
                // table moves what it shows only while none of it waits to
                // be drawn, and the old and the new row wait once chosen.
                if (table->hasAutoScroll()) {
                    takeScrollRange(*table);
                    table->scrollTo(current);
                }
                table->setCurrentIndex(current);
            }
        }
        applyScroll(grid, *table);
        if (auto *own = dynamic_cast<GridTable *>(table))
            own->layOutNow();
    }
};

} // namespace

BR_REGISTER_BINDER(FlexGrid, FlexGridBinder)

} // namespace br
