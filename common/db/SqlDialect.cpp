/*
 * Rewrites SQL of the engine's dialect into SQLite's: & becomes ||, date literals become quoted
 * text, TRUE and FALSE become numbers, the star of a DELETE goes and TOP n turns into a closing
 * LIMIT n. translateSql first scans the text cheaply and returns it as it is when none of these
 * can occur. Otherwise it splits the text into tokens, notes changes by token index in one pass,
 * and joins the result at the end. The tokens hold positions in the original text, so that text
 * must stay unaltered until then.
 */
#include "db/SqlDialect.h"

#include "db/ColumnTypes.h"
#include "db/SqlTokens.h"

#include <QDateTime>

#include <vector>

namespace br {

namespace {

// A #date# literal of the engine: month/day/year, or ISO; with an optional
// time. Only the one form the text's separators name is tried, so a stray
// "#1#" costs a scan, not a parse of every form.
bool parseDateLiteral(QStringView body, QString *iso)
{
    const QString t = body.trimmed().toString();
    int slashes = 0, dashes = 0, colons = 0;
    for (QChar c : t) {
        slashes += c == u'/';
        dashes += c == u'-';
        colons += c == u':';
    }
    const bool clock12 = t.endsWith(QLatin1String("AM"), Qt::CaseInsensitive) || t.endsWith(QLatin1String("PM"), Qt::CaseInsensitive);
    // Stays null when the separators name no known form; the literal is then refused and the
    // caller keeps its text.
    const char *format = nullptr;
    if (slashes == 2 && dashes == 0) {
        // Picked by clock and number of colons: two slashes, one colon and a closing PM give
        // M/d/yyyy h:mm AP. AM or PM without a time has no form, hence the null entry.
        static const char *const american[2][3] = {{"M/d/yyyy", "M/d/yyyy H:mm", "M/d/yyyy H:mm:ss"},
                                                   {nullptr, "M/d/yyyy h:mm AP", "M/d/yyyy h:mm:ss AP"}};
        // The bound on colons keeps the index inside the table.
        format = colons <= 2 ? american[clock12][colons] : nullptr;
    } else if (dashes == 2 && slashes == 0 && !clock12) {
        static const char *const iso8601[3] = {"yyyy-MM-dd", "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss"};
        format = colons <= 2 ? iso8601[colons] : nullptr;
    }
    if (!format)
        return false;
    // The separators only choose the form; a month 13 or a day 40 is found out here.
    const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
    if (!dt.isValid())
        return false;
    *iso = dateToStorage(dt);
    return true;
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
        // Setting this bit turns an ASCII capital into its small letter, so one comparison serves
        // both cases and most characters are passed over before any word is compared.
        const char16_t lower = c | 0x20;
        if (lower != u't' && lower != u'f' && lower != u'd')
            continue;
        // No word boundary is asked for: the "top" in "stop" counts too. A false hit costs only
        // the splitting into tokens, while a miss would leave a form untranslated.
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
    // Kept apart from the replacement because a blanked token has an empty one, which must not
    // read as unchanged.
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
            // Tied to the last significant token, the LIMIT comes before the semicolon and any
            // blanks that follow.
            appended[size_t(lastSignificant)] = QLatin1String(" LIMIT ") + limit;
            // At the end of the text the closing semicolon and blanks go.
            if (semicolon < 0 || nextSignificant(semicolon + 1) < 0) {
                // Walks back from the end and stops at the first token that is neither blank nor
                // semicolon. "SELECT TOP 5 a FROM t;" thus ends in "FROM t LIMIT 5".
                for (int k = count - 1; k > lastSignificant; --k) {
                    const SqlToken &t = toks[size_t(k)];
                    if (t.kind != SqlTokenKind::Space && !isPunct(text, t, u';'))
                        break;
                    blank(k);
                }
            }
        }
        // Each statement starts afresh, so a TOP in one sets no LIMIT on the next.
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
        // Saved before previous moves on to this token; the test for a qualified name needs the
        // one before.
        const int prev = previous;
        previous = k;
        // Handled before lastSignificant is set, so that a closing semicolon never becomes the
        // token the LIMIT is put after.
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
            // Start and length are trimmed by the # at either end. A literal that does not parse
            // is copied out as written.
            if (parseDateLiteral(text.mid(t.start + 1, t.length - 2), &iso)) {
                replacement[size_t(k)] = QLatin1Char('\'') + iso + QLatin1Char('\'');
                changed[size_t(k)] = true;
            }
            continue;
        }
        if (t.kind != SqlTokenKind::Word)
            continue;
        // After a dot the word is a field's name, as in t.True, and must not become a number.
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
            // In "DELETE FROM t" the word FROM is taken for a name here; no dot follows it, so the
            // statement stays as it is.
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
            // Nothing is blanked until the FROM after the star is seen, so other uses of the word
            // DELETE keep their text.
            const int from = nextSignificant(b + 1);
            if (from < 0 || !isWord(text, toks[size_t(from)], QLatin1String("FROM")))
                continue;
            // From the name, if there is one, to the star, with any blanks between: for a bare
            // star a and b are the same token.
            for (int r = a; r <= b; ++r)
                blank(r);
        } else if (isWord(text, t, QLatin1String("SELECT")) && depth == 0 && !seenSelect) {
            // A LIMIT holds for the whole statement, so only its first SELECT outside parentheses
            // is looked at for a TOP.
            seenSelect = true;
            int a = nextSignificant(k + 1);
            if (a >= 0 && (isWord(text, toks[size_t(a)], QLatin1String("DISTINCT")) || isWord(text, toks[size_t(a)], QLatin1String("ALL"))))
                a = nextSignificant(a + 1);
            if (a >= 0 && isWord(text, toks[size_t(a)], QLatin1String("TOP"))) {
                const int num = nextSignificant(a + 1);
                // Without a number after it, TOP may be a column's name, as in "SELECT Top FROM
                // t", and is kept.
                if (num >= 0 && toks[size_t(num)].kind == SqlTokenKind::Number) {
                    limit = tokenText(text, toks[size_t(num)]).toString();
                    blank(a);
                    blank(num);
                }
            }
        }
    }
    // Closes a last statement that has no semicolon; after one that had, the limit is already
    // empty and this adds nothing.
    endStatement(-1);

    QString out;
    out.reserve(sql.size() + 16);
    for (int k = 0; k < count; ++k) {
        const SqlToken &t = toks[size_t(k)];
        if (changed[size_t(k)])
            out += replacement[size_t(k)];
        else
            out += tokenText(text, t);
        // Added whether or not the token itself changed: "SELECT TOP 1 TRUE" ends in "-1 LIMIT 1",
        // both from its last token.
        out += appended[size_t(k)];
    }
    return out;
}

} // namespace br
