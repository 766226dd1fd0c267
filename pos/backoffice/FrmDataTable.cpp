/*
 * Runs the database editor's table windows from one class, with a design entry supplying what
 * differs between them. Loading opens an editable model over the editor's connection for the table
 * and, where the design names one, for its detail table; after that, each move to another row
 * queries the detail again. Key handlers pass the grid that had the key to shared copy, paste and
 * search code, which finds the matching model by the grid's address. The window owns both models
 * while the grids only point at them, so the grids must let go first.
 */
#include "backoffice/FrmDataTable.h"

#include "backoffice/Clipboard.h"
#include "backoffice/FrmDataEdit2.h"

#include "base/Clock.h"
#include "base/Helpers.h"
#include "base/Password.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"

#include <QRegularExpression>

namespace br {

namespace {

constexpr OleColor LightYellow = rgbColor(255, 255, 192);
constexpr int vbKeyC = 'C';
constexpr int vbKeyV = 'V';
constexpr int vbKeyX = 'X';
constexpr int vbKeyInsert = 45;

QString fromUtf8Text(const char *text)
{
    return QString::fromUtf8(text);
}

const char *const HelpText = "Søk ved å taste de første karakterer i et felt. Desom du skal endre må du dobbeltklikke "
                             "i cellen eller taste [Enter] først for å få frem cursoren.";

using Grid = DataTableDesign::GridSettings;
using Help = DataTableDesign::Help;

// search, from current row, delay, alternate rows, user resizing, clipboard keys
constexpr Grid FromFirst{true, false, 2000, true, false, true};
// All defaults: no search, no clipboard keys, no row colour. It also fills the second grid's place
// in designs that have no detail table.
constexpr Grid NoGrid{};

// Shared by both grids. Cell selection is switched off where rows may be added and deleted, which
// only the tax-code design asks for; the detail grid passes false.
void setUp(DataGrid &grid, const Grid &settings, bool rowsAddedAndDeleted)
{
    grid.setCellSelection(!rowsAddedAndDeleted);
    grid.setAllowUpdate(true);
    grid.setEditOnEnter(true);
    grid.setFitColumnsToContents(true);
    grid.setAlternateRowColor(settings.alternateRows ? std::optional<OleColor>(LightYellow) : std::nullopt);
    grid.setAllowUserResizing(settings.userResizing);
}

QString dbFailureText(const DbError &e)
{
    return QStringLiteral("%1 - %2").arg(e.number()).arg(e.description());
}

} // namespace

const std::vector<DataTableDesign> &dataTableDesigns()
{
    // Built on the first call and kept for the rest of the run, because each window holds a
    // reference to its entry rather than a copy. The entries are filled by position, so a field
    // added to DataTableDesign must be added here at the same place in every entry.
    static const std::vector<DataTableDesign> designs{
        {"frmDataCustomers", "Kunder", "Kunderegister", "Customers", nullptr, Help::Text, false, FromFirst, NoGrid,
         13020, 8325, {270, 225, 3165, 465}, {270, 630, 11625, 285}, {225, 990, 12525, 5820}, {},
         resizeSingleGridWindow},
        {"frmDataProducts", "Produkter", "Produkter og priser", "Products", "PriceMatrix", Help::Text, false,
         {true, true, 3000, true, true, true}, {false, false, 0, false, true, false}, 15120, 10500,
         {180, 180, 6360, 465}, {180, 585, 11625, 285}, {135, 1170, 14775, 6000}, {135, 7290, 14820, 2940},
         resizeProductsWindow},
        {"frmDataBarCodes", "Strekkoder", "Strekkoder", "ScanCode", nullptr, Help::Empty, false, FromFirst, NoGrid,
         13020, 8325, {270, 225, 3165, 465}, {270, 630, 11625, 285}, {225, 960, 12525, 5820}, {},
         resizeSingleGridWindow},
        {"frmDataSelBuy", "Selgere", "Selgere", "SelBuy", nullptr, Help::Text, false, FromFirst, NoGrid, 12870, 6975,
         {90, 0, 3165, 465}, {90, 495, 11625, 285}, {90, 810, 12435, 2445}, {}, resizeSingleGridWindow},
        {"frmDataTax", "Avgiftskoder", "Avgiftskoder", "Tax", nullptr, Help::Text, true, NoGrid, NoGrid, 12210, 4875,
         {0, 0, 3165, 465}, {0, 495, 11625, 285}, {105, 945, 7365, 1170}, {}, resizeTaxWindow},
        {"frmDataPrDcMat", "Rabattmatrise", "Rabattmatrise", "PriceMatrix", nullptr, Help::None, false, FromFirst,
         NoGrid, 12870, 6975, {90, 0, 3165, 465}, {}, {90, 810, 12435, 2445}, {}, resizeSingleGridWindow},
        {"frmDataSales", "Salgstranser", "Salg", "Sales", "SalesLines", Help::Text, false,
         {true, true, 2000, true, false, true}, {true, true, 2000, false, false, true}, 13515, 8790,
         {135, 45, 6360, 510}, {135, 540, 11625, 285}, {120, 945, 12885, 4290}, {135, 5355, 12930, 3030},
         resizeSalesWindow},
    };
    return designs;
}

// Only lays out the window; no table is opened before Form_Load. The design and the editor are
// kept by reference and must outlive the window.
FrmDataTable::FrmDataTable(const DataTableDesign &design, FrmDataEdit2 &editor)
    : Form(QString::fromLatin1(design.name), fromUtf8Text(design.caption)), m_design(design), m_editor(editor)
{
    setMdiParent(&editor);
    Label1.setCaption(fromUtf8Text(design.heading));
    Label1.setFontSize(18);
    Label1.setFontBold(true);
    Label1.setGeometry(design.headingPlace);
    Text1.setVisible(design.help != Help::None);
    Text1.setLocked(true);
    Text1.setMultiLine(true);
    Text1.setGeometry(design.helpPlace);
    if (design.help == Help::Text)
        Text1.setText(fromUtf8Text(HelpText) + Text1.lineBreak());
    setUp(fg, design.fg, design.rowsAddedAndDeleted);
    fg.setGeometry(design.fgPlace);
    fg.setTabIndex(0);
    fg2.setVisible(design.detailTable != nullptr);
    if (design.detailTable) {
        setUp(fg2, design.fg2, false);
        fg2.setGeometry(design.fg2Place);
        fg2.setTabIndex(1);
    }
    lblError.setVisible(false);
    // The error label takes the main grid's place, since Form_Load hides the grids when it shows
    // the label.
    lblError.setGeometry(design.fgPlace);
    connectHandlers();
    // The detail follows the current row of the table's grid.
    fg.addChangeListener([this] {
        // A change that stays on the same row, such as a move to another column, costs no new
        // detail query.
        if (fg.row() != m_shownRow)
            showDetail();
    });
    addWindowListener([this](WindowChange change) {
        if (change == WindowChange::Unloaded)
            dropModels();
    });
}

FrmDataTable::~FrmDataTable()
{
    // Unloading has dropped them unless the window goes while still open.
    if (m_data || m_detail)
        dropModels();
}

// Detaches the grids before destroying the models, or they would be left pointing at freed
// objects. A second call does no harm, as resetting an empty pointer does nothing.
void FrmDataTable::dropModels()
{
    fg.setModel(nullptr);
    fg2.setModel(nullptr);
    m_data.reset();
    m_detail.reset();
}

// Throws DbError when the editor has no open connection, so Form_Load handles that case in the
// same way as a table that will not open.
std::unique_ptr<EditableTableModel> FrmDataTable::openModel(const QString &table)
{
    const std::shared_ptr<Database> db = m_editor.database();
    if (!db || !db->isOpen())
        throw DbError(DbErr::FileNotFound, fromUtf8Text("Databasen er ikke åpen."));
    std::vector<QueryListModel::Column> columns;
    for (const ColumnSpec &c : db->Fields(table))
        columns.push_back({c.name, c.name});
    auto model = std::make_unique<EditableTableModel>(db->tableName(table), std::move(columns));
    model->setDatabase(db);
    // No filter and no sort terms. For a detail table this is only the starting state, until
    // showDetail narrows it to one key.
    model->setQuery(QString(), {}, {});
    // The callback captures the window, which is sound because the window owns the model and so
    // outlives it.
    model->mayWrite = [this] { return m_editor.mayWrite(); };
    model->onRefused = [](const DbError &e) {
        prompt().messageBox(dbFailureText(e), MsgButtons::OK, MsgIcon::Critical, gs().AppTitle);
    };
    // The column name is compared without regard to case, but only in the SelBuy table; a column
    // called Pwd in another table would stay an ordinary one.
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->column(c).field.compare(QLatin1String("Pwd"), Qt::CaseInsensitive) == 0
            && QString::fromLatin1(m_design.table) == QLatin1String("SelBuy"))
            model->setSecretColumn(c, [](const QString &typed) { return EncodePassword(typed); });
    }
    return model;
}

