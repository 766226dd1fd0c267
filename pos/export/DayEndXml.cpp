#include "export/DayEndExports.h"

#include "base/Helpers.h"
#include "base/NumberedError.h"
#include "base/StartCommand.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "dayend/DayEndReport.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/FrmDayEnd.h"
#include "dayendfiles/DayEndError.h"
#include "dayendfiles/DayEndOmissions.h"
#include "dayendfiles/DayEndWorkFile.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "db/Database.h"
#include "export/DayEndDataSet.h"
#include "export/NegativeReceipts.h"
#include "export/XmlDayEnd.h"
#include "export/XmlPrefix.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace br {

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

using Failure = CaughtFailure;

void showFailure(const Failure &f)
{
    msgBox(text("Dagsoppgjøret ble stoppet, og ingenting er endret.\n\n%1: %2").arg(f.number).arg(f.description),
           MsgIcon::Exclamation, gs().AppTitle);
}

// The server lists a data set by its sales file and may be posting it: a run
// under the same prefix would replace what it reads, and the next server run
// would post the sales of both days under one name.
bool dataSetWaiting(const QString &prefix)
{
    if (!QFileInfo::exists(dataSetPath(prefix, DataSetFile::Sales)))
        return false;
    msgBox(text("Et datasett med dette navnet venter på overføring. Kjør dagsoppgjørsserveren eller flytt datasettet, "
                "og forsøk igjen."),
           MsgIcon::Exclamation, gs().AppTitle);
    return true;
}

// The data-set files of one run, each in its work file beside its target
// (the target's name with ".tmp", which the server's listing passes over)
// and recorded before it is made (PendingDayEndFiles.h). A run that ends
// without its commit removes them, then their records; the commit sets the
// records to deliver, and the files are then renamed over their targets.
class DataSetFiles
{
public:
    DataSetFiles(Database &db, qint32 dayEndNo) : m_db(db), m_dayEndNo(dayEndNo) {}
    ~DataSetFiles() { discard(); }
    DataSetFiles(const DataSetFiles &) = delete;
    DataSetFiles &operator=(const DataSetFiles &) = delete;

    void write(const QString &target, const PersistedRecordset &rows)
    {
        auto file = std::make_unique<DayEndWorkFile>(target, [this](const QString &workFile, const QString &to) {
            RecordWorkFile(m_db, workFile, to, m_dayEndNo, gs().PointID);
            m_recorded << workFile;
        });
        file->write(rows.saved(PersistFormat::XML));
        file->markForDelivery();
        m_files.push_back(std::move(file));
    }

    // Removes the work files, then drops their records as far as it can: a
    // record left names a file that is gone, and the next start drops it.
    void discard()
    {
        m_files.clear();
        for (const QString &workFile : std::exchange(m_recorded, {})) {
            try {
                ForgetWorkFile(m_db, workFile);
            } catch (const DbError &) {
            }
        }
    }

    // Before the commit: each target can be written, and each work file is
    // whole on the disk.
    void prepare()
    {
        for (const auto &file : m_files)
            CheckDeliverable(file->target());
        for (const auto &file : m_files)
            file->close();
    }

    // In the commit's transaction.
    void recordForDelivery()
    {
        for (const auto &file : m_files)
            SetWorkFileDelivering(m_db, file->workPath());
    }

    // After the commit the records own the files.
    void committed()
    {
        for (const auto &file : m_files)
            file->keep();
        m_recorded.clear();
    }

    // Each work file renamed over its target, in order, then its record
    // dropped. One that cannot be renamed stays with its record for the next
    // start, and so do the ones after it, the sales file among them; the
    // text says which and why.
    QStringList deliver()
    {
        QStringList failed;
        for (const auto &file : std::exchange(m_files, {})) {
            if (!failed.isEmpty())
                continue;
            try {
                DeliverWorkFile(file->workPath(), file->target());
            } catch (const NumberedError &e) {
                failed << e.description();
                continue;
            }
            try {
                ForgetWorkFile(m_db, file->workPath());
            } catch (const DbError &) {
                // The work file is gone, so the next start drops the record.
            }
        }
        return failed;
    }

private:
    Database &m_db;
    qint32 m_dayEndNo;
    std::vector<std::unique_ptr<DayEndWorkFile>> m_files;
    QStringList m_recorded;
};

// The sales are marked by the IDs the data set holds, a slice of them per
// statement. Each must still be an unsettled completed or credit sale, or
// nothing is marked: a sale another till settled meanwhile is not posted
// twice. A sale made after the files were read stays for the next day-end.
// The unary plus keeps SQLite on the key: by the index of unsettled sales it
// would walk them all for every slice.
constexpr size_t MarkSlice = 500;

// The sale types the data set takes.
const std::vector<int> DataSetTypes{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit)};

