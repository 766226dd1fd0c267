#include "report/ReportEngine.h"

#include "base/Clock.h"
#include "db/ColumnTypes.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "db/PackedRows.h"
#include "base/NumberText.h"
#include "report/ReportError.h"
#include "print/EscPos.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace br {

namespace {

const QRegularExpression &identifierPattern()
{
    static const QRegularExpression p(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_][A-Za-z0-9_]*$"));
    return p;
}

QString checkedField(const QString &field)
{
    if (!identifierPattern().match(field).hasMatch())
        throw ReportError(ReportError::FormulaError, QStringLiteral("Ugyldig feltnavn: %1").arg(field));
    return field;
}

// An order term of the query; `found` writes the field with a unary + (see
// the constructor), which keeps its collation.
QString sortTerm(const QString &term, bool found = false)
{
    const QStringList parts = term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out = (found ? QStringLiteral("+") : QString()) + checkedField(parts.value(0));
    if (parts.size() == 2 && parts[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
        out += QStringLiteral(" DESC");
    else if (parts.size() != 1 && !(parts.size() == 2 && parts[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0))
        throw ReportError(ReportError::FormulaError, QStringLiteral("Ugyldig sortering: %1").arg(term));
    return out;
}

// A caller's formula value: a quoted text is data, taken whole.
ReportExprPtr callerFormulaValue(const QString &value)
{
    const QString v = value.trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('\'') || v.front() == QLatin1Char('"')) && v.back() == v.front()) {
        auto e = std::make_shared<ReportExpr>();
        e->kind = ReportExpr::Kind::Literal;
        e->value = Value(v.mid(1, v.size() - 2));
        return e;
    }
    return parseReportExpression(v);
}

} // namespace

QString formatReportValue(const Value &value, const QString &format)
{
    if (value.isNull() || value.isEmpty())
        return QString();
    if (format == QLatin1String("date")) {
        if (value.isDateTime())
            return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
        const QDate d = QDate::fromString(QString::number(value.toInteger()), QStringLiteral("yyyyMMdd"));
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : value.toText();
    }
    if (format == QLatin1String("time")) {
        if (value.isDateTime())
            return value.toDateTime().toString(QStringLiteral("HH:mm"));
        const QString t = value.toText().trimmed();
        return t.size() == 4 ? t.left(2) + QLatin1Char(':') + t.mid(2) : t;
    }
    if (format == QLatin1String("upper"))
        return value.toText().toUpper();
    if (!format.isEmpty())
        return formatReportNumber(value.toDouble(), format);
    if (value.isDateTime())
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    return value.toText();
}

QString alignReportText(const QString &text, QChar align, int width)
{
    if (width <= 0)
        return text;
    // A column is a character: one beyond the first plane (an emoji) is one
    // column, as the text file writes it, and a cut never splits it in two.
    const QList<uint> characters = text.toUcs4();
    const qsizetype size = characters.size();
    if (size >= width) {
        const qsizetype from = align == QLatin1Char('>') ? size - width : 0;
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()) + from, width);
    }
    const qsizetype blanks = width - size;
    if (align == QLatin1Char('>'))
        return QString(blanks, QLatin1Char(' ')) + text;
    if (align == QLatin1Char('^'))
        return QString(blanks / 2, QLatin1Char(' ')) + text + QString(blanks - blanks / 2, QLatin1Char(' '));
    return text + QString(blanks, QLatin1Char(' '));
}

// The query read a row at a time: a statement of the run's own on the
// database's connection, which holds one read of the file (the rows as they
// stood when the first was read) until it is finalized.
struct ReportRun::PendingRows
{
    std::shared_ptr<DbConnection> conn;
    sqlite3_stmt *stmt = nullptr;
    std::vector<ColumnRead> reads;

    PendingRows() = default;
    PendingRows(const PendingRows &) = delete;
    PendingRows &operator=(const PendingRows &) = delete;
    ~PendingRows() { sqlite3_finalize(stmt); }
};

ReportRun::~ReportRun() = default;

