#include "db/TextCollation.h"

#include "base/TextOrder.h"

#include <QChar>
#include <QString>

#ifdef BR_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#include <array>
#include <cstring>

namespace br {

namespace {

// Decodes one UTF-8 character; invalid bytes pass as themselves.
inline char32_t nextChar(const unsigned char *&p, const unsigned char *end)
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

// The weights of the first 256 characters (Norwegian letters among them),
// without a call into Qt's case tables.
const std::array<quint32, 256> latin1Weights = [] {
    std::array<quint32, 256> w{};
    for (char32_t c = 0; c < 256; ++c)
        w[c] = textSortWeight(c);
    return w;
}();

// The sort weight of the character at p, p moved past it.
inline quint32 weightAt(const unsigned char *&p, const unsigned char *end)
{
    if (*p < 0x80)
        return latin1Weights[*p++];
    const char32_t c = nextChar(p, end);
    return c < 256 ? latin1Weights[c] : textSortWeight(c);
}

int compareNoCase(void *, int len1, const void *s1, int len2, const void *s2)
{
    return compareText(static_cast<const char *>(s1), len1, static_cast<const char *>(s2), len2);
}

// The smallest character (by its code) that sorts after every character of
// weight w; 0 when there is none.
char32_t characterAbove(char32_t ch)
{
    const quint32 w = textSortWeight(ch);
    // z, æ, ø and å are followed by æ, ø, å and then what follows z in the code.
    static const char32_t afterLetters[] = {U'æ', U'ø', U'å', U'{'};
    for (int i = 0; i < 4; ++i) {
        if (w == textSortWeight(U'z') + quint32(i))
            return afterLetters[i];
    }
    for (char32_t c = ch + 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        if (textSortWeight(c) > w)
            return c;
    }
    return 0;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isWildCard(char32_t c)
{
    return c == U'*' || c == U'%' || c == U'?' || c == U'_';
}

void deletePattern(void *p)
{
    delete static_cast<LikePattern *>(p);
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // like(pattern, text[, escape])
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    char32_t escape = 0;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const auto *e = sqlite3_value_text(argv[2]);
        const int eLen = sqlite3_value_bytes(argv[2]);
        if (eLen > 0) {
            const unsigned char *p = e;
            escape = nextChar(p, e + eLen);
        }
    }
    // SQLite keeps the compiled pattern of a constant pattern (a literal or a
    // bound parameter) for the statement's run, and drops it after each row
    // where the pattern is read from the row; an escape that changes from
    // row to row compiles it again.
    auto *kept = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!kept || kept->escape() != escape) {
        const auto *pat = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
        const int patLen = sqlite3_value_bytes(argv[0]);
        sqlite3_set_auxdata(ctx, 0, new LikePattern(pat, patLen, escape), deletePattern);
        kept = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
        if (!kept) {
            // Out of memory for SQLite's record of it: this row alone.
            const LikePattern once(pat, patLen, escape);
            sqlite3_result_int(ctx, once.matches(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])),
                                                 sqlite3_value_bytes(argv[1]))
                                        ? 1
                                        : 0);
            return;
        }
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    sqlite3_result_int(ctx, kept->matches(text, sqlite3_value_bytes(argv[1])) ? 1 : 0);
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

// br_like_low(pattern), br_like_high(pattern): the range of texts the pattern
// can match, for an index range beside the LIKE. Without a fixed start the
// range is every text ('' up to a blob, which sorts after any text).
void likeBound(sqlite3_context *ctx, sqlite3_value **argv, bool high)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char *pat = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    std::string low, up;
    if (!likeRange(pat, sqlite3_value_bytes(argv[0]), &low, &up)) {
        low.clear();
        up.clear();
    }
    if (!high)
        sqlite3_result_text(ctx, low.data(), int(low.size()), SQLITE_TRANSIENT);
    else if (up.empty())
        sqlite3_result_zeroblob(ctx, 0);
    else
        sqlite3_result_text(ctx, up.data(), int(up.size()), SQLITE_TRANSIENT);
}

void likeLowFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    likeBound(ctx, argv, false);
}

void likeHighFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    likeBound(ctx, argv, true);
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
    sqlite3_create_function(db, "br_like_low", 1, flags, nullptr, likeLowFunction, nullptr, nullptr);
    sqlite3_create_function(db, "br_like_high", 1, flags, nullptr, likeHighFunction, nullptr, nullptr);
}

