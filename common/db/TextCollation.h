#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

struct sqlite3;

namespace br {

// Registers the text collation NOCASE_NO and the functions (like, ucase,
// lcase, nz, and br_like_low/br_like_high, the bounds of a LIKE pattern's
// index range) on a handle. The loadable extension for the sqlite3 tool
// registers the same, from this same code.
void registerTextFunctions(sqlite3 *db);

// Two UTF-8 texts in the order of NOCASE_NO: negative, 0 or positive.
int compareText(const char *a, int aLen, const char *b, int bLen);

// A LIKE pattern of the engine's forms (* and % any run, ? and _ any one
// character, no regard to case), compiled once for many texts.
class LikePattern
{
public:
    // escape 0: none.
    LikePattern(const char *utf8, int len, char32_t escape = 0);

    // At most pattern length times text length steps; reads the text as it
    // goes and allocates nothing.
    bool matches(const char *utf8, int len) const;

    char32_t escape() const { return m_escape; }

    struct Item
    {
        enum Kind { AnyRun, AnyOne, Char } kind;
        quint32 weight = 0;
        // For a character: the ASCII bytes that have its weight (none when it
        // is not an ASCII weight), so a run wild card before it can pass
        // every other ASCII byte without decoding.
        unsigned char lower = 0, upper = 0;
        bool asciiWeight = false;
        // The characters the pattern needs from this item on: the text's
        // bytes left can be no fewer.
        int needs = 0;
    };

private:
    std::vector<Item> m_items;
    char32_t m_escape = 0;
};

// The texts a pattern without an escape can match lie in [low, high) in the
// collation's order: low is the pattern's fixed start, high the same with its
// last character raised ("" when no text is higher). False when the pattern
// starts with a wild card.
bool likeRange(const char *utf8, int len, std::string *low, std::string *high);

} // namespace br