ReportRun::ReportRun(ReportTemplate layout, const QStringList &formulas, const QString &selection, Database &db,
                     ReportFunctions functions, ReportRows rows)
    : m_t(std::move(layout)), m_printedAt(clock().now())
{
    for (auto &[name, function] : functions)
        m_functions[name.toLower()] = std::move(function);
    for (const QString &f : formulas) {
        if (f.trimmed().isEmpty())
            continue;
        const qsizetype eq = f.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw ReportError(ReportError::FormulaError, QStringLiteral("Ugyldig formel: %1").arg(f));
        m_callerFormulas[f.left(eq).trimmed().toLower()] = callerFormulaValue(f.mid(eq + 1));
    }
    for (const auto &[name, text] : m_t.formulas)
        m_templateFormulas[name] = parseReportExpression(text);

    QStringList fields = templateFields(m_t);
    for (const auto &[name, expr] : m_callerFormulas)
        collectFields(*expr, fields);
    QStringList select;
    for (const QString &f : fields) {
        select << checkedField(f);
        m_columns << f.toLower();
    }
    if (select.isEmpty())
        select << QStringLiteral("1");

    QStringList where;
    const auto formulaValue = [this](const QString &name) { return formula(name, Place{}); };
    if (m_t.select)
        where << reportExpressionToSql(*m_t.select, m_params, formulaValue);
    if (!selection.trimmed().isEmpty())
        where << reportExpressionToSql(*parseReportExpression(selection), m_params, formulaValue);
    // A report that selects finds its rows by the selection, by the index
    // of a selected field where there is one, and sorts the rows it found:
    // the order's fields are written with a unary + so that no index of the
    // order can lead the engine to walk a whole table in that order for the
    // few rows the selection wants (the sales report once walked every
    // sales line of the register by product for the few hundred that are
    // not settled). Without a selection the report reads whole tables, and
    // an index in the report's order gives the first rows at once.
    const bool selects = !where.isEmpty();
    QStringList order;
    for (const QString &g : m_t.groups)
        order << sortTerm(g, selects);
    for (const QString &s : m_t.sort)
        order << sortTerm(s, selects);

    m_sql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), m_t.from);
    if (!m_t.joins.isEmpty())
        m_sql += QLatin1Char(' ') + m_t.joins.join(QLatin1Char(' '));
    if (!where.isEmpty())
        m_sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!order.isEmpty())
        m_sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

    if (rows == ReportRows::AsLaidOut) {
        try {
            auto pending = std::make_unique<PendingRows>();
            pending->conn = db.connection();
            if (!pending->conn)
                throw DbError(DbErr::ObjectClosed, QStringLiteral("Databasen er ikke åpen."));
            // The text in SQLite's form as the layer prepares it for these
            // values, prepared again as a statement of the run's own.
            const QByteArray text =
                sqlite3_sql(pending->conn->statement(m_sql, DbConnection::SqlForm::Engine, &m_params).stmt);
            const int rc = sqlite3_prepare_v2(pending->conn->handle(), text.constData(), int(text.size()),
                                              &pending->stmt, nullptr);
            if (rc != SQLITE_OK)
                pending->conn->fail(rc);
            bindAll(pending->stmt, m_params);
            for (int i = 0; i < sqlite3_column_count(pending->stmt); ++i) {
                ColumnRead read;
                read.typed = fieldTypeFromDecl(sqlite3_column_decltype(pending->stmt, i), &read.type);
                pending->reads.push_back(read);
            }
            m_pending = std::move(pending);
        } catch (const DbError &e) {
            throw ReportError(ReportError::DatabaseError, e.description());
        }
        return;
    }
    try {
        auto rs = db.OpenRecordset(m_sql, m_params, dbOpenSnapshot);
        const int n = int(m_columns.size());
        while (!rs->Eof()) {
            std::vector<Value> row;
            row.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                row.push_back(rs->value(i));
            m_rows.push_back(std::move(row));
            rs->MoveNext();
        }
    } catch (const DbError &e) {
        throw ReportError(ReportError::DatabaseError, e.description());
    }
}

qsizetype ReportRun::rowCount() const
{
    while (m_pending)
        readRow();
    return qsizetype(m_rows.size());
}

bool ReportRun::hasRow(qsizetype row) const
{
    while (row >= qsizetype(m_rows.size()) && m_pending)
        readRow();
    return row >= 0 && row < qsizetype(m_rows.size());
}

void ReportRun::readRow() const
{
    PendingRows &p = *m_pending;
    if (!p.conn->isOpen()) {
        m_pending.reset();
        throw ReportError(ReportError::DatabaseError, QStringLiteral("Databasen ble lukket før rapporten var lest."));
    }
    const int rc = sqlite3_step(p.stmt);
    if (rc == SQLITE_ROW) {
        std::vector<Value> row;
        row.reserve(p.reads.size());
        for (int i = 0; i < int(p.reads.size()); ++i) {
            const ColumnRead &read = p.reads[size_t(i)];
            row.push_back(read.typed ? readColumn(p.stmt, i, read.type) : readColumnByStorage(p.stmt, i));
        }
        m_rows.push_back(std::move(row));
        return;
    }
    // The last row is read (or the read failed): the statement goes, and
    // with it the run's hold on the file.
    try {
        if (rc != SQLITE_DONE)
            p.conn->fail(rc);
    } catch (const DbError &e) {
        m_pending.reset();
        throw ReportError(ReportError::DatabaseError, e.description());
    }
    m_pending.reset();
}