void FrmDataTable::Form_Load()
{
    try {
        m_data = openModel(QString::fromLatin1(m_design.table));
        if (m_design.detailTable)
            m_detail = openModel(QString::fromLatin1(m_design.detailTable));
    } catch (const DbError &e) {
        // Both models go even if only the detail failed, so the window never stands with half its
        // tables.
        dropModels();
        // The window tells why its table is not there; the till goes on.
        lblError.setCaption(fromUtf8Text("Tabellen kunne ikke åpnes: ") + dbFailureText(e));
        lblError.setVisible(true);
        fg.setVisible(false);
        fg2.setVisible(false);
        return;
    }
    m_data->setAllowAddNew(m_design.rowsAddedAndDeleted);
    m_data->setAllowDelete(m_design.rowsAddedAndDeleted);
    if (m_detail)
        fg2.setModel(m_detail.get());
    // -2 differs from every row number and from the -1 used for no row, so the first change the
    // grid reports counts as a move. The detail model is already in its grid by then, and the call
    // below fills it even if no change is reported.
    m_shownRow = -2;
    fg.setModel(m_data.get());
    showDetail();
}

void FrmDataTable::Form_Activate()
{
    m_editor.childActivated(*this);
}

void FrmDataTable::Form_Resize()
{
    // Starts from where the grids stand now, falling back on the design's places when a grid has
    // no geometry yet. The second place stays empty for a single grid. A grid is moved only if the
    // design's resize function returns a different place.
    GridPlaces places{fg.geometry().value_or(m_design.fgPlace), std::nullopt};
    if (m_design.detailTable)
        places.fg2 = fg2.geometry().value_or(m_design.fg2Place);
    const GridPlaces now = m_design.resize({double(width()), double(height()), minimised(), double(left())},
                                         places);
    if (now.fg != places.fg)
        fg.setGeometry(now.fg);
    if (now.fg2 && now.fg2 != places.fg2)
        fg2.setGeometry(*now.fg2);
}

