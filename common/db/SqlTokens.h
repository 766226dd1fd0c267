#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <vector>

namespace br {

enum class SqlTokenKind {
    Space,   // blanks
    Comment, // -- to the end of the line, or /* ... */
    Word,    // a name or key word: letters, digits, _ and $
    Number,
    Text,    // '...', with '' for a quote inside
    Name,    // a quoted name: "...", [...] or `...`
    Date,    // #...# holding digits, separators and AM/PM: the engine's date literal
    Punct,   // any other single character
};

struct SqlToken
{
    SqlTokenKind kind = SqlTokenKind::Space;
    qsizetype start = 0;
    qsizetype length = 0;

    bool significant() const { return kind != SqlTokenKind::Space && kind != SqlTokenKind::Comment; }
    qsizetype end() const { return start + length; }
};

// Takes SQL text apart a token at a time, the one reading of SQL that the
// dialect translation, the statement splitter and the query cursors' base
// table finder share. Quotes and comments left open run to the end of the
// text. The text must outlive the tokenizer.
class SqlTokenizer
{
public:
    explicit SqlTokenizer(QStringView sql) : m_sql(sql) {}

    // The next token; false at the end of the text.
    bool next(SqlToken *token);
    // The next token that is not a blank or a comment.
    bool nextSignificant(SqlToken *token);

private:
    QStringView m_sql;
    qsizetype m_pos = 0;
};

std::vector<SqlToken> sqlTokens(QStringView sql);

inline QStringView tokenText(QStringView sql, const SqlToken &t)
{
    return sql.mid(t.start, t.length);
}

// Whether the token is the key word, without regard to case.
inline bool isWord(QStringView sql, const SqlToken &t, QLatin1String word)
{
    return t.kind == SqlTokenKind::Word && tokenText(sql, t).compare(word, Qt::CaseInsensitive) == 0;
}

inline bool isPunct(QStringView sql, const SqlToken &t, char16_t c)
{
    return t.kind == SqlTokenKind::Punct && sql[t.start] == QChar(c);
}

// The statements of a text, split at the semicolons outside quotes, comments
// and a trigger's BEGIN ... END. The semicolons are left out, and so are
// statements of nothing but blanks and comments.
std::vector<QStringView> splitSqlStatements(QStringView sql);

// The first token of a statement that is not a blank, a comment or an
// opening parenthesis; false when there is none.
bool leadingToken(QStringView sql, SqlToken *token);

} // namespace br
