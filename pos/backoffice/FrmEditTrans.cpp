#include "backoffice/FrmEditTrans.h"

#include "base/Clock.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/ConnectionHolders.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "prompt/OperatorPrompt.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace br {

namespace {

const QString Table = QStringLiteral("SalesLines");

// The lines in the order of their ID, with a search for a cell's beginning
// that runs in SQL and reaches the row it finds as the list's own search does.
class SalesLinesModel : public EditableTableModel
{
public:
    using EditableTableModel::EditableTableModel;

    // The first row from `from` on whose cell in `col` begins with `text`
    // (without regard to case); -1 when none does.
    int findFrom(int col, int from, const QString &text)
    {
        const int idCol = idColumn();
        if (from < 0 || from >= heldRows() || idCol < 0 || column(col).field.isEmpty() || !database())
            return -1;
        const Value fromId = heldValue(from, idCol);
        // Numbers are stored with a decimal point but shown with a comma.
        const QString stored = QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
        if (column(col).field.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
            // The IDs that begin with a number's digits are ranges of the ID's
            // index (n, n0..n9, n00..n99, ...), rising: the first range that
            // holds a line from `from` on holds the one sought.
            static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,16}$"));
            if (digits.match(stored).hasMatch()) {
                const qint64 start = fromId.toInteger();
                qint64 lo = stored.toLongLong(), width = 1;
                for (; lo <= std::numeric_limits<qint64>::max() / 10 / width; lo *= 10, width *= 10) {
                    const qint64 hi = lo + width - 1;
                    if (hi < start)
                        continue;
                    auto rs = database()->OpenRecordset(
                        QStringLiteral("SELECT rowid FROM %1 WHERE ID BETWEEN ? AND ? ORDER BY ID LIMIT 1")
                            .arg(quoteName(table())),
                        {Value(std::max(lo, start)), Value(hi)}, dbOpenSnapshot);
                    if (!rs->Eof())
                        return placeRowid(rs->value(0).toInteger());
                }
                return -1;
            }
        }
        auto rs = database()->OpenRecordset(
            QStringLiteral("SELECT rowid FROM %1 WHERE ID >= ? AND substr(CAST(%2 AS TEXT), 1, ?) = ? COLLATE "
                           "NOCASE_NO ORDER BY ID LIMIT 1")
                .arg(quoteName(table()), quoteName(column(col).field)),
            {fromId, Value(qint64(stored.size())), Value(stored)}, dbOpenSnapshot);
        if (rs->Eof())
            return -1;
        // A far line is placed by counting, not by reading the lines before it.
        return placeRowid(rs->value(0).toInteger());
    }

private:
    int idColumn() const
    {
        for (int c = 0; c < columnCount(); ++c)
            if (column(c).field.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }
};

std::vector<QueryListModel::Column> columnsOf(const Database &db)
{
    std::vector<QueryListModel::Column> columns;
    for (const ColumnSpec &c : db.Fields(Table))
        columns.push_back({c.name, c.name});
    return columns;
}

} // namespace

EditTransLayout layOutEditTrans(const FrameGeometry &frame, EditTransLayout now)
{
    if (frame.minimised)
        return now;
    if (frame.width > 500)
        now.fg.width = std::max(frame.width - 600, 0);
    if (frame.height > 6000) {
        now.fg.height = std::max(frame.height - 2300, 0);
        now.btClose.top = std::max(frame.height - 1500, 0);
    }
    if (frame.left > 50)
        now.btClose.left = 500;
    return now;
}

FrmEditTrans::FrmEditTrans() : Form(QStringLiteral("frmEditTrans"), QStringLiteral("Transaksjoner"))
{
    // The design's places, which the resize rules change.
    Label1.setGeometry({360, 120, 4755, 435});
    fg.setGeometry({300, 540, 10635, 4155});
    btClose.setGeometry({300, 5040, 1155, 375});
    Label1.setFontName(QStringLiteral("MS Sans Serif"));
    Label1.setFontSize(13.5);
    Label1.setForeColor(rgbColor(64, 64, 64));
    fg.setAllowUpdate(true);
    fg.setFitColumnsToContents(true);
    fg.setAllowUserResizing(false);
    fg.setCellSelection(true);
    btClose.setTabIndex(0);
    fg.setTabIndex(1);
    // Escape leaves the window as its button does; a cell being edited takes
    // Escape itself and drops the edit.
    setCancelButton(&btClose);
    setKeyPreview(true);
    connectHandlers();
    addWindowListener([this](WindowChange change) {
        if (change == WindowChange::Unloaded)
            closeConnection();
    });
}

FrmEditTrans::~FrmEditTrans()
{
    closeConnection();
}

void FrmEditTrans::Form_Load()
{
    m_typed.clear();
    auto db = std::make_shared<Database>();
    db->open(DatabasePath());
    setHolderClose(*db->connection(), [this] { unload(); });
    m_db = db;
    auto model = std::make_unique<SalesLinesModel>(Table, columnsOf(*db));
    model->mayWrite = [this] { return m_right.allow(); };
    model->onRefused = [](const DbError &e) {
        msgBox(QStringLiteral("%1: %2").arg(e.number()).arg(e.description()), MsgIcon::Critical, gs().AppTitle);
    };
    model->setDatabase(db);
    model->setQuery(QString(), {}, model->sortTerms(QStringLiteral("ID")));
    m_data = std::move(model);
    fg.setModel(m_data.get());
    fg.setRow(0);
}

void FrmEditTrans::Form_KeyPress(qint16 &KeyAscii)
{
    if (KeyAscii < 32 || activeControl() != &fg || !m_data)
        return;
    typeSearch(QChar(char16_t(KeyAscii)));
    KeyAscii = 0;
}

void FrmEditTrans::typeSearch(QChar c)
{
    const QDateTime now = clock().now();
    if (!m_lastTyped.isValid() || m_lastTyped.msecsTo(now) > 2000)
        m_typed.clear();
    m_lastTyped = now;
    m_typed += c;
    const int col = fg.col();
    const int row = static_cast<SalesLinesModel *>(m_data.get())->findFrom(col, std::max(fg.row(), 0), m_typed);
    if (row >= 0)
        fg.setCurrentCell(row, col);
}

void FrmEditTrans::Form_Resize(const FrameGeometry &frame)
{
    const EditTransLayout now{fg.geometry().value_or(TwipRect{}), btClose.geometry().value_or(TwipRect{})};
    const EditTransLayout next = layOutEditTrans(frame, now);
    if (next.fg != now.fg)
        fg.setGeometry(next.fg);
    if (next.btClose != now.btClose)
        btClose.setGeometry(next.btClose);
}

void FrmEditTrans::btClose_Click()
{
    unload();
}

void FrmEditTrans::closeConnection()
{
    m_right.windowClosed();
    fg.setModel(nullptr);
    m_data.reset();
    if (m_db)
        m_db->Close();
    m_db.reset();
}

void ShowEditTrans()
{
    // One window for the program's life; showing it after it was closed
    // loads it afresh.
    static auto *window = new FrmEditTrans;
    window->Show(false);
}

} // namespace br
