#include "SqlDialect.h"

#include "ColumnTypes.h"

#include <QDateTime>
#include <QStringList>

#include <vector>

namespace br {

namespace {

enum class Tok { Space, Word, Number, Quoted, Punct, Other };

struct Token
{
    Tok kind;
    QString text;
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// A #date# literal of the engine: month/day/year, or ISO; with an optional time.
bool parseDateLiteral(const QString &body, QString *iso)
{
    const QString t = body.trimmed();
    static const char *const formats[] = {
        "M/d/yyyy", "M/d/yyyy H:mm:ss", "M/d/yyyy H:mm", "M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP",
        "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm",
    };
    for (const char *f : formats) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid()) {
            *iso = dateToStorage(dt);
            return true;
        }
    }
    return false;
}

std::vector<Token> tokenize(const QString &sql)
{
    std::vector<Token> out;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            out.push_back({Tok::Space, sql.mid(start, i - start)});
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Tok::Quoted, sql.mid(start, i - start)});
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            out.push_back({Tok::Space, sql.mid(start, i - start)});
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int endc = sql.indexOf(QLatin1String("*/"), i + 2);
            i = endc < 0 ? n : endc + 2;
            out.push_back({Tok::Space, sql.mid(start, i - start)});
        } else if (c == u'#') {
            const int close = sql.indexOf(u'#', i + 1);
            QString iso;
            if (close > i && parseDateLiteral(sql.mid(i + 1, close - i - 1), &iso)) {
                out.push_back({Tok::Quoted, QLatin1Char('\'') + iso + QLatin1Char('\'')});
                i = close + 1;
            } else {
                ++i;
                out.push_back({Tok::Other, QStringLiteral("#")});
            }
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && (isWordChar(sql[i]) || sql[i] == u'.'))
                ++i;
            out.push_back({Tok::Number, sql.mid(start, i - start)});
        } else if (isWordChar(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            out.push_back({Tok::Word, sql.mid(start, i - start)});
        } else {
            ++i;
            out.push_back({Tok::Punct, QString(c)});
        }
    }
    return out;
}

bool is(const Token &t, const char *word)
{
    return t.kind == Tok::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Index of the next token that is not white space, or -1.
int nextSignificant(const std::vector<Token> &toks, int from)
{
    for (int k = from; k < int(toks.size()); ++k) {
        if (toks[k].kind != Tok::Space)
            return k;
    }
    return -1;
}

int prevSignificant(const std::vector<Token> &toks, int from)
{
    for (int k = from; k >= 0; --k) {
        if (toks[k].kind != Tok::Space)
            return k;
    }
    return -1;
}

// Whether the text may hold one of the forms translateSql changes: & and
// #date#, and the words TRUE, FALSE, DELETE and TOP. Most of the system's
// queries hold none and are passed through without being taken apart.
bool mayHoldEngineForms(const QString &sql)
{
    const QStringView text(sql);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'&' || c == u'#')
            return true;
        const char16_t lower = c | 0x20;
        if (lower != u't' && lower != u'f' && lower != u'd')
            continue;
        const QStringView rest = text.mid(i);
        for (const char *word : {"true", "top", "false", "delete"}) {
            if (rest.startsWith(QLatin1String(word), Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

} // namespace

QString translateSql(const QString &sql)
{
    if (!mayHoldEngineForms(sql))
        return sql;
    std::vector<Token> toks = tokenize(sql);
    QString limit;
    int depth = 0;
    bool seenSelect = false;
    for (int k = 0; k < int(toks.size()); ++k) {
        Token &t = toks[k];
        if (t.kind == Tok::Punct) {
            if (t.text == QLatin1String("("))
                ++depth;
            else if (t.text == QLatin1String(")"))
                --depth;
            else if (t.text == QLatin1String("&"))
                t.text = QStringLiteral("||");
            continue;
        }
        if (t.kind != Tok::Word)
            continue;
        const int prev = prevSignificant(toks, k - 1);
        const bool qualified = prev >= 0 && toks[prev].kind == Tok::Punct && toks[prev].text == QLatin1String(".");
        if (!qualified && is(t, "TRUE")) {
            t = {Tok::Number, QStringLiteral("-1")};
        } else if (!qualified && is(t, "FALSE")) {
            t = {Tok::Number, QStringLiteral("0")};
        } else if (is(t, "DELETE")) {
            // DELETE * FROM t, DELETE t.* FROM t
            int a = nextSignificant(toks, k + 1);
            if (a < 0)
                continue;
            int b = a;
            if (toks[a].kind == Tok::Word || toks[a].kind == Tok::Quoted) {
                const int dot = nextSignificant(toks, a + 1);
                if (dot < 0 || toks[dot].text != QLatin1String("."))
                    continue;
                b = nextSignificant(toks, dot + 1);
                if (b < 0)
                    continue;
            }
            if (toks[b].text != QLatin1String("*"))
                continue;
            const int from = nextSignificant(toks, b + 1);
            if (from < 0 || !is(toks[from], "FROM"))
                continue;
            for (int r = a; r <= b; ++r)
                toks[r] = {Tok::Space, QString()};
        } else if (is(t, "SELECT") && depth == 0 && !seenSelect) {
            seenSelect = true;
            int a = nextSignificant(toks, k + 1);
            if (a >= 0 && (is(toks[a], "DISTINCT") || is(toks[a], "ALL")))
                a = nextSignificant(toks, a + 1);
            if (a >= 0 && is(toks[a], "TOP")) {
                const int num = nextSignificant(toks, a + 1);
                if (num >= 0 && toks[num].kind == Tok::Number) {
                    limit = toks[num].text;
                    toks[a] = {Tok::Space, QString()};
                    toks[num] = {Tok::Space, QString()};
                }
            }
        }
    }
    QString out;
    out.reserve(sql.size() + 16);
    for (const Token &t : toks)
        out += t.text;
    if (!limit.isEmpty()) {
        while (!out.isEmpty() && (out.back().isSpace() || out.back() == u';'))
            out.chop(1);
        out += QLatin1String(" LIMIT ") + limit;
    }
    return out;
}

} // namespace br
