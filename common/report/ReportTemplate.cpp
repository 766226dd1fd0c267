/*
 * Turns the text of a report template into a ReportTemplate and lists the database fields such a
 * template needs. Reading goes line by line: a heading in brackets picks either a band, whose
 * lines become text, fields and % directives, or a section of Name=value settings. Expressions are
 * parsed as they are met, so a fault can be tied to its line; faults travel as LineFault and
 * become a ReportError only in parseReportTemplate. Formulas are checked while reading but kept as
 * text, so templateFields parses them again.
 */
#include "report/ReportTemplate.h"

#include "report/ReportError.h"

#include <QRegularExpression>

namespace br {

namespace {

// A fault of the file at a line; the file's name is added where the template is read.
struct LineFault
{
    int line;
    QString what;
};

LineFault lineError(int line, const QString &what)
{
    return {line, what};
}

// Parses an expression and changes a ReportError into a LineFault, keeping only its description,
// so that the outer catch can add the line and file name.
ReportExprPtr parseAt(int line, const QString &text)
{
    try {
        return parseReportExpression(text);
    } catch (const ReportError &e) {
        throw lineError(line, e.description());
    }
}

// The end of a {...} field that starts at `open`, past nested braces and quotes.
qsizetype fieldEnd(const QString &s, qsizetype open)
{
    int depth = 0;
    // Null means outside a quoted text; otherwise it holds the mark that ends it, so braces and
    // the other kind of quote inside are plain characters. A doubled quote closes and opens again
    // at once, which leaves the scan inside the text.
    QChar quote;
    // Starts on the opening brace itself, which brings depth to 1. In {{Sales.ID}:>8} depth runs
    // 1, 2, 1 and reaches 0 at the last brace, whose index is returned.
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && --depth == 0)
            return i;
    }
    return -1;
}

// Splits a field's inside at the colons outside quotes and braces.
QStringList splitFieldParts(const QString &inside)
{
    // Holds at least one part on return, even for an empty field, so the caller can read parts[0]
    // unchecked. Example: {Sales.Total}:>10:0.00 gives {Sales.Total}, >10 and 0.00, while the
    // colon in 'a:b' splits nothing.
    QStringList parts;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}'))
            --depth;
        else if (c == QLatin1Char(':') && depth == 0) {
            parts << inside.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << inside.mid(start);
    return parts;
}

// Builds a segment from the inside of a field: the expression first, then layout parts in any
// order. Width with alignment is one setting and format another, so a later part of the same kind
// replaces the earlier one.
ReportSegment fieldSegment(int line, const QString &inside)
{
    const QStringList parts = splitFieldParts(inside);
    ReportSegment seg;
    seg.expr = parseAt(line, parts[0]);
    static const QRegularExpression layout(QStringLiteral("^([<>^]?)(\\d+)$"));
    // Takes formats such as 0, 0.00, 0.00# and #.00. One like 0.## is refused, since a 0 must come
    // right after the point when a 0 stands before it.
    static const QRegularExpression number(QStringLiteral("^[#0]*0(\\.0+#*)?$|^#*\\.?#*0+$"));
    for (int i = 1; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        // Tried before the number format, so a part of digits alone is a width: 10 means the same
        // as <10.
        const QRegularExpressionMatch m = layout.match(part);
        if (m.hasMatch()) {
            seg.align = m.captured(1).isEmpty() ? QLatin1Char('<') : m.captured(1)[0];
            seg.width = m.captured(2).toInt();
        } else if (part.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0
                   || part.compare(QLatin1String("time"), Qt::CaseInsensitive) == 0
                   || part.compare(QLatin1String("upper"), Qt::CaseInsensitive) == 0
                   || number.match(part).hasMatch()) {
            // Lower case makes DATE and date the same format.
            seg.format = part.toLower();
        } else {
            throw lineError(line, QStringLiteral("ukjent format '%1'").arg(part));
        }
    }
    return seg;
}

// Cuts a band line into literal segments, which have a null expr, and field segments. "Sum:
// {Sales.Total:>10}" gives the literal "Sum: " and a field of width 10. Empty text gives no
// segments, which is how a blank line is recognised later.
ReportBandLine textLine(int line, const QString &text)
{
    ReportBandLine out;
    qsizetype i = 0;
    QString literal;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('{')) {
            const qsizetype end = fieldEnd(text, i);
            if (end < 0)
                throw lineError(line, QStringLiteral("et felt mangler sin avsluttende }"));
            if (!literal.isEmpty()) {
                out.segments.push_back({literal, nullptr, QLatin1Char('<'), 0, QString()});
                literal.clear();
            }
            // The outer braces are left off, so the expression parser gets Sales.ID or @PNote in
            // its bare form.
            out.segments.push_back(fieldSegment(line, text.mid(i + 1, end - i - 1)));
            i = end + 1;
        } else {
            literal += text[i++];
        }
    }
    if (!literal.isEmpty())
        out.segments.push_back({literal, nullptr, QLatin1Char('<'), 0, QString()});
    return out;
}

