/*
 * Turns a criteria text into a tree of comparisons and tests rows against it, along with the
 * case-blind comparison and pattern match those tests use. RecordsetFilter::parse runs a Parser,
 * which pulls one Token at a time from a Lexer, builds Nodes by recursive descent and converts
 * each literal to the kind its field calls for. Faults of syntax travel inside as thrown QStrings
 * and leave parse as a RecordsetError quoting the criteria. matches hands a row to the root node,
 * whose eval walks the tree. Field positions are fixed while parsing, so rows must keep the column
 * order of the recordset given to parse.
 */
#include "recordset/RecordsetFilter.h"

#include "base/FieldConversion.h"
#include "base/NumberText.h"
#include "recordset/RecordsetFormats.h"
#include "base/TextOrder.h"

#include <QChar>
#include <QDateTime>
#include <QList>

#include <algorithm>

namespace br {

namespace {

// Marks a wild card among the weights. likeNoCase tells it from a character by this number alone,
// so textSortWeight must not give it to any character.
constexpr quint32 anyRun = 0xFFFFFFFF;

// One weight per code point rather than per UTF-16 unit. * and % turn into anyRun just when
// `pattern` is set: a star in the compared text keeps its own weight and is no wild card.
std::vector<quint32> weights(const QString &s, bool pattern)
{
    std::vector<quint32> out;
    const QList<uint> ucs = s.toUcs4();
    out.reserve(ucs.size());
    for (uint ch : ucs)
        out.push_back(pattern && (ch == '*' || ch == '%') ? anyRun : textSortWeight(char32_t(ch)));
    return out;
}

RecordsetError filterError(const QString &criteria, const QString &why)
{
    // The two-argument arg() fills both places in one pass, so a criteria that itself holds %1 or
    // %2, such as LIKE '%2', is quoted as written.
    return RecordsetError(RecordsetErr::InvalidArgument, QStringLiteral("The filter \"%1\" is not valid: %2.").arg(criteria, why));
}

enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like };
enum class Kind { Number, Date, Text };

struct Token
{
    // Name and Word can both name a field, but isWord takes a Word alone, so [Like] in brackets is
    // a field called Like and not the operator. The text comes without its delimiters.
    enum Type { End, Name, Word, Symbol, String, Number, Date, Open, Close } type = End;
    QString text;
};

class Lexer
{
public:
    explicit Lexer(const QString &s) : m_s(s) {}