void markSales(Database &db, const std::vector<qint32> &sales, qint32 dayEndNo, ProgressBarControl *progress)
{
    if (progress) {
        progress->setRange(1, int(sales.size()) + 1);
        progress->setValue(1);
        progress->setVisible(true);
    }
    const QDateTime settledAt = GetNow();
    for (size_t from = 0; from < sales.size(); from += MarkSlice) {
        const size_t count = std::min(MarkSlice, sales.size() - from);
        std::vector<Value> values{code(SalesStatusCode::Settled), dayEndNo, settledAt};
        QStringList marks;
        for (size_t i = from; i < from + count; ++i) {
            values.emplace_back(sales[i]);
            marks << QStringLiteral("?");
        }
        values.insert(values.end(), {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                                     code(SalesStatusCode::NotSettled)});
        const qint64 rows = db.Execute(QStringLiteral("UPDATE Sales SET SalesStatus = ?, DayEndNo = ?, DayEndDate = ? "
                                                      "WHERE ID IN (%1) AND +SalesType IN (?, ?) AND +SalesStatus = ?")
                                           .arg(marks.join(QLatin1Char(','))),
                                       values, dbFailOnError);
        if (rows != qint64(count))
            throw DayEndError(DayEndError::Changed,
                              text("Et salg i datasettet er merket som overført eller endret av en annen kasse etter "
                                   "at dagsoppgjøret leste det."));
        if (progress)
            progress->setValue(progress->value() + int(count));
    }
    if (progress)
        progress->setVisible(false);
}

void advanceDayEndNo(Database &db, qint32 dayEndNo)
{
    const qint64 rows =
        db.Execute(QStringLiteral("UPDATE Options SET NextDayEndNo = ? WHERE COALESCE(NextDayEndNo, 0) = ?"),
                   {dayEndNo + 1, dayEndNo}, dbFailOnError);
    if (rows != 1)
        throw DayEndError(DayEndError::Changed,
                          text("Nummeret for neste dagsoppgjør er endret av en annen kasse etter at dagsoppgjøret "
                               "leste det."));
}

// A text the data set cannot carry stops the run before anything is marked;
// the operator mends it in the database editor. A long list is cut short.
constexpr int UnwritableShown = 20;

void tellUnwritable(const QStringList &places)
{
    QStringList shown = places.mid(0, UnwritableShown);
    if (places.size() > UnwritableShown)
        shown << text("… og %1 til").arg(places.size() - UnwritableShown);
    msgBox(text("Dagsoppgjøret ble stoppet, og ingenting er endret. Disse tekstene inneholder tegn som ikke kan lagres "
                "i datasettet (XML):\n%1\n\nRett tekstene i 'Database editor' (menyen System) og forsøk "
                "dagsoppgjør igjen.")
               .arg(shown.join(QLatin1Char('\n'))),
           MsgIcon::Exclamation, gs().AppTitle);
}

// The follow-up command as a program with its arguments, not waited for; no
// shell reads it.
void startXmlCommand(const QString &command)
{
    if (command.isEmpty())
        return;
    if (!startCommand(command))
        msgBox(text("Kommandoen lot seg ikke kjøre"), MsgIcon::Exclamation, gs().AppTitle);
}

} // namespace

XmlDayEndInput XmlDayEndInput::fromDialog(const FrmDayEnd &dialog)
{
    XmlDayEndInput in;
    in.day = DayEndInput::fromDialog(dialog);
    const auto notClear = [](const CheckBox &box) { return box.value() != 0; };
    in.day.orders = notClear(dialog.CheckEDI);
    in.day.vouchers = notClear(dialog.CheckVouchers);
    in.day.productsAndCustomers = notClear(dialog.CheckProductsAndCustomers);
    in.day.preview = notClear(dialog.CheckPreview);
    in.purchaseOrder = notClear(dialog.CheckPurchaseOrder);
    return in;
}

bool XmlDayEndInput::asksFinalQuestion() const
{
    return day.orders || day.vouchers || day.productsAndCustomers || purchaseOrder;
}