// The price-matrix rows of the current product, the lines of the current sale.
void FrmDataTable::showDetail()
{
    // Noted before the checks, so a row without detail is not tried again until the current row
    // changes. Returning early leaves the detail on its last query.
    m_shownRow = fg.row();
    if (!m_detail || !m_data || m_shownRow < 0 || m_data->rowCount() == 0)
        return;
    // The key is read from the first column, so the table's first field must be its product or
    // sale number.
    const QString key = m_data->index(m_shownRow, 0).data(Qt::EditRole).toString();
    try {
        // Product numbers are compared as trimmed text, so " 1001 " looks for "1001", while sale
        // numbers are compared as numbers. Any detail table other than PriceMatrix falls to the
        // SalesID query; a new one needs its own branch.
        if (QString::fromLatin1(m_design.detailTable) == QLatin1String("PriceMatrix"))
            m_detail->setQuery(QStringLiteral("ProdNo = ?"), {Value(key.trimmed())}, {});
        else
            m_detail->setQuery(QStringLiteral("SalesID = ?"), {Value(NullToZero(Value(key)).toDouble())}, {});
    } catch (const DbError &) {
        // The detail keeps the rows it showed.
    }
}

// Compares addresses, so it must be given one of the window's own grids. The result is null before
// loading, after a failed load and for a missing detail; callers check for that.
EditableTableModel *FrmDataTable::modelOf(const DataGrid &grid) const
{
    return &grid == &fg ? m_data.get() : m_detail.get();
}

void FrmDataTable::fg_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    if (m_design.fg.clipboardKeys)
        clipboardKey(fg, KeyCode, Shift);
}

void FrmDataTable::fg2_KeyDown(qint16 &KeyCode, qint16 &Shift)
{
    if (m_design.fg2.clipboardKeys)
        clipboardKey(fg2, KeyCode, Shift);
}

void FrmDataTable::fg_KeyPress(qint16 &KeyAscii)
{
    search(fg, m_search1, m_design.fg, QChar(char16_t(KeyAscii)));
}

void FrmDataTable::fg2_KeyPress(qint16 &KeyAscii)
{
    search(fg2, m_search2, m_design.fg2, QChar(char16_t(KeyAscii)));
}