// Finds the band a section heading names, or null when it names none. The pointer goes into the
// template, and a later call may resize the group vectors and make it invalid, so use it only
// until the next heading.
ReportBand *bandOf(ReportTemplate &t, const QString &section)
{
    const QString s = section.toLower();
    if (s == QLatin1String("reportheader"))
        return &t.reportHeader;
    if (s == QLatin1String("pageheader"))
        return &t.pageHeader;
    if (s == QLatin1String("detail"))
        return &t.detail;
    if (s == QLatin1String("pagefooter"))
        return &t.pageFooter;
    if (s == QLatin1String("reportfooter"))
        return &t.reportFooter;
    static const QRegularExpression group(QStringLiteral("^group(header|footer)([1-9]?)$"));
    const QRegularExpressionMatch m = group.match(s);
    if (!m.hasMatch())
        return nullptr;
    // GroupHeader without a number is level 1. A first [GroupHeader3] makes three headers, the
    // first two empty until their own sections fill them.
    const size_t level = m.captured(2).isEmpty() ? 1 : size_t(m.captured(2).toInt());
    std::vector<ReportBand> &bands = m.captured(1) == QLatin1String("header") ? t.groupHeaders : t.groupFooters;
    if (bands.size() < level)
        bands.resize(level);
    return &bands[level - 1];
}

// Splits at commas, trims each part and skips blank ones: "Sales.ID, , Sales.SalesDate" gives two
// entries.
QStringList commaList(const QString &value)
{
    QStringList out;
    for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    }
    return out;
}

// Reads line by line with three pieces of state: the section, its band (null in Report, Data and
// Formulas, whose lines are settings) and the number of open %if. A section that comes again adds
// to the same band.
ReportTemplate readTemplate(const QString &text)
{
    ReportTemplate t;
    QString section;
    ReportBand *band = nullptr;
    int depth = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    int lineNo = 0;
    // Blank lines at the end of a band are layout of the file, not of the report.
    auto dropTrailingBlanks = [](ReportBand *b) {
        while (b && !b->empty() && b->back().kind == ReportBandLine::Kind::Text && b->back().segments.empty())
            b->pop_back();
    };
    for (QString raw : lines) {
        ++lineNo;
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString trimmed = raw.trimmed();
        // Applies inside bands too, so a printed line cannot begin with a semicolon.
        if (trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // An %if must close within its own section; it cannot span two bands.
            if (depth != 0)
                throw lineError(lineNo, QStringLiteral("%if mangler %endif"));
            // Must come before bandOf, which may move the group bands that this pointer refers to.
            dropTrailingBlanks(band);
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            band = bandOf(t, section);
            const QString s = section.toLower();
            if (!band && s != QLatin1String("report") && s != QLatin1String("data") && s != QLatin1String("formulas"))
                throw lineError(lineNo, QStringLiteral("ukjent del [%1]").arg(section));
            continue;
        }
        if (band) {
            const QString line = raw.trimmed().isEmpty() ? QString() : raw.trimmed() == raw ? raw : raw;
            if (trimmed.startsWith(QLatin1Char('%'))) {
                // The directive ends at the first space, so %if needs one before its condition.
                const QString directive = trimmed.section(QLatin1Char(' '), 0, 0).toLower();
                ReportBandLine b;
                if (directive == QLatin1String("%if")) {
                    b.kind = ReportBandLine::Kind::If;
                    b.condition = parseAt(lineNo, trimmed.mid(3));
                    ++depth;
                } else if (directive == QLatin1String("%else")) {
                    if (depth == 0)
                        throw lineError(lineNo, QStringLiteral("%else uten %if"));
                    b.kind = ReportBandLine::Kind::Else;
                } else if (directive == QLatin1String("%endif")) {
                    // Compares before lowering: at depth 0 it is a fault, at depth 1 it closes the
                    // outermost %if.
                    if (depth-- == 0)
                        throw lineError(lineNo, QStringLiteral("%endif uten %if"));
                    b.kind = ReportBandLine::Kind::EndIf;
                } else if (directive == QLatin1String("%blank")) {
                    b.kind = ReportBandLine::Kind::Text;
                    // The single space gives the line a segment, so dropTrailingBlanks keeps it,
                    // unlike an empty line at the end of a band.
                    b.segments.push_back({QStringLiteral(" "), nullptr, QLatin1Char('<'), 0, QString()});
                } else {
                    throw lineError(lineNo, QStringLiteral("ukjent linje %1").arg(directive));
                }
                band->push_back(b);
                continue;
            }
            // The untrimmed line is passed on because its leading spaces are part of the layout.
            band->push_back(textLine(lineNo, line.trimmed().isEmpty() ? QString() : raw));
            continue;
        }
        if (trimmed.isEmpty())
            continue;
        // Splits at the first equals sign only, so Select={Sales.ID} = 57 keeps "{Sales.ID} = 57"
        // as its value.
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        if (eq <= 0 || section.isEmpty())
            throw lineError(lineNo, QStringLiteral("ventet Navn=verdi"));
        const QString key = trimmed.left(eq).trimmed();
        const QString value = trimmed.mid(eq + 1).trimmed();
        const QString s = section.toLower();
        const QString k = key.toLower();
        if (s == QLatin1String("formulas")) {
            // The result is dropped: this only reports a bad formula at its own line.
            parseAt(lineNo, value);
            // Keyed in lower case because names match without regard to case; formulaNames keeps
            // the spelling. A repeated name replaces the earlier formula.
            t.formulas[k] = value;
            t.formulaNames[k] = key;
        } else if (s == QLatin1String("report")) {
            // A number that cannot be read converts to 0 and is raised to the lower limit: 1 for
            // the width, 4 for the font size.
            if (k == QLatin1String("title"))
                t.title = value;
            else if (k == QLatin1String("width"))
                t.width = std::max(1, value.toInt());
            else if (k == QLatin1String("page"))
                t.page = value;
            else if (k == QLatin1String("font"))
                t.font = value;
            else if (k == QLatin1String("fontsize"))
                t.fontSize = std::max(4.0, value.toDouble());
            else
                throw lineError(lineNo, QStringLiteral("ukjent innstilling %1").arg(key));
        } else {
            // Both kinds of join go into one list in the order of the file, while a repeated From,
            // Select, Sort or Group replaces the earlier one.
            if (k == QLatin1String("from"))
                t.from = value;
            else if (k == QLatin1String("join"))
                t.joins << QStringLiteral("INNER JOIN ") + value;
            else if (k == QLatin1String("leftjoin"))
                t.joins << QStringLiteral("LEFT JOIN ") + value;
            else if (k == QLatin1String("select"))
                t.select = parseAt(lineNo, value);
            else if (k == QLatin1String("sort"))
                t.sort = commaList(value);
            else if (k == QLatin1String("group"))
                t.groups = commaList(value);
            else
                throw lineError(lineNo, QStringLiteral("ukjent innstilling %1").arg(key));
        }
    }
    if (depth != 0)
        throw lineError(lineNo, QStringLiteral("%if mangler %endif"));
    // The last band has no heading after it, so it is trimmed here, before the resizing below can
    // move it.
    dropTrailingBlanks(band);
    if (t.from.isEmpty())
        throw lineError(lineNo, QStringLiteral("[Data] mangler From="));
    // Gives each group a header and a footer, empty where the template has none. With two groups
    // and only [GroupHeader1], both vectors end with two entries.
    t.groupHeaders.resize(std::max(t.groupHeaders.size(), size_t(t.groups.size())));
    t.groupFooters.resize(std::max(t.groupFooters.size(), size_t(t.groups.size())));
    return t;
}

} // namespace