void RunXmlDayEnd(const XmlDayEndInput &xin, ProgressBarControl *progress)
{
    GlobalState &g = gs();
    Database &db = *g.db;
    const DayEndInput &in = xin.day;
    const OptionsCursorRefresh refresh;
    OptionsSnapshot options;
    try {
        options = OptionsSnapshot::read(db);
        if (in.copy) {
            routines::PrintDayEndReport(in, options, DayEndReportKind::XmlCopy);
            return;
        }
    } catch (...) {
        showFailure(currentFailure());
        return;
    }

    // What an earlier run left is finished first, or this one does not start.
    if (!FinishDayEndFiles(true))
        return;
    if (prompt().messageBox(text("Skal det skrives et dagsoppgjør?"), MsgButtons::YesNo, MsgIcon::Question, g.AppTitle)
        != MsgResult::Yes)
        return;

    // Expanded for every run, so that a run with NOW() never meets the
    // waiting data set of the run before it.
    const QString prefix = expandXmlPrefix(g.XMLPrefix, GetNow()).trimmed();
    const qint32 dayEndNo = qint32(options.whole(QStringLiteral("NextDayEndNo")));
    const bool settles = xin.asksFinalQuestion();
    DataSetFiles files(db, dayEndNo);
    // The files are read in one read transaction of a connection of the
    // run's own: the lines file holds the lines of exactly the sales of the
    // sales file, and no other till waits for the run.
    Database reader;
    try {
        if (!CheckNegativeReceipts()) {
            msgBox(text("Feil ved enkelte salg som ikke lar seg skrive ut til XML.\nRett feilene og forsøk "
                        "dagsoppgjør igjen."),
                   MsgIcon::Exclamation, g.AppTitle);
            return;
        }
        const qint32 firstDay = in.firstDay();
        const qint32 lastDay = in.lastDay();
        reader.open(db.path(), Database::OpenMode::ReadOnly);
        // An open sale is not in the data set: the server would post it as
        // paid. It waits for a day-end after its close.
        const QString open = dataSetOpenSales(reader, firstDay, lastDay);
        if (!open.isEmpty())
            msgBox(open, MsgIcon::Information, g.AppTitle);
        reader.BeginTrans();
        const std::vector<qint32> sales = dataSetSales(reader, firstDay, lastDay);
        // Money on loans and other sales the data set does not take reaches
        // no books: the operator hears which before anything is written.
        const LeftOutGroup notTaken = moneyOnSalesNotTaken(reader, DataSetTypes, firstDay, lastDay);
        if (sales.empty()) {
            const QString listing = leftOutListing({notTaken});
            msgBox(text("Det er ingenting å overføre.") + (listing.isEmpty() ? QString() : "\n\n" + listing),
                   MsgIcon::Information, g.AppTitle);
            return;
        }
        if (dataSetWaiting(prefix))
            return;
        // Every text is checked before anything is written, so one stop
        // names all that the operator has to mend. The files then go in
        // place in this order, here and at a restart, the sales file last:
        // the server lists a data set by it, so it never lists one whose
        // other files are not in place yet.
        QStringList unwritable;
        std::vector<std::pair<DataSetFile, PersistedRecordset>> toWrite;
        const auto take = [&](DataSetFile file, bool withoutRows) {
            PersistedRecordset rows = dataSetRows(reader, file, firstDay, lastDay, g.UseSAP);
            unwritable << unwritableTexts(reader, rows, file, firstDay, lastDay);
            // A master-data file without rows is not written: an older one of that name stays.
            if (withoutRows || rows.RecordCount() > 0)
                toWrite.emplace_back(file, std::move(rows));
        };
        take(DataSetFile::Sales, true);
        take(DataSetFile::SalesLines, true);
        if (in.productsAndCustomers)
            for (DataSetFile file : masterDataFiles())
                take(file, false);
        // The sales file, read first, goes in place last.
        std::rotate(toWrite.begin(), toWrite.begin() + 1, toWrite.end());
        reader.CommitTrans();
        reader.Close();
        if (!unwritable.isEmpty()) {
            tellUnwritable(unwritable);
            return;
        }
        if (!acceptLeftOutLines({notTaken}, g.AppTitle))
            return;
        for (const auto &[file, rows] : toWrite)
            files.write(dataSetPath(prefix, file), rows);

        // The report reads committed data: the sales show as unsettled.
        if (in.printReport)
            routines::PrintDayEndReport(in, options, DayEndReportKind::XmlSettlement);
        if (settles
            && prompt().messageBox(text("Skal transaksjonene merkes som overført?"), MsgButtons::YesNo,
                                   MsgIcon::Question, g.AppTitle)
                   != MsgResult::Yes)
            return;
        // Another run may have left a data set of this name while the operator answered.
        if (dataSetWaiting(prefix))
            return;
        files.prepare();
        inTransaction(db, [&] {
            if (settles) {
                if (in.orders)
                    markSales(db, sales, dayEndNo, progress);
                advanceDayEndNo(db, dayEndNo);
            }
            files.recordForDelivery();
        });
        files.committed();
    } catch (...) {
        const Failure f = currentFailure();
        if (progress)
            progress->setVisible(false);
        try {
            while (reader.isOpen() && reader.transactionLevel() > 0)
                reader.Rollback();
        } catch (const DbError &) {
        }
        files.discard();
        showFailure(f);
        return;
    }

    const QStringList failed = files.deliver();
    if (!failed.isEmpty()) {
        msgBox(text("Datasettet er ikke lagt på plass:\n") + failed.join(QLatin1Char('\n'))
                   + text("\n\nArbeidsfilene er tatt vare på og legges på plass ved neste oppstart eller før neste "
                          "dagsoppgjør. Kommandoen for dagsoppgjøret er ikke startet."),
               MsgIcon::Exclamation, g.AppTitle);
        return;
    }
    if (settles)
        startXmlCommand(g.XMLCommand.trimmed());
}

void ExportDayEndXML(FrmDayEnd &dialog)
{
    RunXmlDayEnd(XmlDayEndInput::fromDialog(dialog), &dialog.ProgressBar);
}

} // namespace br
