#pragma once

#include "import/FieldMap.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"
#include "prompt/OperatorPrompt.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>

namespace br {

class FrmProgress;
class TableCursorSlot;

// The frame that the master-data runs share: the open-sale guard, the start
// question, the progress window, each section's source and transaction, and
// the error policy that every step runs under.
//
// Each section writes in one transaction of the till's connection, so that a
// crash keeps the old table whole. A section that replaces a table asks its
// questions before its transaction begins (runReplaceSection); the other
// sections (the updates, which empty nothing) commit before every question
// of the run, so that an answer that ends the program keeps what was stored
// and no transaction is open while the operator reads a question, and go on
// in a new one after No. While a run works, window events run with the
// operator's input held back: a sale's writes on the same connection must
// not join a section's transaction.
class ImportRun
{
public:
    ImportRun(ErrorPolicy policy, bool silent);
    ~ImportRun();
    ImportRun(const ImportRun &) = delete;
    ImportRun &operator=(const ImportRun &) = delete;

    bool silent() const { return m_silent; }
    StepRunner &runner() { return m_runner; }

    // False with "Du må avslutte og nullstille (F4) salget før import kan
    // startes." while a sale is open.
    bool noSaleOpen();
    // The start question, Yes the default; Yes without asking when silent.
    bool ask(const QString &question);

    // frmProgress, modeless; unloaded by closeProgress() or at the end.
    void showProgress();
    void closeProgress();
    FrmProgress &progress() { return *m_progress; }
    void setProgressRange(qint64 rows);   // Min 1, Max rows + 1
    void setProgressValue(qint64 value);
    void fillProgress();                  // Value = Max

    // A section's source, opened as one step: the file when fileSetting is
    // not empty, else the query over a new connection. Null when it could not
    // be opened or read and the operator went on: the section then leaves its
    // table as it was.
    std::unique_ptr<ImportSource> openSource(const QString &fileSetting, const QString &query);

    // The section's transaction. begin is a step: false when it failed
    // (the section then ends without touching its table).
    bool beginSection();
    void endSection();
    // False once a commit before a question failed and the section's work
    // was rolled back, or the engine rolled the section's transaction back
    // after a failure (a full disk): the section must stop.
    bool sectionIntact() const;
    // Sections whose work was lost that way or whose commit failed: nothing
    // of them is stored.
    int lostSections() const { return m_lostSections; }
    // An update's end when sections were lost: the operator is told, with
    // the disk's cause where it was that, else the source's; false then.
    bool tellLostSections();
    // Ends the section without keeping what it wrote since its last commit,
    // its source having failed part-way (`cause`): it counts as lost.
    void abandonSection(const NumberedError &cause);

    // Lets window events run (repaint, timers), the operator's input held
    // back, at most every few hundredths of a second.
    void letEventsRun();

    // A section whose writes failed and were undone: its table is as it was
    // before the run. The tables so noted, in the order of the run.
    void sectionUndone(const QString &table);
    const QStringList &undoneTables() const { return m_undone; }

private:
    void commitBeforeQuestion();
    void beginAfterQuestion();

    bool m_silent;
    StepRunner m_runner;
    std::unique_ptr<FrmProgress> m_progress;
    bool m_inSection = false;
    int m_lostSections = 0;
    QString m_lostCause; // the first source failure that lost a section
    bool m_suspended = false; // committed for a question, not yet begun again
    QElapsedTimer m_sinceEvents;
    QStringList m_undone;
};

// A section that replaces a table's rows with its source's rows, whole or
// not at all. It reads every source row first into a row of the table that
// is not stored, through the table's shared cursor or, where none is shared,
// a table cursor of its own, with no transaction open: every question the
// rows raise is asked then, so a run that ends at one leaves the table as
// it was. Then, in one transaction, it empties the table (one statement,
// when it has rows) and stores the rows, the values the first pass failed
// on left out again without a word; a write that fails there undoes the
// section and is put to the operator after the rollback. A row without its
// key (FieldAssignment::rowKey) is refused in the first pass, as a failure
// of 94 naming the row; after No it is left out, and a source whose rows are
// all refused leaves the table as it was, as does one that could not be
// read to its end in the first pass (noted as undone). The shared cursor
// is replaced by a new table cursor at the end. The counter and bar run
// from 1 to the source's row count + 1 in each pass.
struct ReplaceSection
{
    QString table;
    TableCursorSlot *shared = nullptr;
    const FieldMap *map = nullptr;
    // The bar shows the number of the row just stored and is not filled at
    // the end (the customer and salesperson imports).
    bool barShowsRowNumber = false;
    // The policy of the row loop where it is not the run's.
    const ErrorPolicy *rowPolicy = nullptr;
    // The bar is not touched (the tax codes).
    bool barLeftAlone = false;
};
void runReplaceSection(ImportRun &run, ImportSource *source, const ReplaceSection &section);

// The last message of a full import run from the window, before the program
// ends: that the import is done, or, when sections were undone by a failing
// write, which tables are as they were and that the import must be run again.
// Its icon goes to `icon`.
QString importEndText(const QStringList &undoneTables, MsgIcon *icon);

// Every section reads over the connection in Options.ConnectStringOLEDB.
QString importConnectString();
// An Options column as a section reads its query: NullToSpace.
QString importQuery(const char *column);

// The file sections a run leaves out while the settings file names their
// file: the price rules and the salespeople are imported only with their
// query set in the settings window, whatever the file.
enum class SkippedFile { PriceMatrix, SelBuy };
// Tells that the file named for `section` (when one is) is not imported and
// why, as an error: a command-line job that skipped it does not end with 0.
void tellSkippedFile(SkippedFile section);

} // namespace br
