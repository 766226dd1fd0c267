#include "import/ImportRun.h"

#include "base/Helpers.h"
#include "core/CoreRoutines.h"
#include "core/FrmProgress.h"
#include "core/GlobalState.h"
#include "core/TableCursorSlot.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "prompt/OperatorPrompt.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace br {

namespace {

// How often a run lets window events run: enough for the bar to move and
// the windows to repaint, without paying for it on every one of many rows.
constexpr qint64 EventsEveryMs = 40;

int barNumber(qint64 n)
{
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

ImportRun::ImportRun(ErrorPolicy policy, bool silent)
    : m_silent(silent), m_runner(std::move(policy)), m_progress(std::make_unique<FrmProgress>())
{
    m_runner.setBeforeQuestion([this] { commitBeforeQuestion(); });
    m_runner.setAfterQuestion([this] { beginAfterQuestion(); });
    m_sinceEvents.start();
}

ImportRun::~ImportRun()
{
    // A section left open by a failure that passed to the caller keeps what
    // it stored, as a question would have.
    if (m_inSection && !m_suspended) {
        try {
            gs().db->CommitTrans();
        } catch (...) {
        }
    }
    closeProgress();
}

bool ImportRun::noSaleOpen()
{
    if (routines::AmountDue() == 0)
        return true;
    prompt().messageBox(QString::fromUtf8("Du må avslutte og nullstille (F4) salget før import kan startes."),
                        MsgButtons::OK, MsgIcon::Critical, gs().AppTitle);
    return false;
}

bool ImportRun::ask(const QString &question)
{
    if (m_silent)
        return true;
    return prompt().messageBox(question, MsgButtons::YesNo, MsgIcon::Question, gs().AppTitle) == MsgResult::Yes;
}

void ImportRun::showProgress()
{
    m_progress->Show(false);
}

void ImportRun::closeProgress()
{
    if (Form::isLoaded(m_progress.get()))
        m_progress->unload();
}

void ImportRun::setProgressRange(qint64 rows)
{
    m_progress->ProgressBar.setRange(1, barNumber(rows + 1));
}

void ImportRun::setProgressValue(qint64 value)
{
    m_progress->ProgressBar.setValue(barNumber(value));
}

void ImportRun::fillProgress()
{
    m_progress->ProgressBar.setValue(m_progress->ProgressBar.max());
}

std::unique_ptr<ImportSource> ImportRun::openSource(const QString &fileSetting, const QString &query)
{
    std::unique_ptr<ImportSource> source;
    m_runner.step([&] {
        source = openImportSource(fileSetting, importConnectString(), query, ImportQueryTimeLimit);
    });
    return source;
}

bool ImportRun::beginSection()
{
    const bool begun = m_runner.step([] { gs().db->BeginTrans(); });
    m_inSection = begun;
    return begun;
}

bool ImportRun::sectionIntact() const
{
    return m_inSection && !gs().db->transactionLost();
}

bool ImportRun::tellLostSections()
{
    if (m_lostSections == 0)
        return true;
    QString text = QString::fromUtf8("Oppdateringen ble ikke fullført: en feil avbrøt den, og endringene i den delen "
                                     "av registeret den holdt på med, er ikke lagret. Kjør oppdateringen på nytt når "
                                     "feilen er rettet.");
    if (!m_runner.firstDiskFailure().isEmpty())
        text += QStringLiteral("\n\n") + m_runner.firstDiskFailure();
    else if (!m_lostCause.isEmpty())
        text += QStringLiteral("\n\n") + m_lostCause;
    prompt().messageBox(text, MsgButtons::OK, MsgIcon::Exclamation, gs().AppTitle);
    return false;
}

void ImportRun::endSection()
{
    if (!m_inSection)
        return;
    m_inSection = false;
    if (gs().db->transactionLost())
        ++m_lostSections;
    else if (!m_runner.step([] { gs().db->CommitTrans(); }))
        ++m_lostSections;
    if (gs().db->transactionLevel() > 0) {
        // A commit that failed leaves the section's work undone: the old
        // table stays whole.
        try {
            while (gs().db->transactionLevel() > 0)
                gs().db->Rollback();
        } catch (...) {
        }
    }
}

void ImportRun::abandonSection(const NumberedError &cause)
{
    if (!m_inSection)
        return;
    m_inSection = false;
    ++m_lostSections;
    if (m_lostCause.isEmpty())
        m_lostCause = QString::number(cause.number()) + QStringLiteral(" - ") + cause.description();
    try {
        while (gs().db->transactionLevel() > 0)
            gs().db->Rollback();
    } catch (...) {
    }
}

void ImportRun::commitBeforeQuestion()
{
    if (!m_inSection)
        return;
    Database &db = *gs().db;
    try {
        db.CommitTrans();
        m_suspended = true;
    } catch (...) {
        // What the section wrote is undone: its table stays as it was.
        try {
            while (db.transactionLevel() > 0)
                db.Rollback();
        } catch (...) {
        }
        m_inSection = false;
    }
}

void ImportRun::beginAfterQuestion()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    try {
        gs().db->BeginTrans();
    } catch (...) {
        // The section cannot go on without its transaction: it stops here,
        // keeping what it committed.
        m_inSection = false;
    }
}

void ImportRun::sectionUndone(const QString &table)
{
    if (!m_undone.contains(table))
        m_undone << table;
}

void ImportRun::letEventsRun()
{
    if (m_sinceEvents.elapsed() < EventsEveryMs)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sinceEvents.restart();
}

namespace {

// Undoes what the section's transaction wrote: its table stays as it was.
void rollBackTo(Database &db, int level)
{
    try {
        while (db.transactionLevel() > level)
            db.Rollback();
    } catch (...) {
    }
}

} // namespace

void runReplaceSection(ImportRun &run, ImportSource *source, const ReplaceSection &section)
{
    // A source that could not be opened or read, or one without rows,
    // leaves the table as it was.
    if (!source || source->AbsolutePosition() < 0)
        return;
    StepRunner &runner = run.runner();
    Database &db = *gs().db;
    std::unique_ptr<Recordset> own;
    Recordset *target = nullptr;
    runner.step([&] {
        if (section.shared) {
            target = &**section.shared;
        } else {
            own = db.OpenRecordset(section.table, dbOpenTable);
            target = own.get();
        }
    });
    if (!target)
        return;
    const BoundFieldMap map(*section.map, *source);
    const qint64 rows = source->RecordCount();
    const auto startBar = [&] {
        if (section.barLeftAlone)
            return;
        run.setProgressRange(rows);
        run.setProgressValue(1);
    };
    const auto showRow = [&](qint64 counter) {
        if (!section.barLeftAlone)
            run.setProgressValue(section.barShowsRowNumber ? counter - 1 : counter);
        run.letEventsRun();
    };

    // First every row is read into a row of the table that is never
    // stored, with no transaction open: each question about a value comes
    // here, so a run that ends at one (Yes, or a command-line job, which
    // nobody answers) leaves the table as it was.
    // A row without its key is refused there as a failure of its own (a
    // command-line job ends at it) and, after No, left out of the table.
    startBar();
    std::vector<bool> refused;
    qint64 refusedCount = 0;
    bool unread = false;
    {
        std::optional<ErrorPolicy> runPolicy;
        if (section.rowPolicy)
            runPolicy = runner.exchangePolicy(*section.rowPolicy);
        qint64 counter = 1;
        for (qint64 i = 0; i < rows; ++i) {
            if (const QString key = map.missingKey(*source); !key.isEmpty()) {
                if (refused.empty())
                    refused.resize(std::size_t(rows), false);
                refused[std::size_t(i)] = true;
                ++refusedCount;
                runner.step([&] {
                    throw rowFailure(NumberedError(ConversionErr::InvalidUseOfNull,
                                                   QString::fromUtf8("Mangler verdi: kolonnen '%1' er tom, så raden "
                                                                     "blir ikke importert til %2.")
                                                       .arg(key, section.table)),
                                     map.rowPlace(*source));
                });
            } else if (runner.step([&] { target->AddNew(); })) {
                map.assign(runner, *source, *target, true);
                try {
                    target->CancelUpdate();
                } catch (...) {
                }
            }
            if (!runner.step([&] { source->MoveNext(); })) {
                // A file that could not be read to its end is not imported.
                unread = true;
                break;
            }
            showRow(++counter);
        }
        if (runPolicy)
            runner.exchangePolicy(std::move(*runPolicy));
    }
    if (unread)
        run.sectionUndone(section.table);
    // Nothing left to put in the old rows' place: the table stays as it was.
    if (unread || refusedCount == rows) {
        if (section.shared)
            runner.step([&] { *section.shared = db.OpenRecordset(section.table, dbOpenTable); });
        else
            runner.step([&] { own->Close(); });
        return;
    }

    // Then the table is emptied and refilled in one transaction. A value
    // fails here as it failed above, where the operator heard of it: it is
    // left out again without a word. A write that fails undoes the whole
    // section, and is told once the transaction is closed.
    std::optional<NumberedError> failure;
    const int level = db.transactionLevel();
    startBar();
    try {
        db.BeginTrans();
        if (target->RecordCount() > 0)
            db.Execute(QStringLiteral("DELETE * FROM ") + section.table);
        source->MoveFirst();
        StepRunner::QuietStretch quiet(runner);
        qint64 counter = 1;
        for (qint64 i = 0; i < rows; ++i) {
            if (refused.empty() || !refused[std::size_t(i)]) {
                target->AddNew();
                map.assign(runner, *source, *target);
                try {
                    target->Update();
                } catch (const NumberedError &e) {
                    // The row the database refused, so the operator can find it.
                    throw rowFailure(e, map.rowPlace(*source));
                }
            }
            source->MoveNext();
            showRow(++counter);
        }
        db.CommitTrans();
    } catch (const NumberedError &e) {
        try {
            target->CancelUpdate();
        } catch (...) {
        }
        rollBackTo(db, level);
        run.sectionUndone(section.table);
        failure.emplace(e.number(), e.description());
    } catch (...) {
        rollBackTo(db, level);
        throw;
    }
    if (!section.barShowsRowNumber && !section.barLeftAlone)
        run.fillProgress();
    if (section.shared)
        runner.step([&] { *section.shared = db.OpenRecordset(section.table, dbOpenTable); });
    else
        runner.step([&] { own->Close(); });
    if (failure)
        runner.step([&] { throw *failure; });
}

QString importEndText(const QStringList &undoneTables, MsgIcon *icon)
{
    if (undoneTables.isEmpty()) {
        *icon = MsgIcon::Information;
        return QString::fromUtf8("Import er nå ferdig.\nProgrammet avsluttes og må startes på nytt.");
    }
    // The tables by what the operator calls them.
    static const std::pair<const char *, const char *> names[] = {
        {"Products", "produktene"}, {"SubProducts", "underproduktene"}, {"ScanCode", "strekkodene"},
        {"PriceMatrix", "prisene"}, {"Tax", "avgiftskodene"},           {"Customers", "kundene"},
        {"SelBuy", "selgerne"},
    };
    QStringList left;
    for (const QString &table : undoneTables) {
        QString name = table;
        for (const auto &[key, shown] : names)
            if (table == QLatin1String(key))
                name = QString::fromUtf8(shown);
        left << name;
    }
    *icon = MsgIcon::Exclamation;
    return QString::fromUtf8("Importen ble ikke fullført: %1 ble ikke importert og er som før importen (se "
                             "feilmeldingen). Resten er importert.\nProgrammet avsluttes og må startes på nytt. "
                             "Kjør importen igjen når feilen er rettet.")
        .arg(left.join(QStringLiteral(", ")));
}

QString importConnectString()
{
    return gs().rsOptions->value(QStringLiteral("ConnectstringOLEDB")).toText();
}

QString importQuery(const char *column)
{
    return NullToSpace(gs().rsOptions->value(QString::fromLatin1(column)));
}

void tellSkippedFile(SkippedFile section)
{
    const GlobalState &g = gs();
    const bool prices = section == SkippedFile::PriceMatrix;
    const QString file = prices ? g.XMLFileNameForPriceMatrix : g.XMLFileNameForSelBuy;
    if (file.trimmed().isEmpty())
        return;
    const QString text =
        prices ? QString::fromUtf8("Filen '%1' er ikke importert: spørringen under 'Priser' i innstillingene er "
                                   "tom eller for kort, og da importeres ingen priser. Skriv en spørring der "
                                   "(for eksempel SELECT * FROM PrDcMat), eller ta XMLFileNameForPriceMatrix bort "
                                   "fra BrastelPOS.ini.")
               : QString::fromUtf8("Filen '%1' er ikke importert: spørringen under 'Selgere' i innstillingene er "
                                   "tom, og da importeres ingen selgere. Skriv en spørring der (for eksempel "
                                   "SELECT * FROM Actor where EmpNo > 0), eller ta XMLFileNameForSelBuy bort fra "
                                   "BrastelPOS.ini.");
    prompt().messageBox(text.arg(file), MsgButtons::OK, MsgIcon::Exclamation, g.AppTitle);
}

} // namespace br
