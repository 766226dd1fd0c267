#include "SqlDialect.h"

#include "ColumnTypes.h"
#include "SqlTokens.h"

#include <QDateTime>

#include <vector>

namespace br {

namespace {

// A #date# literal of the engine: month/day/year, or ISO; with an optional time.
bool parseDateLiteral(QStringView body, QString *iso)
{
    const QString t = body.trimmed().toString();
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
    const QStringView text(sql);
    const std::vector<SqlToken> toks = sqlTokens(text);
    const size_t size = toks.size();
    const int count = int(size);
    // Per token: its new text (when `changed`), and text to put after it.
    std::vector<QString> replacement(size);
    std::vector<bool> changed(size, false);
    std::vector<QString> appended(size);
    const auto blank = [&](int k) {
        replacement[size_t(k)].clear();
        changed[size_t(k)] = true;
    };
    const auto nextSignificant = [&](int from) {
        for (int k = from; k < count; ++k) {
            if (toks[size_t(k)].significant())
                return k;
        }
        return -1;
    };

    // State of the statement being read.
    int depth = 0;
    bool seenSelect = false;
    QString limit;
    int lastSignificant = -1; // its last token other than the closing semicolon
    // TOP n becomes LIMIT n after the statement's last token.
    const auto endStatement = [&](int semicolon) {
        if (!limit.isEmpty() && lastSignificant >= 0) {
            appended[size_t(lastSignificant)] = QLatin1String(" LIMIT ") + limit;
            // At the end of the text the closing semicolon and blanks go.
            if (semicolon < 0 || nextSignificant(semicolon + 1) < 0) {
                for (int k = count - 1; k > lastSignificant; --k) {
                    const SqlToken &t = toks[size_t(k)];
                    if (t.kind != SqlTokenKind::Space && !isPunct(text, t, u';'))
                        break;
                    blank(k);
                }
            }
        }
        depth = 0;
        seenSelect = false;
        limit.clear();
        lastSignificant = -1;
    };

    int previous = -1; // the previous significant token
    for (int k = 0; k < count; ++k) {
        const SqlToken &t = toks[size_t(k)];
        if (!t.significant())
            continue;
        const int prev = previous;
        previous = k;
        if (isPunct(text, t, u';')) {
            endStatement(k);
            continue;
        }
        lastSignificant = k;
        if (t.kind == SqlTokenKind::Punct) {
            const QChar c = text[t.start];
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                --depth;
            } else if (c == u'&') {
                replacement[size_t(k)] = QStringLiteral("||");
                changed[size_t(k)] = true;
            }
            continue;
        }
        if (t.kind == SqlTokenKind::Date) {
            QString iso;
            if (parseDateLiteral(text.mid(t.start + 1, t.length - 2), &iso)) {
                replacement[size_t(k)] = QLatin1Char('\'') + iso + QLatin1Char('\'');
                changed[size_t(k)] = true;
            }
            continue;
        }
        if (t.kind != SqlTokenKind::Word)
            continue;
        const bool qualified = prev >= 0 && isPunct(text, toks[size_t(prev)], u'.');
        if (!qualified && isWord(text, t, QLatin1String("TRUE"))) {
            replacement[size_t(k)] = QStringLiteral("-1");
            changed[size_t(k)] = true;
        } else if (!qualified && isWord(text, t, QLatin1String("FALSE"))) {
            replacement[size_t(k)] = QStringLiteral("0");
            changed[size_t(k)] = true;
        } else if (isWord(text, t, QLatin1String("DELETE"))) {
            // DELETE * FROM t, DELETE t.* FROM t
            const int a = nextSignificant(k + 1);
            if (a < 0)
                continue;
            int b = a;
            const SqlToken &ta = toks[size_t(a)];
            if (ta.kind == SqlTokenKind::Word || ta.kind == SqlTokenKind::Name) {
                const int dot = nextSignificant(a + 1);
                if (dot < 0 || !isPunct(text, toks[size_t(dot)], u'.'))
                    continue;
                b = nextSignificant(dot + 1);
                if (b < 0)
                    continue;
            }
            if (!isPunct(text, toks[size_t(b)], u'*'))
                continue;
            const int from = nextSignificant(b + 1);
            if (from < 0 || !isWord(text, toks[size_t(from)], QLatin1String("FROM")))
                continue;
            for (int r = a; r <= b; ++r)
                blank(r);
        } else if (isWord(text, t, QLatin1String("SELECT")) && depth == 0 && !seenSelect) {
            seenSelect = true;
            int a = nextSignificant(k + 1);
            if (a >= 0 && (isWord(text, toks[size_t(a)], QLatin1String("DISTINCT")) || isWord(text, toks[size_t(a)], QLatin1String("ALL"))))
                a = nextSignificant(a + 1);
            if (a >= 0 && isWord(text, toks[size_t(a)], QLatin1String("TOP"))) {
                const int num = nextSignificant(a + 1);
                if (num >= 0 && toks[size_t(num)].kind == SqlTokenKind::Number) {
                    limit = tokenText(text, toks[size_t(num)]).toString();
                    blank(a);
                    blank(num);
                }
            }
        }
    }
    endStatement(-1);

    QString out;
    out.reserve(sql.size() + 16);
    for (int k = 0; k < count; ++k) {
        const SqlToken &t = toks[size_t(k)];
        if (changed[size_t(k)])
            out += replacement[size_t(k)];
        else
            out += tokenText(text, t);
        out += appended[size_t(k)];
    }
    return out;
}

} // namespace br
