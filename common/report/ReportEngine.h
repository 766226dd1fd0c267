#pragma once

#include "report/ReportExpression.h"
#include "report/ReportTemplate.h"
#include "base/Value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace br {

class Database;

// The characters a report's lines are made of. Stored: the texts as the data
// holds them (the text file, the pages). Printed: as a receipt printer prints
// them (PrintedText), each field laid into its columns on what prints, so a
// line is as wide on paper as the layout gives it, whatever marks, invisible
// characters or emoji the data holds. Either way a control character in the
// data (TAB, LF, CR, ESC ...) is a blank: it never breaks a line, moves a
// column or reaches a device as a command.
enum class ReportCharacters { Stored, Printed };

// How a run reads its query's rows: every one before the run is made, or
// as its lines are laid out, so that a preview shows its first page before
// the last row is read. A band that needs rows not read yet (a total over
// all rows, the last row in a footer) reads them when it is rendered, so
// the lines come out the same either way. Read as laid out, the rows come
// from one read of the database, left open until the last row is read or
// the run ends: the database must outlive the run, and no one else may use
// its connection meanwhile (a connection of the run's own).
enum class ReportRows { Whole, AsLaidOut };

// One run of a report: the template's data read with the selection, laid
// out in lines of text. The outputs (text file, pages, receipt printer) are
// drawn from these lines.
class ReportRun
{
public:
    // `formulas` are the caller's "Name=value" texts; a value in quotes is a
    // text taken whole (apostrophes included), any other value an expression.
    // `selection` is the caller's selection formula (may be empty).
    // `functions` are the caller's own, which the report may call; one that
    // meets a database error fails as the query does.
    // ReportError 20515 for a formula or selection that does not parse,
    // 20534 when the query fails.
    ReportRun(ReportTemplate layout, const QStringList &formulas, const QString &selection, Database &db,
              ReportFunctions functions = {}, ReportRows rows = ReportRows::Whole);
    ~ReportRun();
    ReportRun(const ReportRun &) = delete;
    ReportRun &operator=(const ReportRun &) = delete;

    const ReportTemplate &layout() const { return m_t; }
    // Every row: those not read yet are read first.
    qsizetype rowCount() const;
    // The rows read so far, and whether that is all of them.
    qsizetype rowsRead() const { return qsizetype(m_rows.size()); }
    bool allRowsRead() const { return !m_pending; }

    // The report header, groups, details and report footer.
    QStringList body(ReportCharacters characters = ReportCharacters::Stored) const;
    // The same lines a row at a time, so that a long report's first page is
    // laid out without rendering the rest.
    class BodyLines
    {
    public:
        explicit BodyLines(const ReportRun &run, ReportCharacters characters = ReportCharacters::Stored);
        bool atEnd() const { return m_stage == Stage::Done; }
        // Appends the next lines: the report header, then each row with the
        // group headers and footers around it, then the report footer.
        void next(QStringList &out);

    private:
        enum class Stage { Header, Rows, Footer, Done };
        bool sameGroup(qsizetype a, qsizetype b, size_t level) const;
        const ReportRun &m_run;
        ReportCharacters m_characters;
        Stage m_stage = Stage::Header;
        qsizetype m_row = 0;
        std::vector<qsizetype> m_groupColumns, m_begins, m_ends;
    };
    QStringList pageHeader(int page, ReportCharacters characters = ReportCharacters::Stored) const;
    QStringList pageFooter(int page, ReportCharacters characters = ReportCharacters::Stored) const;
    // The whole report as one page of text: page header, body, page footer.
    QStringList textLines(ReportCharacters characters = ReportCharacters::Stored) const;

    // The SQL text of the query and its values (for tests of what reaches the database).
    const QString &sql() const { return m_sql; }
    const std::vector<Value> &sqlParams() const { return m_params; }

private:
    friend class BodyLines;
    // The last row, whichever it turns out to be; the end of the rows.
    static constexpr qsizetype LastRow = -2;
    static constexpr qsizetype ToEnd = std::numeric_limits<qsizetype>::max();
    struct Place
    {
        qsizetype row = -1;           // the current row (LastRow, -1 for none)
        qsizetype begin = 0, end = 0; // the rows aggregates run over (end may be ToEnd)
        int page = 1;
    };
    struct PendingRows;

    // Whether the row is there, reading rows up to it when they are not read yet.
    bool hasRow(qsizetype row) const;
    void readRow() const;

    Value field(const QString &name, qsizetype row) const;
    Value formula(const QString &name, const Place &at) const;
    Value namedValue(const QString &name, const Place &at) const;
    ReportScope scope(const Place &at) const;
    QStringList renderBand(const ReportBand &band, const Place &at, ReportCharacters characters) const;
    QString renderSegment(const ReportSegment &seg, const ReportScope &scope, ReportCharacters characters) const;

    ReportTemplate m_t;
    // When the report was printed: one moment for the run, whenever a page
    // of it is laid out (the first page is shown before the rest is laid out).
    QDateTime m_printedAt;
    std::map<QString, ReportExprPtr> m_callerFormulas; // lower-case name
    std::map<QString, ReportExprPtr> m_templateFormulas;
    ReportFunctions m_functions; // lower-case name
    QStringList m_columns; // lower-case "table.field"
    mutable std::vector<std::vector<Value>> m_rows;
    mutable std::unique_ptr<PendingRows> m_pending; // the rows still to be read; none once all are
    QString m_sql;
    std::vector<Value> m_params;
    mutable int m_formulaDepth = 0;
};

// A value as a report shows it in the given format ("0.00" style number
// formats with a decimal comma, "date" for yyyymmdd numbers, "time" for
// HHMM texts, "upper"), then laid into `width` columns by `align` (< > ^),
// a column being a character (an emoji one, not two halves).
QString formatReportValue(const Value &value, const QString &format);
QString alignReportText(const QString &text, QChar align, int width);

} // namespace br