    // Throws the reason as a text; the parser turns it into the filter error.
    Token next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        // At the end m_i stays put, so further calls keep giving End.
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c == u'(' || c == u')') {
            ++m_i;
            t.type = c == u'(' ? Token::Open : Token::Close;
            return t;
        }
        if (c == u'[') {
            // There is no escape inside brackets: the name ends at the first ], so it cannot hold
            // one itself.
            const qsizetype end = m_s.indexOf(u']', m_i + 1);
            if (end < 0)
                throw QStringLiteral("a field name in [brackets] is not closed");
            t.type = Token::Name;
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        if (c == u'\'') {
            t.type = Token::String;
            ++m_i;
            for (;;) {
                if (m_i >= m_s.size())
                    throw QStringLiteral("a text in quotes is not closed");
                // Two quotes in a row stand for one: 'it''s' gives it's. The bounds test before
                // the second look lets a quote that is the last character close the text.
                if (m_s[m_i] == u'\'') {
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == u'\'') {
                        t.text += u'\'';
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    return t;
                }
                t.text += m_s[m_i++];
            }
        }
        if (c == u'#') {
            const qsizetype end = m_s.indexOf(u'#', m_i + 1);
            if (end < 0)
                throw QStringLiteral("a date in #signs# is not closed");
            t.type = Token::Date;
            t.text = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
            m_i = end + 1;
            return t;
        }
        if (c == u'<' || c == u'>' || c == u'=') {
            t.type = Token::Symbol;
            t.text = c;
            ++m_i;
            // After < either = or > joins the symbol, after > just =, and = stands alone. So <> is
            // one symbol, while =< gives two, and bindValue then refuses the < where a value
            // should be.
            if (m_i < m_s.size() && c != u'=' && (m_s[m_i] == u'=' || (c == u'<' && m_s[m_i] == u'>')))
                t.text += m_s[m_i++];
            return t;
        }
        if (c.isDigit() || c == u'.' || c == u'-' || c == u'+') {
            const qsizetype start = m_i;
            ++m_i;
            while (m_i < m_s.size()) {
                const QChar d = m_s[m_i];
                // A sign inside a number counts just after e or E: 1e-5 is one token, 1-5 is two.
                // Whether the text is a number is left to bindValue, where 1.2.3 fails to convert
                // for a numeric field.
                const bool exponentSign = (d == u'-' || d == u'+') && (m_s[m_i - 1] == u'e' || m_s[m_i - 1] == u'E');
                if (!(d.isDigit() || d == u'.' || d == u'e' || d == u'E' || exponentSign))
                    break;
                ++m_i;
            }
            t.type = Token::Number;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        if (c.isLetter() || c == u'_') {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_' || m_s[m_i] == u'.'))
                ++m_i;
            t.type = Token::Word;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        throw QStringLiteral("unexpected character '%1'").arg(c);
    }

private:
    // Refers to the caller's text, which must outlive the lexer. In RecordsetFilter::parse it is
    // the criteria argument.
    const QString &m_s;
    qsizetype m_i = 0;
};

bool isWord(const Token &t, const char *word)
{
    return t.type == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Tries the ISO form first, then the month-first forms, so 3/4/2024 is the 4th of March. An
// invalid result means that no form fits, and the caller must test for it.
QDateTime parseDateLiteral(const QString &text)
{
    QDateTime dt = isoTextToDateTime(text);
    if (dt.isValid())
        return dt;
    // The engine's #m/d/yyyy# form, a time optionally following.
    for (const char *f : {"M/d/yyyy", "M/d/yyyy H:mm", "M/d/yyyy H:mm:ss"}) {
        dt = QDateTime::fromString(text, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

} // namespace

// The first differing weight decides. Where one text is the start of the other the shorter sorts
// first, so "ab" comes before "abc". A result of 0 means equal weights throughout, not identical
// texts.
int compareTextNoCase(const QString &a, const QString &b)
{
    const std::vector<quint32> wa = weights(a, false);
    const std::vector<quint32> wb = weights(b, false);
    const size_t n = std::min(wa.size(), wb.size());
    for (size_t i = 0; i < n; ++i) {
        if (wa[i] != wb[i])
            return wa[i] < wb[i] ? -1 : 1;
    }
    return wa.size() == wb.size() ? 0 : (wa.size() < wb.size() ? -1 : 1);
}

bool likeNoCase(const QString &text, const QString &pattern)
{
    const std::vector<quint32> t = weights(text, false);
    const std::vector<quint32> p = weights(pattern, true);
    // Greedy match, going back to the last wild card on a mismatch.
    size_t ti = 0, pi = 0, starP = size_t(-1), starT = 0;
    // For the text abcbd and the pattern a*bd the star first takes nothing, b matches and c fails
    // against d. The star then takes b, then c as well, after which bd matches to the end.
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == anyRun) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (starP != size_t(-1)) {
            // The last wild card takes one more character and the pattern resumes right after it.
            // Earlier wild cards need no second try, since the last one can take up any run they
            // could have given.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may be nothing but wild cards, each
    // matching the empty run.
    while (pi < p.size() && p[pi] == anyRun)
        ++pi;
    return pi == p.size();
}

// And and Or use `terms` alone. A Clause uses `field`, `op` and the one of `number`, `date` and
// `text` that `kind` points to.
struct RecordsetFilter::Node
{
    enum Type { And, Or, Clause } type = Clause;
    // The terms of AND and OR side by side: a long chain of them is one
    // level deep, not one level per term.
    std::vector<std::unique_ptr<Node>> terms;

    int field = -1;
    Op op = Op::Eq;
    Kind kind = Kind::Text;
    double number = 0;
    QDateTime date;
    QString text;

    bool eval(const std::vector<Value> &row) const
    {
        // all_of and any_of stop at the first term that settles the result, so later terms may not
        // be looked at.
        if (type == And)
            return std::all_of(terms.begin(), terms.end(), [&](const auto &t) { return t->eval(row); });
        if (type == Or)
            return std::any_of(terms.begin(), terms.end(), [&](const auto &t) { return t->eval(row); });
        const Value &v = row[size_t(field)];
        // A Null or empty value fails each comparison, <> included: a row without a value in the
        // field does not match Field <> 5 either.
        if (v.isNull() || v.isEmpty())
            return false;
        // LIKE works on the text form for each type of field, so a date of 5 March 2024 matches
        // '2024-03*'.
        if (op == Op::Like)
            return likeNoCase(recordsetText(v), text);
        int c = 0;
        switch (kind) {
        case Kind::Number: {
            const double d = v.toDouble();
            c = d < number ? -1 : (d > number ? 1 : 0);
            break;
        }
        case Kind::Date: {
            const QDateTime d = v.toDateTime();
            c = d < date ? -1 : (d > date ? 1 : 0);
            break;
        }
        case Kind::Text:
            c = compareTextNoCase(v.toText(), text);
            break;
        }
        switch (op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Gt:
            return c > 0;
        case Op::Le:
            return c <= 0;
        case Op::Ge:
            return c >= 0;
        case Op::Like:
            break;
        }
        return false;
    }
};

// Defined here because the unique_ptr needs the whole Node to delete it, and the header just
// declares that type.
RecordsetFilter::~RecordsetFilter() = default;

namespace {

// OR binds loosest, then AND, then parentheses: a=1 OR b=2 AND c=3 is an Or of a=1 and an And of
// the other two. m_tok is the one token of look-ahead: each parse method starts on its own first
// token and leaves m_tok on the first one past it.
class Parser
{
public:
    using Node = RecordsetFilter::Node;

    Parser(const QString &criteria, const PersistedRecordset &rs) : m_rs(rs), m_lexer(criteria)
    {
        advance();
    }

    std::unique_ptr<Node> parseAll()
    {
        auto root = parseOr();
        // Something left over means the text went on after a complete expression, as in a=1 b=2.
        if (m_tok.type != Token::End)
            throw QStringLiteral("unexpected \"%1\"").arg(m_tok.text);
        return root;
    }

private:
    void advance() { m_tok = m_lexer.next(); }

    // Terms joined by one word: a node of them all, or the term alone.
    template <class Term>
    std::unique_ptr<Node> joined(Node::Type type, const char *word, Term term)
    {
        auto first = term();
        if (!isWord(m_tok, word))
            return first;
        auto n = std::make_unique<Node>();
        n->type = type;
        n->terms.push_back(std::move(first));
        while (isWord(m_tok, word)) {
            advance();
            n->terms.push_back(term());
        }
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        return joined(Node::Or, "OR", [this] { return parseAnd(); });
    }

    std::unique_ptr<Node> parseAnd()
    {
        return joined(Node::And, "AND", [this] { return parsePrimary(); });
    }

    std::unique_ptr<Node> parsePrimary()
    {
        if (m_tok.type == Token::Open) {
            // Each level of parentheses is a level of the parser's own calls.
            if (++m_depth > MaxDepth)
                throw QStringLiteral("parentheses are nested more than %1 deep").arg(MaxDepth);
            advance();
            auto node = parseOr();
            if (m_tok.type != Token::Close)
                throw QStringLiteral("a parenthesis is not closed");
            advance();
            // Lowered again after the closing parenthesis, so m_depth counts nesting and not
            // groups: (a=1) AND (b=2) stays at 1.
            --m_depth;
            return node;
        }
        return parseClause();
    }

    std::unique_ptr<Node> parseClause()
    {
        if (m_tok.type != Token::Name && m_tok.type != Token::Word)
            throw QStringLiteral("a field name is missing");
        auto n = std::make_unique<Node>();
        n->field = m_rs.fieldIndex(m_tok.text);
        // Thrown as a RecordsetError, this passes the catch for QString in RecordsetFilter::parse
        // and reaches the caller with its own error number.
        if (n->field < 0)
            throw RecordsetError(RecordsetErr::NoSuchItem,
                                 QStringLiteral("The filter names the field \"%1\", which the recordset does not have.").arg(m_tok.text));
        advance();

        if (isWord(m_tok, "LIKE")) {
            n->op = Op::Like;
        } else if (m_tok.type == Token::Symbol) {
            const QString s = m_tok.text;
            // The lexer makes six symbols, so after five tests the one left is >=.
            n->op = s == u"=" ? Op::Eq : s == u"<>" ? Op::Ne : s == u"<" ? Op::Lt : s == u">" ? Op::Gt : s == u"<=" ? Op::Le : Op::Ge;
        } else {
            throw QStringLiteral("a comparison is missing after \"%1\"").arg(m_rs.fieldName(n->field));
        }
        advance();
        // bindValue reads m_tok, so it must run before the advance past the value.
        bindValue(*n);
        advance();
        return n;
    }

    // Converts the value to the kind of its field, so every row compares alike.
    void bindValue(Node &n)
    {
        const RecordsetField &f = m_rs.field(n.field);
        const Token &t = m_tok;
        const bool isBoolWord = isWord(t, "TRUE") || isWord(t, "FALSE");
        if (t.type != Token::String && t.type != Token::Number && t.type != Token::Date && !isBoolWord)
            throw QStringLiteral("a value is missing after the comparison on \"%1\"").arg(f.name);
        const QString wrongType = QStringLiteral("the value %1 does not suit the field \"%2\"").arg(t.text, f.name);

        if (n.op == Op::Like) {
            if (t.type != Token::String)
                throw QStringLiteral("LIKE takes a text in quotes");
            n.kind = Kind::Text;
            n.text = t.text;
            return;
        }
        switch (f.type) {
        case FieldType::Text:
        case FieldType::Memo:
            if (t.type == Token::Date)
                throw wrongType;
            n.kind = Kind::Text;
            // A number against a text field is compared as the characters written: 007 stays "007"
            // and does not equal "7".
            n.text = isBoolWord ? (isWord(t, "TRUE") ? QStringLiteral("True") : QStringLiteral("False")) : t.text;
            return;
        case FieldType::Date:
            n.kind = Kind::Date;
            if (t.type == Token::Date || t.type == Token::String) {
                n.date = parseDateLiteral(t.text);
                if (!n.date.isValid())
                    throw wrongType;
            } else if (t.type == Token::Number) {
                bool ok = false;
                const double days = t.text.toDouble(&ok);
                if (!ok)
                    throw wrongType;
                n.date = Value(days).toDateTime();
            } else {
                throw wrongType;
            }
            return;
        default:
            break;
        }
        n.kind = Kind::Number;
        if (isBoolWord) {
            // In a numeric field that is not boolean, TRUE therefore equals -1 and no other
            // number.
            n.number = isWord(t, "TRUE") ? -1 : 0;
        } else if (t.type == Token::Number || t.type == Token::String) {
            bool ok = false;
            n.number = t.text.trimmed().toDouble(&ok);
            if (!ok && t.type == Token::String)
                ok = parseNorwegianNumber(t.text, &n.number);
            if (!ok && t.type == Token::String && f.type == FieldType::Boolean) {
                if (t.text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                    n.number = -1;
                    ok = true;
                } else if (t.text.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                    n.number = 0;
                    ok = true;
                }
            }
            if (!ok)
                throw wrongType;
        } else {
            throw wrongType;
        }
        // A boolean field holds True as -1: any other number but 0 means True.
        if (f.type == FieldType::Boolean)
            n.number = n.number != 0 ? -1 : 0;
    }

    static constexpr int MaxDepth = 64;

    const PersistedRecordset &m_rs;
    Lexer m_lexer;
    Token m_tok;
    int m_depth = 0;
};

} // namespace

std::shared_ptr<const RecordsetFilter> RecordsetFilter::parse(const QString &criteria, const PersistedRecordset &rs)
{
    std::shared_ptr<RecordsetFilter> f(new RecordsetFilter);
    try {
        // The constructor already reads the first token and may throw, so it belongs inside the
        // try.
        Parser p(criteria, rs);
        f->m_root = p.parseAll();
    } catch (const QString &why) {
        throw filterError(criteria, why);
    }
    return f;
}

bool RecordsetFilter::matches(const std::vector<Value> &row) const
{
    // m_root is set here: the constructor is private, and parse gives a filter out just after
    // parseAll has returned a tree.
    return m_root->eval(row);
}

} // namespace br