ReportTemplate parseReportTemplate(const QString &text, const QString &fileName)
{
    try {
        return readTemplate(text);
    } catch (const LineFault &fault) {
        // The file name and the fault go in through one arg call, so a %3 within the file name is
        // not taken for a placeholder.
        throw ReportError(ReportError::FormulaError,
                          fileName.isEmpty()
                              ? QStringLiteral("Linje %1 i rapportfilen: %2").arg(fault.line).arg(fault.what)
                              : QStringLiteral("Linje %1 i rapportfilen '%2': %3").arg(fault.line).arg(fileName, fault.what));
    }
}

QStringList templateFields(const ReportTemplate &t)
{
    QStringList fields;
    auto band = [&fields](const ReportBand &b) {
        for (const ReportBandLine &l : b) {
            if (l.condition)
                collectFields(*l.condition, fields);
            for (const ReportSegment &s : l.segments) {
                if (s.expr)
                    collectFields(*s.expr, fields);
            }
        }
    };
    band(t.reportHeader);
    band(t.pageHeader);
    for (const auto &b : t.groupHeaders)
        band(b);
    band(t.detail);
    for (const auto &b : t.groupFooters)
        band(b);
    band(t.pageFooter);
    band(t.reportFooter);
    // Every formula counts, also one that no band uses.
    for (const auto &[name, text] : t.formulas)
        collectFields(*parseReportExpression(text), fields);
    if (t.select)
        collectFields(*t.select, fields);
    for (const QString &s : t.sort + t.groups) {
        // Keeps what stands before the first space, so "Sales.SalesDate DESC" gives
        // Sales.SalesDate.
        const QString field = s.section(QLatin1Char(' '), 0, 0);
        if (!fields.contains(field, Qt::CaseInsensitive))
            fields << field;
    }
    return fields;
}

} // namespace br
