/*
 * Edits the tax codes in a grid over a connection of the window's own, and can replace them all
 * with codes read from Visma Business. The import works through the till's global database and
 * recordset instead, deleting the old rows and adding the new ones in one transaction. Failures on
 * single rows are gathered and shown afterwards, while a database error that escapes the row steps
 * undoes the whole replacement. Unloading closes the window's connection.
 */
#include "backoffice/FrmEditTax.h"

#include "db/ConnectionHolders.h"

#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "import/FieldMap.h"
#include "import/ImportRun.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"
#include "prompt/OperatorPrompt.h"

#include <QCoreApplication>

#include <vector>

namespace br {

namespace {

// The join leaves out a tax code whose VatNo has no row in Vat. A Null rate becomes 0, and the
// linked code is 0 for every row.
const char *const TaxQuery = "SELECT TxCd.TxCdNo as TaxCode, TxCd.Descr as Description, isnull(Vat.Rt,0) as Rate, "
                             "0 as LinkedTaxCode FROM TxCd, Vat WHERE TxCd.VatNo = Vat.VatNo";

void showFailure(const NumberedError &e)
{
    msgBox(QStringLiteral("%1: %2").arg(e.number()).arg(e.description()), MsgIcon::Critical, gs().AppTitle);
}

// Rolls back level by level, since transactions may be nested. An error ends the loop quietly, so
// that the caller can still report the failure that brought it here.
void rollBackAll(Database &db)
{
    try {
        while (db.transactionLevel() > 0)
            db.Rollback();
    } catch (const DbError &) {
    }
}

// Lets the windows repaint during a long import but holds back keys and clicks, so the operator
// cannot start anything inside the open transaction.
void letEventsRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

FrmEditTax::FrmEditTax()
    : Form(QStringLiteral("frmEditTax"), QStringLiteral("Avgiftskoder")),
      m_data(QStringLiteral("Tax"), {{QStringLiteral("Kode"), QStringLiteral("TaxCode")},
                                     {QStringLiteral("Beskrivelse"), QStringLiteral("Description")},
                                     {QStringLiteral("Sats"), QStringLiteral("Rate")},
                                     {QStringLiteral("Koblet til kode"), QStringLiteral("LinkedTaxCode")}})
{
    m_data.setAllowAddNew(true);
    m_data.setAllowDelete(true);
    m_data.onRefused = [](const DbError &e) { showFailure(e); };
    fg.setModel(&m_data);
    fg.setAllowUpdate(true);
    const int widths[] = {900, 3900, 1200, 1950};
    for (int c = 0; c < 4; ++c)
        fg.setColWidth(c, widths[c]);
    fg.setTabIndex(0);
    btImport.setTabIndex(1);
    btClose.setTabIndex(2);
    setCancelButton(&btClose);
    connectHandlers();
    // Both unloading and the destructor close the connection; the second call finds no database
    // left and does nothing more.
    addWindowListener([this](WindowChange change) {
        if (change == WindowChange::Unloaded)
            closeConnection();
    });
}

FrmEditTax::~FrmEditTax()
{
    closeConnection();
}

void FrmEditTax::Form_Load()
{
    const GlobalState &g = gs();
    btImport.setVisible(!g.UseSAP && !g.UseGlobal);
    auto db = std::make_shared<Database>();
    db->open(DatabasePath());
    // File work on the database closes the window with its connection.
    setHolderClose(*db->connection(), [this] { unload(); });
    m_db = db;
    m_data.setDatabase(db);
    m_data.setQuery(QString(), {}, m_data.sortTerms(QStringLiteral("TaxCode")));
}

void FrmEditTax::closeConnection()
{
    // The model lets go of the database before it is closed, so the grid has no closed connection
    // to read from.
    m_data.setDatabase(nullptr);
    if (m_db)
        m_db->Close();
    m_db.reset();
}

void FrmEditTax::btClose_Click()
{
    unload();
}

void FrmEditTax::btImport_Click()
{
    GlobalState &g = gs();
    if (prompt().messageBox(QStringLiteral("Skal nye avgiftskoder hentes fra Visma Business?"), MsgButtons::YesNo,
                            MsgIcon::Question, g.AppTitle)
        != MsgResult::Yes)
        return;
    // The import is refused while a sale has an amount due, before the source is opened.
    if (routines::AmountDue() != 0) {
        msgBox(QStringLiteral("Du må avslutte og nullstille (F4) salget før import kan startes."), MsgIcon::Critical,
               g.AppTitle);
        return;
    }
    std::unique_ptr<ImportSource> source;
    try {
        source = openSourceQuery(importConnectString(), QString::fromLatin1(TaxQuery), ImportQueryTimeLimit);
    } catch (const NumberedError &e) {
        showFailure(e);
        return;
    }
    // The source is opened and checked for rows before the old codes are touched, so a failed
    // connection or an empty answer leaves the table as it was.
    if (source->Eof()) {
        prompt().messageBox(QStringLiteral("Finner ingen avgiftskoder i Visma."), MsgButtons::YesNo, MsgIcon::Question,
                            g.AppTitle);
        unload();
        return;
    }

    Database &db = *g.db;
    Recordset &tax = *g.rsTax;
    // What the rows fail on is told once the table stands, so that nothing
    // waits for the operator in the transaction and a crash meanwhile leaves
    // the old codes whole.
    std::vector<NumberedError> failures;
    StepRunner runner({{DbErr::NoSuchItem}, false,
                       [&failures](const NumberedError &e) { failures.emplace_back(e.number(), e.description()); }});
    const FieldMap taxMap = taxFieldMap();
    const BoundFieldMap map(taxMap, *source);
    try {
        inTransaction(db, [&] {
            // Counted before the loop, because the count would shrink with each delete. MoveFirst
            // is skipped for an empty table, which has no first row to go to.
            const qint64 old = tax.RecordCount();
            if (old > 0)
                tax.MoveFirst();
            for (qint64 i = 0; i < old; ++i) {
                tax.Delete();
                tax.MoveNext();
                letEventsRun();
            }
            const qint64 rows = source->RecordCount();
            for (qint64 i = 0; i < rows; ++i) {
                // A row that cannot be begun skips its fields and the update, but the source still
                // moves on below, so one bad row does not hold up the rest.
                if (runner.step([&] { tax.AddNew(); })) {
                    map.assign(runner, *source, tax);
                    // A refused update is cancelled so that the half-filled row does not linger
                    // into the next AddNew; an error from the cancelling itself is passed over.
                    if (!runner.step([&] { tax.Update(); })) {
                        try {
                            tax.CancelUpdate();
                        } catch (const DbError &) {
                        }
                    }
                }
                runner.step([&] { source->MoveNext(); });
                letEventsRun();
            }
        });
    } catch (const DbError &e) {
        // Brings back the old codes. The window stays open, and the row failures gathered so far
        // are not shown, as none of the new rows remain.
        rollBackAll(db);
        showFailure(e);
        return;
    }
    for (const NumberedError &e : failures)
        showFailure(e);
    unload();
}

} // namespace br