Value ReportRun::field(const QString &name, qsizetype row) const
{
    const qsizetype column = m_columns.indexOf(name.toLower());
    if (column < 0)
        return Value::null();
    if (row == LastRow)
        row = rowCount() - 1;
    if (!hasRow(row))
        return Value::null();
    return m_rows[size_t(row)][size_t(column)];
}

Value ReportRun::formula(const QString &name, const Place &at) const
{
    const QString key = name.toLower();
    auto it = m_callerFormulas.find(key);
    if (it == m_callerFormulas.end()) {
        it = m_templateFormulas.find(key);
        if (it == m_templateFormulas.end())
            throw ReportError(ReportError::FormulaError, QStringLiteral("Formelen @%1 finnes ikke.").arg(name));
    }
    if (m_formulaDepth > 32)
        throw ReportError(ReportError::FormulaError, QStringLiteral("Formelen @%1 viser til seg selv.").arg(name));
    ++m_formulaDepth;
    try {
        const Value v = evaluateReportExpression(*it->second, scope(at));
        --m_formulaDepth;
        return v;
    } catch (...) {
        --m_formulaDepth;
        throw;
    }
}

Value ReportRun::namedValue(const QString &name, const Place &at) const
{
    const QString n = name.toLower();
    if (n == QLatin1String("pagenumber"))
        return Value(qint64(at.page));
    if (n == QLatin1String("printdate"))
        return Value(m_printedAt.toString(QStringLiteral("dd.MM.yyyy")));
    if (n == QLatin1String("printtime"))
        return Value(m_printedAt.toString(QStringLiteral("HH:mm")));
    if (n == QLatin1String("recordnumber"))
        return Value(qint64((at.row == LastRow ? rowCount() - 1 : at.row) + 1));
    if (n == QLatin1String("reporttitle"))
        return Value(m_t.title);
    throw ReportError(ReportError::FormulaError, QStringLiteral("Ukjent navn: %1").arg(name));
}

ReportScope ReportRun::scope(const Place &at) const
{
    ReportScope s;
    s.field = [this, at](const QString &name) { return field(name, at.row); };
    s.formula = [this, at](const QString &name) { return formula(name, at); };
    s.name = [this, at](const QString &name) { return namedValue(name, at); };
    s.eachRow = [this, at](const std::function<void(const ReportScope &)> &each) {
        for (qsizetype r = at.begin; r < at.end && hasRow(r); ++r)
            each(scope(Place{r, r, r + 1, at.page}));
    };
    if (!m_functions.empty()) {
        s.call = [this](const QString &name, const std::vector<Value> &arguments) -> std::optional<Value> {
            const auto it = m_functions.find(name);
            if (it == m_functions.end())
                return std::nullopt;
            try {
                return it->second(arguments);
            } catch (const DbError &e) {
                throw ReportError(ReportError::DatabaseError, e.description());
            }
        };
    }
    return s;
}

QString ReportRun::renderSegment(const ReportSegment &seg, const ReportScope &s, ReportCharacters characters) const
{
    const bool printed = characters == ReportCharacters::Printed;
    if (!seg.expr)
        return printed ? PrintedText(seg.literal) : seg.literal;
    const QString value = formatReportValue(evaluateReportExpression(*seg.expr, s), seg.format);
    return alignReportText(printed ? PrintedText(value) : value, seg.align, seg.width);
}

QStringList ReportRun::renderBand(const ReportBand &band, const Place &at, ReportCharacters characters) const
{
    QStringList out;
    const ReportScope s = scope(at);
    // Each open %if: whether its lines print, and whether its parent prints.
    std::vector<std::pair<bool, bool>> conditions;
    auto printing = [&conditions] { return conditions.empty() || conditions.back().first; };
    for (const ReportBandLine &line : band) {
        switch (line.kind) {
        case ReportBandLine::Kind::If: {
            const bool parent = printing();
            conditions.push_back({parent && isTrue(evaluateReportExpression(*line.condition, s)), parent});
            break;
        }
        case ReportBandLine::Kind::Else:
            conditions.back().first = conditions.back().second && !conditions.back().first;
            break;
        case ReportBandLine::Kind::EndIf:
            conditions.pop_back();
            break;
        case ReportBandLine::Kind::Text:
            if (printing()) {
                QString text;
                for (const ReportSegment &seg : line.segments)
                    text += renderSegment(seg, s, characters);
                text = BlankControlCharacters(text);
                // A line of blanks is a blank line; trailing blanks are not kept.
                while (text.endsWith(QLatin1Char(' ')))
                    text.chop(1);
                out << text;
            }
            break;
        }
    }
    return out;
}

