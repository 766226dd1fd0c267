#include "TextCollation.h"

#include "TextOrder.h"

#include <QChar>
#include <QString>

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace br {

namespace {

// Decodes one UTF-8 character; invalid bytes pass as themselves.
char32_t nextChar(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return c;
    }
    for (int i = 0; i < extra; ++i) {
        if (p >= end || (*p & 0xC0) != 0x80)
            return c;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

int compareNoCase(void *, int len1, const void *s1, int len2, const void *s2)
{
    auto *p1 = static_cast<const unsigned char *>(s1);
    auto *p2 = static_cast<const unsigned char *>(s2);
    const unsigned char *e1 = p1 + len1;
    const unsigned char *e2 = p2 + len2;
    while (p1 < e1 && p2 < e2) {
        if (*p1 < 0x80 && *p2 < 0x80 && *p1 == *p2) {
            ++p1;
            ++p2;
            continue;
        }
        const quint32 w1 = textSortWeight(nextChar(p1, e1));
        const quint32 w2 = textSortWeight(nextChar(p2, e2));
        if (w1 != w2)
            return w1 < w2 ? -1 : 1;
    }
    if (p1 < e1)
        return 1;
    if (p2 < e2)
        return -1;
    return 0;
}

std::vector<quint32> weights(const unsigned char *p, int len)
{
    std::vector<quint32> out;
    out.reserve(len);
    const unsigned char *end = p + len;
    while (p < end)
        out.push_back(textSortWeight(nextChar(p, end)));
    return out;
}

// One element of a LIKE pattern: a run of any characters, any one
// character, or one character (by its sort weight).
struct PatternItem
{
    enum Kind { AnyRun, AnyOne, Char } kind;
    quint32 weight = 0;
};

// Wild cards of both the engine's forms: * and % for any run, ? and _ for one
// character. An escape character makes the next one literal.
std::vector<PatternItem> compilePattern(const std::vector<quint32> &pat, quint32 escape, bool hasEscape)
{
    const quint32 star = textSortWeight(U'*'), percent = textSortWeight(U'%');
    const quint32 question = textSortWeight(U'?'), underscore = textSortWeight(U'_');
    std::vector<PatternItem> out;
    out.reserve(pat.size());
    for (size_t i = 0; i < pat.size(); ++i) {
        const quint32 pc = pat[i];
        if (hasEscape && pc == escape && i + 1 < pat.size()) {
            out.push_back({PatternItem::Char, pat[++i]});
        } else if (pc == star || pc == percent) {
            if (out.empty() || out.back().kind != PatternItem::AnyRun)
                out.push_back({PatternItem::AnyRun, 0});
        } else if (pc == question || pc == underscore) {
            out.push_back({PatternItem::AnyOne, 0});
        } else {
            out.push_back({PatternItem::Char, pc});
        }
    }
    return out;
}

// Greedy matching that goes back only to the last run wild card: a later run
// can take any text an earlier one would have left it, so no earlier choice
// needs trying again. At most pattern length times text length steps.
bool likeMatch(const std::vector<PatternItem> &pat, const std::vector<quint32> &txt)
{
    size_t p = 0, t = 0;
    size_t runAt = pat.size(); // the last run wild card passed, none yet
    size_t runText = 0;        // where the text after it was tried from
    while (t < txt.size()) {
        if (p < pat.size() && pat[p].kind == PatternItem::AnyRun) {
            runAt = p++;
            runText = t;
        } else if (p < pat.size() && (pat[p].kind == PatternItem::AnyOne || pat[p].weight == txt[t])) {
            ++p;
            ++t;
        } else if (runAt < pat.size()) {
            // The run takes one character more.
            p = runAt + 1;
            t = ++runText;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p].kind == PatternItem::AnyRun)
        ++p;
    return p == pat.size();
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // like(pattern, text[, escape])
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *pat = sqlite3_value_text(argv[0]);
    const int patLen = sqlite3_value_bytes(argv[0]);
    const auto *txt = sqlite3_value_text(argv[1]);
    const int txtLen = sqlite3_value_bytes(argv[1]);
    quint32 escape = 0;
    bool hasEscape = false;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const auto *e = sqlite3_value_text(argv[2]);
        const int eLen = sqlite3_value_bytes(argv[2]);
        if (eLen > 0) {
            const unsigned char *p = e;
            escape = textSortWeight(nextChar(p, e + eLen));
            hasEscape = true;
        }
    }
    const bool m = likeMatch(compilePattern(weights(pat, patLen), escape, hasEscape), weights(txt, txtLen));
    sqlite3_result_int(ctx, m ? 1 : 0);
}

void caseFunction(sqlite3_context *ctx, int, sqlite3_value **argv, bool upper)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                        sqlite3_value_bytes(argv[0]));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void ucaseFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    caseFunction(ctx, argc, argv, true);
}

void lcaseFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    caseFunction(ctx, argc, argv, false);
}

void nzFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL)
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_int(ctx, 0);
}

} // namespace

void registerTextFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_collation(db, "NOCASE_NO", SQLITE_UTF8, nullptr, compareNoCase);
    sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
    for (const char *name : {"ucase", "upper"})
        sqlite3_create_function(db, name, 1, flags, nullptr, ucaseFunction, nullptr, nullptr);
    for (const char *name : {"lcase", "lower"})
        sqlite3_create_function(db, name, 1, flags, nullptr, lcaseFunction, nullptr, nullptr);
    sqlite3_create_function(db, "nz", 1, flags, nullptr, nzFunction, nullptr, nullptr);
    sqlite3_create_function(db, "nz", 2, flags, nullptr, nzFunction, nullptr, nullptr);
}

} // namespace br