// The shift state must be exactly Ctrl or exactly Shift; the key goes on to
// the grid either way.
void FrmDataTable::clipboardKey(DataGrid &grid, int keyCode, int shift)
{
    const bool ctrl = shift == vbCtrlMask;
    const bool shiftOnly = shift == vbShiftMask;
    // Ctrl+X does the same as Ctrl+C here: the cells are copied and this method clears nothing.
    if (ctrl && (keyCode == vbKeyC || keyCode == vbKeyX || keyCode == vbKeyInsert))
        clipboard().setText(selectedText(grid));
    else if ((ctrl && keyCode == vbKeyV) || (shiftOnly && keyCode == vbKeyInsert))
        paste(grid);
}

QString FrmDataTable::selectedText(const DataGrid &grid) const
{
    const EditableTableModel *model = modelOf(grid);
    const DataGrid::CellRange range = grid.selection();
    if (!model || range.isEmpty())
        return QString();
    QStringList rows;
    // The selection can reach beyond the model's rows or columns, so both loops also stop at the
    // model's end.
    for (int r = range.top; r <= range.bottom && r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = range.left; c <= range.right && c < model->columnCount(); ++c)
            cells << (model->isSecret(c) ? QString() : model->index(r, c).data(Qt::EditRole).toString());
        // A secret cell leaves an empty text but keeps its tab, so the columns after it stay in
        // line. Two rows of two cells become a, tab, b, carriage return, c, tab, d.
        rows << cells.join(u'\t');
    }
    return rows.join(u'\r');
}

void FrmDataTable::paste(DataGrid &grid)
{
    EditableTableModel *model = modelOf(grid);
    const DataGrid::CellRange range = grid.selection();
    if (!model || range.isEmpty())
        return;
    QString text = clipboard().text();
    if (text.isEmpty())
        return;
    // The pair \r\n is tried first, so a Windows line end counts as one break and not as two with
    // an empty row between.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A line end after the last row is no extra row: two rows that both end in a break split into
    // three pieces, and the empty third is dropped.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    QList<QStringList> block;
    for (const QString &line : lines)
        block << line.split(u'\t');
    // A block of cells selected takes what fits in it; a single cell takes the whole clip.
    const bool single = range.top == range.bottom && range.left == range.right;
    // With rows 2 to 3 of one column selected, a clip of three rows by two columns is cut to two
    // rows by one. A clip smaller than the selection is not repeated to fill it.
    if (!single) {
        block = block.mid(0, range.bottom - range.top + 1);
        for (QStringList &cells : block)
            cells = cells.mid(0, range.right - range.left + 1);
    }
    const EditableTableModel::PasteResult result = model->paste(range.top, range.left, block);
    if (result.refused.empty())
        return;
    QStringList told{fromUtf8Text("Disse cellene ble ikke lagret:")};
    // Rows are told counting from 1. Caption and error text go in with one arg call, so a percent
    // sign followed by a digit in either is not taken for a placeholder.
    for (const auto &[at, e] : result.refused)
        told << QStringLiteral("%1, %2: %3").arg(at.row() + 1).arg(model->column(at.column()).caption, dbFailureText(e));
    prompt().messageBox(told.join(u'\n'), MsgButtons::OK, MsgIcon::Critical, gs().AppTitle);
}

void FrmDataTable::search(DataGrid &grid, Search &state, const DataTableDesign::GridSettings &settings, QChar typed)
{
    EditableTableModel *model = modelOf(grid);
    if (!settings.search || !model || !typesText(typed))
        return;
    const QDateTime now = clock().now();
    // The delay runs from the previous key, not from the first. At 2000 ms, keys at 0, 1500 and
    // 3500 build one three-letter text, while a last key at 3501 would start a new one. A text
    // that finds nothing is kept too, so the next key in time extends it.
    if (state.last.isValid() && state.last.msecsTo(now) <= settings.searchDelayMs)
        state.typed += typed;
    else
        state.typed = typed;
    state.last = now;
    // A longer text is sought from the row its start found.
    const int from = settings.fromCurrentRow || state.typed.size() > 1 ? grid.row() : -1;
    const int found = model->findPrefix(grid.col(), state.typed, from);
    // Without a match the current cell stays. A match on another row also moves the detail,
    // through the grid's change listener.
    if (found >= 0)
        grid.setCurrentCell(found, grid.col());
}

} // namespace br