QStringList ReportRun::body(ReportCharacters characters) const
{
    QStringList out;
    for (BodyLines lines(*this, characters); !lines.atEnd();)
        lines.next(out);
    return out;
}

ReportRun::BodyLines::BodyLines(const ReportRun &run, ReportCharacters characters)
    : m_run(run), m_characters(characters)
{
    for (const QString &g : run.m_t.groups)
        m_groupColumns.push_back(run.m_columns.indexOf(g.section(QLatin1Char(' '), 0, 0).toLower()));
    m_begins.assign(m_groupColumns.size(), 0);
    m_ends.assign(m_groupColumns.size(), ToEnd);
}

bool ReportRun::BodyLines::sameGroup(qsizetype a, qsizetype b, size_t level) const
{
    for (size_t l = 0; l <= level; ++l) {
        const qsizetype c = m_groupColumns[l];
        if (!(m_run.m_rows[size_t(a)][size_t(c)] == m_run.m_rows[size_t(b)][size_t(c)]))
            return false;
    }
    return true;
}

void ReportRun::BodyLines::next(QStringList &out)
{
    // The rows are read as far as the lines need them: a group's to its
    // end, the next row to know whether this one is the last.
    const ReportTemplate &t = m_run.m_t;
    switch (m_stage) {
    case Stage::Header: {
        const bool rows = m_run.hasRow(0);
        out += m_run.renderBand(t.reportHeader, Place{rows ? 0 : -1, 0, ToEnd, 1}, m_characters);
        m_stage = rows ? Stage::Rows : Stage::Footer;
        return;
    }
    case Stage::Footer:
        out += m_run.renderBand(t.reportFooter, Place{LastRow, 0, ToEnd, 1}, m_characters);
        m_stage = Stage::Done;
        return;
    case Stage::Done:
        return;
    case Stage::Rows:
        break;
    }
    const qsizetype r = m_row;
    const size_t levels = m_groupColumns.size();
    // Headers of the groups that start on this row, outermost first. Each
    // group's end is found once, where it begins: the rows are walked once
    // per level, not once per row.
    for (size_t l = 0; l < levels; ++l) {
        if (r == 0 || !sameGroup(r - 1, r, l)) {
            for (size_t k = l; k < levels; ++k) {
                m_begins[k] = r;
                qsizetype end = r + 1;
                while (m_run.hasRow(end) && sameGroup(r, end, k))
                    ++end;
                m_ends[k] = end;
                out += m_run.renderBand(t.groupHeaders[k], Place{r, r, end, 1}, m_characters);
            }
            break;
        }
    }
    const qsizetype detailBegin = levels ? m_begins[levels - 1] : 0;
    const qsizetype detailEnd = levels ? m_ends[levels - 1] : ToEnd;
    out += m_run.renderBand(t.detail, Place{r, detailBegin, detailEnd, 1}, m_characters);
    // Footers of the groups that end on this row, innermost first.
    const bool last = !m_run.hasRow(r + 1);
    for (size_t l = 0; l < levels; ++l) {
        if (last || !sameGroup(r, r + 1, l)) {
            for (size_t k = levels; k-- > l;)
                out += m_run.renderBand(t.groupFooters[k], Place{r, m_begins[k], r + 1, 1}, m_characters);
            break;
        }
    }
    ++m_row;
    if (last)
        m_stage = Stage::Footer;
}

QStringList ReportRun::pageHeader(int page, ReportCharacters characters) const
{
    return renderBand(m_t.pageHeader, Place{hasRow(0) ? 0 : -1, 0, ToEnd, page}, characters);
}

QStringList ReportRun::pageFooter(int page, ReportCharacters characters) const
{
    return renderBand(m_t.pageFooter, Place{LastRow, 0, ToEnd, page}, characters);
}

QStringList ReportRun::textLines(ReportCharacters characters) const
{
    return pageHeader(1, characters) + body(characters) + pageFooter(1, characters);
}

} // namespace br
