/*
 * Cuts SQL text into tokens that lie end to end, and builds on them a statement splitter and a
 * look at a statement's first token that matters. The tokenizer picks a token's kind from the one
 * or two characters at m_pos, runs to its end and leaves m_pos there for the next call. The other
 * functions read through it, so quotes and comments are recognised in one place. Tokens are
 * offsets and statements are views, so the caller's text has to live as long as they are used.
 */
#include "db/SqlTokens.h"

namespace br {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// What an engine date literal holds between its # signs: 2/3/2024,
// 2024-02-03 14:05, 2/3/2024 2:05:00 PM.
bool isDateChar(QChar c)
{
    if (c.isDigit())
        return true;
    switch (c.unicode()) {
    case u'/': case u'-': case u':': case u'.': case u' ':
    case u'a': case u'A': case u'p': case u'P': case u'm': case u'M':
        return true;
    default:
        return false;
    }
}

} // namespace

bool SqlTokenizer::next(SqlToken *token)
{
    const qsizetype n = m_sql.size();
    qsizetype i = m_pos;
    if (i >= n)
        return false;
    const QChar c = m_sql[i];
    const QChar after = i + 1 < n ? m_sql[i + 1] : QChar();
    SqlTokenKind kind;
    if (c.isSpace()) {
        kind = SqlTokenKind::Space;
        while (i < n && m_sql[i].isSpace())
            ++i;
    } else if (c == u'-' && after == u'-') {
        kind = SqlTokenKind::Comment;
        while (i < n && m_sql[i] != u'\n')
            ++i;
    } else if (c == u'/' && after == u'*') {
        kind = SqlTokenKind::Comment;
        const qsizetype close = m_sql.indexOf(QLatin1String("*/"), i + 2);
        i = close < 0 ? n : close + 2;
    } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
        kind = c == u'\'' ? SqlTokenKind::Text : SqlTokenKind::Name;
        const QChar close = c == u'[' ? QChar(u']') : c;
        ++i;
        while (i < n) {
            if (m_sql[i] == close) {
                // A doubled quote stands for one; brackets have no escape.
                if (close != u']' && i + 1 < n && m_sql[i + 1] == close) {
                    // Stepping over both quotes keeps 'it''s' one token of 7 characters.
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
    } else if (c == u'#') {
        kind = SqlTokenKind::Punct;
        ++i;
        qsizetype j = i;
        bool digit = false;
        // Looks ahead with j and leaves i just past the #. Without a digit and a closing # within
        // 32 characters, only the # is taken, as Punct, and what follows is read afresh.
        while (j < n && j - i < 32 && isDateChar(m_sql[j])) {
            digit = digit || m_sql[j].isDigit();
            ++j;
        }
        if (digit && j < n && m_sql[j] == u'#') {
            kind = SqlTokenKind::Date;
            i = j + 1;
        }
    } else if (c.isDigit() || (c == u'.' && after.isDigit())) {
        kind = SqlTokenKind::Number;
        // Letters are taken too, so 1e5 and 0x1F are one token, while 1e-5 gives 1e, - and 5.
        while (i < n && (isWordChar(m_sql[i]) || m_sql[i] == u'.'))
            ++i;
    } else if (isWordChar(c)) {
        kind = SqlTokenKind::Word;
        while (i < n && isWordChar(m_sql[i]))
            ++i;
    } else {
        kind = SqlTokenKind::Punct;
        ++i;
    }
    token->kind = kind;
    token->start = m_pos;
    token->length = i - m_pos;
    m_pos = i;
    return true;
}

bool SqlTokenizer::nextSignificant(SqlToken *token)
{
    while (next(token)) {
        if (token->significant())
            return true;
    }
    return false;
}

std::vector<SqlToken> sqlTokens(QStringView sql)
{
    std::vector<SqlToken> out;
    SqlTokenizer tokenizer(sql);
    SqlToken t;
    while (tokenizer.next(&t))
        out.push_back(t);
    return out;
}

std::vector<QStringView> splitSqlStatements(QStringView sql)
{
    std::vector<QStringView> out;
    SqlTokenizer tokenizer(sql);
    SqlToken t;
    qsizetype start = 0;
    int words = 0;        // significant tokens of the statement so far
    bool trigger = false; // CREATE [TEMP] TRIGGER: its body holds semicolons
    bool inBody = false;
    int cases = 0;        // CASE ... END open in the body
    bool afterEnd = false; // the body's END was the last token
    while (tokenizer.nextSignificant(&t)) {
        if (isPunct(sql, t, u';')) {
            // Within a trigger a semicolon ends the statement only straight after the body's END;
            // the others part the statements of the body.
            if (trigger && !(inBody && afterEnd))
                continue;
            if (words > 0)
                out.push_back(sql.mid(start, t.start - start));
            start = t.end();
            words = 0;
            trigger = inBody = afterEnd = false;
            cases = 0;
            continue;
        }
        if (words == 0) {
            trigger = false;
        } else if (words <= 2 && isWord(sql, t, QLatin1String("TRIGGER"))) {
            trigger = true;
        }
        // CREATE counts 1 and TEMP 2, so TRIGGER is looked for only as the second or third token.
        // A later TRIGGER, say as a column name, changes nothing.
        if (words == 0 && !isWord(sql, t, QLatin1String("CREATE")))
            words = 3; // no trigger: past the words that could say so
        else
            ++words;
        afterEnd = false;
        if (trigger && isWord(sql, t, QLatin1String("BEGIN"))) {
            inBody = true;
        } else if (inBody && isWord(sql, t, QLatin1String("CASE"))) {
            ++cases;
        } else if (inBody && isWord(sql, t, QLatin1String("END"))) {
            // An END closes the innermost open CASE first; only one with no CASE open ends the
            // body.
            if (cases > 0)
                --cases;
            else
                afterEnd = true;
        }
    }
    if (words > 0)
        out.push_back(sql.mid(start));
    return out;
}

bool leadingToken(QStringView sql, SqlToken *token)
{
    SqlTokenizer tokenizer(sql);
    while (tokenizer.nextSignificant(token)) {
        // Parentheses are passed over so that ((SELECT gives SELECT.
        if (!isPunct(sql, *token, u'('))
            return true;
    }
    return false;
}

} // namespace br