int compareText(const char *a, int aLen, const char *b, int bLen)
{
    auto *p1 = reinterpret_cast<const unsigned char *>(a);
    auto *p2 = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *e1 = p1 + aLen;
    const unsigned char *e2 = p2 + bLen;
    while (p1 < e1 && p2 < e2) {
        if (*p1 < 0x80 && *p2 < 0x80 && *p1 == *p2) {
            ++p1;
            ++p2;
            continue;
        }
        const quint32 w1 = weightAt(p1, e1);
        const quint32 w2 = weightAt(p2, e2);
        if (w1 != w2)
            return w1 < w2 ? -1 : 1;
    }
    if (p1 < e1)
        return 1;
    if (p2 < e2)
        return -1;
    return 0;
}

// Wild cards of both the engine's forms: * and % for any run, ? and _ for one
// character. The escape character makes the next one literal.
LikePattern::LikePattern(const char *utf8, int len, char32_t escape) : m_escape(escape)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char *end = p + len;
    const auto character = [](quint32 weight) {
        Item item{Item::Char, weight};
        if (weight % 4 == 0 && weight / 4 < 0x80) {
            item.asciiWeight = true;
            item.lower = item.upper = static_cast<unsigned char>(weight / 4);
            if (item.lower >= 'a' && item.lower <= 'z')
                item.upper = static_cast<unsigned char>(item.lower - ('a' - 'A'));
        }
        return item;
    };
    while (p < end) {
        const char32_t c = nextChar(p, end);
        if (escape && textSortWeight(c) == textSortWeight(escape) && p < end) {
            m_items.push_back(character(textSortWeight(nextChar(p, end))));
        } else if (c == U'*' || c == U'%') {
            if (m_items.empty() || m_items.back().kind != Item::AnyRun)
                m_items.push_back({Item::AnyRun, 0});
        } else if (c == U'?' || c == U'_') {
            m_items.push_back({Item::AnyOne, 0});
        } else {
            m_items.push_back(character(textSortWeight(c)));
        }
    }
    int needs = 0;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (it->kind != Item::AnyRun)
            ++needs;
        it->needs = needs;
    }
}

// Greedy matching that goes back only to the last run wild card: a later run
// can take any text an earlier one would have left it, so no earlier choice
// needs trying again. At most pattern length times text length steps.
bool LikePattern::matches(const char *utf8, int len) const
{
    const Item *pat = m_items.data();
    const size_t n = m_items.size();
    const auto *t = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char *end = t + len;
    size_t p = 0;
    size_t runAt = n;                   // the last run wild card passed, none yet
    const unsigned char *runText = t;   // where the text after it was tried from
    while (t < end) {
        if (p < n) {
            const Item &item = pat[p];
            if (item.kind == Item::AnyRun) {
                runAt = p++;
                runText = t;
                continue;
            }
            if (item.kind == Item::Char && p == runAt + 1 && t == runText) {
                // Trying the character after a run: the run takes every
                // ASCII byte that cannot be it (an ASCII byte is one
                // character; any other byte is tried in full), as long as
                // the bytes left can hold the rest of the pattern. Where
                // they cannot, neither can they from any later start.
                if (end - t < item.needs)
                    return false;
                const unsigned char *last = end - item.needs;
                if (item.asciiWeight) {
                    while (t < last && *t < 0x80 && *t != item.lower && *t != item.upper)
                        ++t;
                } else {
                    while (t < last && *t < 0x80)
                        ++t;
                }
                runText = t;
            }
            const unsigned char *next = t;
            if (item.kind == Item::AnyOne) {
                nextChar(next, end);
                ++p;
                t = next;
                continue;
            }
            if (weightAt(next, end) == item.weight) {
                ++p;
                t = next;
                continue;
            }
        }
        if (runAt >= n)
            return false;
        // The run takes one character more.
        p = runAt + 1;
        nextChar(runText, end);
        t = runText;
    }
    while (p < n && pat[p].kind == Item::AnyRun)
        ++p;
    return p == n;
}

bool likeRange(const char *utf8, int len, std::string *low, std::string *high)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const unsigned char *end = p + len;
    const unsigned char *fixedEnd = p;
    char32_t last = 0;
    while (p < end) {
        const unsigned char *at = p;
        const char32_t c = nextChar(p, end);
        if (isWildCard(c)) {
            p = at;
            break;
        }
        last = c;
        fixedEnd = p;
    }
    if (fixedEnd == reinterpret_cast<const unsigned char *>(utf8))
        return false;
    low->assign(utf8, size_t(fixedEnd - reinterpret_cast<const unsigned char *>(utf8)));
    high->clear();
    const char32_t above = characterAbove(last);
    if (above) {
        // The start without its last character, then the raised one.
        const unsigned char *q = reinterpret_cast<const unsigned char *>(utf8);
        const unsigned char *lastAt = q;
        while (q < fixedEnd) {
            lastAt = q;
            nextChar(q, fixedEnd);
        }
        high->assign(utf8, size_t(lastAt - reinterpret_cast<const unsigned char *>(utf8)));
        appendUtf8(*high, above);
    }
    return true;
}

} // namespace br
