/*
 * Finds the LIKE comparisons in a translated statement that an index range can support, and writes
 * those ranges into its text. findLikeSites() has a Reader number the parameters, collect the
 * tables and then test each LIKE with siteAt(); doubt drops the site or the whole statement.
 * withLikeRanges() later splices the text at the offsets the sites recorded, so sites and plan
 * text must belong together. A literal pattern gets its bounds at once, while a parameter's are
 * worked out by SQL functions when its variant character is '1'.
 */
#include "db/LikeRanges.h"

#include "db/SqlTokens.h"
#include "db/TextCollation.h"

namespace br {

namespace {

struct Relation
{
    // Shared ownership keeps the table alive while columnOf() hands out a plain pointer to it.
    std::shared_ptr<const TableInfo> table;
    QString alias;
};

QString unquote(QStringView text, SqlTokenKind kind)
{
    if (kind != SqlTokenKind::Name || text.size() < 2)
        return text.toString();
    const QChar open = text.front();
    QString n = text.mid(1, text.size() - 2).toString();
    // A quote inside a quoted name is written twice, so "a""b" gives a"b; names in square brackets
    // have no such doubling.
    if (open != u'[')
        n.replace(QString(2, open), QString(open));
    return n;
}

QString sqlText(const std::string &utf8)
{
    QString t = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // Doubles the quotes so the bound stays one literal: it's becomes 'it''s'.
    t.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

bool oneOf(QStringView sql, const SqlToken &t, std::initializer_list<const char *> words)
{
    for (const char *w : words) {
        if (isWord(sql, t, QLatin1String(w)))
            return true;
    }
    return false;
}

// Words after a table name that are no alias.
const std::initializer_list<const char *> clauseWords = {
    "WHERE", "GROUP", "ORDER", "LIMIT", "HAVING", "UNION", "EXCEPT", "INTERSECT", "WINDOW", "ON", "USING",
    "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER", "SET", "VALUES", "DEFAULT", "SELECT",
    "INDEXED", "NOT", "RETURNING", "AS"};

class Reader
{
public:
    Reader(const QString &sql, const TableLookup &tableOf) : m_sql(sql), m_tableOf(tableOf)
    {
        // Only significant tokens are kept, so the tokens at k - 1 and k + 1 are true neighbours;
        // touching() still tells from the offsets whether something stood between them.
        for (const SqlToken &t : sqlTokens(m_sql)) {
            if (t.significant())
                m_toks.push_back(t);
        }
    }

    std::vector<SqlPlan::LikeSite> sites()
    {
        std::vector<SqlPlan::LikeSite> out;
        // Parameters and relations are read before the sites because siteAt() looks both up.
        if (m_toks.empty() || word(0, "WITH") || !readParameters() || !readRelations())
            return out;
        // The bounds leave a token on each side of the LIKE, which siteAt() relies on.
        for (size_t k = 1; k + 1 < m_toks.size(); ++k) {
            if (word(k, "LIKE")) {
                SqlPlan::LikeSite site;
                if (siteAt(k, &site))
                    out.push_back(std::move(site));
            }
        }
        return out;
    }

private:
    bool word(size_t k, const char *w) const { return k < m_toks.size() && isWord(m_sql, m_toks[k], QLatin1String(w)); }
    bool punct(size_t k, char16_t c) const { return k < m_toks.size() && isPunct(m_sql, m_toks[k], c); }
    bool nameToken(size_t k) const
    {
        return k < m_toks.size() && (m_toks[k].kind == SqlTokenKind::Word || m_toks[k].kind == SqlTokenKind::Name);
    }
    QStringView text(size_t k) const { return tokenText(m_sql, m_toks[k]); }
    QString name(size_t k) const { return unquote(text(k), m_toks[k].kind); }
    bool touching(size_t k) const { return k > 0 && k < m_toks.size() && m_toks[k].start == m_toks[k - 1].end(); }

    // Numbers the ? parameters as SQLite does; false with named ones.
    bool readParameters()
    {
        int highest = 0;
        for (size_t k = 0; k < m_toks.size(); ++k) {
            if ((punct(k, u':') || punct(k, u'@')) && touching(k + 1) && nameToken(k + 1))
                return false;
            if (m_toks[k].kind == SqlTokenKind::Word && text(k).startsWith(u'$'))
                return false;
            if (!punct(k, u'?'))
                continue;
            // A bare ? takes one more than the highest number so far: "?, ?5, ?" are numbered 1, 5
            // and 6.
            int n = highest + 1;
            if (touching(k + 1) && m_toks[k + 1].kind == SqlTokenKind::Number) {
                bool ok = false;
                n = text(k + 1).toInt(&ok);
                if (!ok || n <= 0)
                    return false;
            }
            highest = std::max(highest, n);
            m_parameterAt.emplace_back(k, n);
        }
        return true;
    }

    // The tables the statement reads or writes; false when one of them is
    // not a base table (a view, a sub-query, a table function).
    bool readRelations()
    {
        for (size_t k = 0; k < m_toks.size(); ++k) {
            const bool from = word(k, "FROM");
            const bool into = word(k, "INTO");
            // Counted only as the first word, since the UPDATE of an upsert is followed by SET and
            // not by a table.
            const bool update = k == 0 && word(k, "UPDATE");
            if (!from && !into && !update && !word(k, "JOIN"))
                continue;
            size_t j = k + 1;
            // Steps over OR and the conflict word, as in "UPDATE OR IGNORE t".
            if (update && word(j, "OR"))
                j += 2;
            for (;;) {
                // A parenthesis (a sub-query) or a name with a schema before it ends the reading
                // of the whole statement.
                if (!nameToken(j) || punct(j + 1, u'.'))
                    return false;
                Relation r;
                r.table = m_tableOf(name(j));
                if (!r.table)
                    return false;
                ++j;
                // After INTO a parenthesis opens the column list; elsewhere it makes the name a
                // table function.
                if (!into && punct(j, u'('))
                    return false;
                // Without AS, a following name counts as the alias unless it is in clauseWords: in
                // "FROM t WHERE" the WHERE is not taken for one.
                if (word(j, "AS") && nameToken(j + 1)) {
                    r.alias = name(j + 1);
                    j += 2;
                } else if (nameToken(j) && !oneOf(m_sql, m_toks[j], clauseWords)) {
                    r.alias = name(j);
                    ++j;
                }
                m_relations.push_back(std::move(r));
                if (!from || !punct(j, u','))
                    break;
                ++j;
            }
        }
        return !m_relations.empty();
    }

    // The column a name (with its qualifier, or "") stands for: -1 when not certain.
    int columnOf(const QString &qualifier, const QString &column, const TableInfo **table) const
    {
        const Relation *found = nullptr;
        for (const Relation &r : m_relations) {
            bool named;
            if (!qualifier.isEmpty()) {
                // Once a table has an alias, its own name no longer qualifies its columns, as in
                // SQL.
                named = r.alias.isEmpty() ? nameKey(r.table->name) == nameKey(qualifier)
                                          : nameKey(r.alias) == nameKey(qualifier);
            } else {
                named = r.table->column(column) >= 0;
            }
            if (!named)
                continue;
            if (found)
                return -1; // more than one could be meant
            found = &r;
        }
        if (!found)
            return -1;
        *table = found->table.get();
        // Can still be -1, when the qualifier fits a table that has no such column.
        return found->table->column(column);
    }

    // Fills the site and returns true only if the tokens around the LIKE at k prove that a lone
    // column is compared with a lone pattern. "x NOT LIKE" is refused, as the range describes the
    // rows that match.
    bool siteAt(size_t k, SqlPlan::LikeSite *site) const
    {
        // The column: [qualifier .] name, and what comes before it.
        if (!nameToken(k - 1) || word(k - 1, "NOT"))
            return false;
        size_t first = k - 1;
        QString qualifier;
        if (k >= 3 && punct(k - 2, u'.') && nameToken(k - 3)) {
            first = k - 3;
            qualifier = name(k - 3);
        }
        if (first > 0) {
            const SqlToken &before = m_toks[first - 1];
            const bool opens = isPunct(m_sql, before, u'(') || isPunct(m_sql, before, u',');
            // Another token before the column may be an operator that binds closer: in "a || b
            // LIKE 'x*'" the left side is a || b, not b.
            if (!opens && !oneOf(m_sql, before, {"WHERE", "AND", "OR", "NOT", "ON", "WHEN", "THEN", "ELSE", "HAVING", "SELECT"}))
                return false;
        }
        // The pattern: a text or a parameter, and what comes after it.
        size_t last = k + 1;
        int parameter = 0;
        if (punct(k + 1, u'?')) {
            for (const auto &[at, n] : m_parameterAt) {
                if (at == k + 1)
                    parameter = n;
            }
            // The number of "?2" is a token of its own and belongs to the parameter, so the site
            // ends after it.
            if (touching(k + 2) && m_toks[k + 2].kind == SqlTokenKind::Number)
                last = k + 2;
        } else if (m_toks[k + 1].kind != SqlTokenKind::Text) {
            return false;
        }
        if (last + 1 < m_toks.size()) {
            const SqlToken &after = m_toks[last + 1];
            const bool closes = isPunct(m_sql, after, u')') || isPunct(m_sql, after, u',') || isPunct(m_sql, after, u';');
            // Refuses patterns that go on, such as ? || 'x', where the token at k + 1 is only part
            // of the pattern.
            if (!closes && !oneOf(m_sql, after, {"AND", "OR", "ORDER", "GROUP", "LIMIT", "HAVING", "THEN", "WHEN", "ELSE",
                                                 "END", "UNION", "EXCEPT", "INTERSECT", "WINDOW"}))
                return false;
        }
        const TableInfo *table = nullptr;
        const int c = columnOf(qualifier, name(k - 1), &table);
        // Without text affinity a column may hold numbers, which SQLite orders before all text; a
        // text range would lose rows that LIKE finds.
        if (c < 0 || !table->textAffinity[size_t(c)])
            return false;

        site->start = m_toks[first].start;
        site->end = m_toks[last].end();
        // The spelling of the statement is kept, qualifier included, because the range repeats the
        // column.
        site->column = m_sql.mid(site->start, m_toks[k - 1].end() - site->start);
        if (parameter > 0) {
            site->parameter = parameter;
            // Written with its number because the pattern appears up to three times in the new
            // text, and each bare ? would count as a new parameter. The later bare ones keep their
            // numbers, as the highest is unchanged.
            site->pattern = QStringLiteral("?%1").arg(parameter);
            return true;
        }
        // Takes off the outer quotes and undoubles the inner ones, so the bounds come from the
        // text SQLite would compare.
        QString literal = text(k + 1).mid(1, text(k + 1).size() - 2).toString();
        literal.replace(QLatin1String("''"), QLatin1String("'"));
        const QByteArray utf8 = literal.toUtf8();
        std::string low, high;
        if (!likeRange(utf8.constData(), int(utf8.size()), &low, &high))
            return false; // no fixed start: the range would be every row
        site->pattern = text(k + 1).toString();
        site->low = sqlText(low);
        site->high = high.empty() ? QString() : sqlText(high);
        return true;
    }

    QString m_sql;
    // Held by reference, so the lookup must outlive the Reader; findLikeSites() uses both within
    // one expression.
    const TableLookup &m_tableOf;
    std::vector<SqlToken> m_toks;
    std::vector<std::pair<size_t, int>> m_parameterAt; // token, number
    std::vector<Relation> m_relations;
};

} // namespace

std::vector<SqlPlan::LikeSite> findLikeSites(const QString &sql, const TableLookup &tableOf)
{
    return Reader(sql, tableOf).sites();
}

QString withLikeRanges(const SqlPlan &plan, const QString &variant)
{
    if (plan.likeSites.empty())
        return plan.translated;
    QString out;
    qsizetype from = 0;
    qsizetype v = 0;
    // The sites must be in the order of the text, as sites() returns them, since each piece is
    // copied from the end of the one before.
    for (const SqlPlan::LikeSite &site : plan.likeSites) {
        QString low = site.low, high = site.high;
        if (site.parameter > 0) {
            // A variant too short for the sites counts as '0' for the rest, which leaves those
            // comparisons as they are.
            const bool prefixed = v < variant.size() && variant[v] == u'1';
            ++v;
            // `from` stays where it is, so the untouched comparison is copied along with the next
            // piece.
            if (!prefixed)
                continue;
            low = QStringLiteral("br_like_low(%1)").arg(site.pattern);
            high = QStringLiteral("br_like_high(%1)").arg(site.pattern);
        }
        out += QStringView(plan.translated).mid(from, site.start - from);
        // The brackets hold the parts together under a NOT or OR around them. All arguments go
        // into one arg() call, so a %1 inside a pattern is not taken for a place to fill.
        out += QStringLiteral("(%1 LIKE %2 AND %1 >= %3 COLLATE NOCASE_NO").arg(site.column, site.pattern, low);
        // Without a character above the start's last, no text is too high.
        if (!high.isEmpty())
            out += QStringLiteral(" AND %1 < %2 COLLATE NOCASE_NO").arg(site.column, high);
        out += QLatin1Char(')');
        from = site.end;
    }
    out += QStringView(plan.translated).mid(from);
    return out;
}

bool hasLikePrefix(const Value &pattern)
{
    // Without any characters there is no start to build a range from.
    if (pattern.isNull() || pattern.isEmpty())
        return false;
    if (!pattern.isText())
        return true; // a number's or a date's text starts with a digit or a sign
    const QByteArray utf8 = pattern.toText().toUtf8();
    std::string low, high;
    return likeRange(utf8.constData(), int(utf8.size()), &low, &high);
}

} // namespace br
