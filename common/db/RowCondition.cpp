/*
 * Decides in memory whether a packed row meets a criteria text in SQL WHERE form. parse() splits
 * the text into tokens and builds a tree of Nodes, with parameters put in as constants and column
 * names resolved to positions through columnOf. A form that the parser does not take raises
 * NotMine, which parse() turns into a null pointer so that the caller can ask SQLite instead.
 * matches() evaluates the tree for one row, and requiredEquality() searches it for an equality
 * that can narrow the rows beforehand. The condition owns the bytes of its text constants, and the
 * Nodes point into them.
 */
#include "db/RowCondition.h"

#include "db/ColumnTypes.h"
#include "db/DbError.h"
#include "db/SqlTokens.h"
#include "db/TextCollation.h"

#include <sqlite3.h>

#include <cstring>

namespace br {

namespace {

using Cell = PackedRows::Cell;
using Kind = PackedRows::Kind;

// SQL's three-valued logic: a comparison with Null is Unknown, which is neither a match nor the
// opposite of one.
enum Truth { False = 0, True = 1, Unknown = 2 };

Truth truth(bool b)
{
    return b ? True : False;
}

// Unknown stays Unknown, so NOT (A = 1) does not match a row whose A is Null.
Truth negate(Truth t)
{
    return t == Unknown ? Unknown : truth(t == False);
}

// One side of a predicate: a column read anew for the row at hand, or a constant. As it is first
// made it stands for Null, which parseOperand uses for NULL and parameter() for a missing
// parameter.
struct Operand
{
    int column = -1; // -1: the constant
    Cell constant;
};

bool numeric(const Cell &c)
{
    return c.kind == Kind::Integer || c.kind == Kind::Real;
}

int compareIntReal(qint64 i, double r)
{
    const long double x = i; // exact for every 64-bit whole number
    return x < r ? -1 : (x > r ? 1 : 0);
}

// SQLite's order of two values that are not Null: numbers before texts.
int compareCells(const Cell &a, const Cell &b, bool noCase)
{
    if (numeric(a) && numeric(b)) {
        if (a.kind == Kind::Integer && b.kind == Kind::Integer)
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        if (a.kind == Kind::Real && b.kind == Kind::Real)
            return a.real < b.real ? -1 : (a.real > b.real ? 1 : 0);
        if (a.kind == Kind::Integer)
            return compareIntReal(a.integer, b.real);
        // The whole number has to go first, so the sides are swapped and the sign turned: 2.5
        // against 3 calls compareIntReal(3, 2.5), which gives 1, and returns -1.
        return -compareIntReal(b.integer, a.real);
    }
    if (numeric(a))
        return -1;
    if (numeric(b))
        return 1;
    if (noCase)
        return compareText(a.text, a.size, b.text, b.size);
    // Byte order, and on a common start the shorter text comes first: "AB" against "ABC" is equal
    // over 2 bytes, then 2 < 3 gives -1. With an empty text memcmp is not called.
    const int n = std::min(a.size, b.size);
    const int c = n ? std::memcmp(a.text, b.text, size_t(n)) : 0;
    return c != 0 ? c : (a.size < b.size ? -1 : (a.size > b.size ? 1 : 0));
}

// The text SQLite makes of a value for LIKE.
QByteArray textOf(const Cell &c)
{
    if (c.kind == Kind::Text)
        return QByteArray(c.text, c.size);
    if (c.kind == Kind::Integer)
        return QByteArray::number(c.integer);
    char buf[64];
    // The "!" keeps a decimal point in the text, so 2.0 becomes "2.0" and not "2".
    sqlite3_snprintf(int(sizeof buf), buf, "%!.15g", c.real);
    return QByteArray(buf);
}

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };

// Looks at the sign of c alone, since memcmp may return other numbers than -1, 0 and 1.
bool holds(Op op, int c)
{
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Le: return c <= 0;
    case Op::Gt: return c > 0;
    case Op::Ge: return c >= 0;
    }
    return false;
}

// Thrown by the parser for a form it leaves to SQLite.
struct NotMine
{
};

} // namespace

// One step of the condition. And and Or use left and right, Not uses left alone; the predicates
// use x with y, z or list as their form needs. The tree is built once by the parser, and eval()
// does not change it, so it serves row after row.
struct RowCondition::Node
{
    enum Type { And, Or, Not, Compare, IsNull, Is, Like, In, Between } type = Compare;
    Op op = Op::Eq;
    bool negated = false;
    std::unique_ptr<Node> left, right;
    Operand x, y, z;
    std::vector<Operand> list;
    std::unique_ptr<LikePattern> pattern; // a constant pattern, compiled once

    static Cell fetch(const Operand &o, const PackedRows &rows, size_t row)
    {
        return o.column >= 0 ? rows.cell(row, o.column) : o.constant;
    }

    // A text compares in the column's order when a column takes part.
    static bool noCase(const Operand &a, const Operand &b) { return a.column >= 0 || b.column >= 0; }

    // The cells come ready fetched, so Between reads x once for its two bounds; the operands are
    // passed just to choose the text order.
    static Truth compare(Op op, const Operand &a, const Cell &ca, const Operand &b, const Cell &cb)
    {
        if (ca.kind == Kind::Null || cb.kind == Kind::Null)
            return Unknown;
        return truth(holds(op, compareCells(ca, cb, noCase(a, b))));
    }

    // Gives the node's truth for one row. The predicates with a negated flag apply it after their
    // Null checks, so that NOT LIKE, NOT IN and NOT BETWEEN keep an Unknown as Unknown.
    Truth eval(const PackedRows &rows, size_t row) const
    {
        switch (type) {
        case And: {
            const Truth l = left->eval(rows, row);
            // A False on the left settles it, but an Unknown does not: Unknown AND False is False,
            // while Unknown AND True is Unknown.
            if (l == False)
                return False;
            const Truth r = right->eval(rows, row);
            return r == False ? False : (l == True && r == True ? True : Unknown);
        }
        case Or: {
            const Truth l = left->eval(rows, row);
            // The mirror of And: True on either side wins over Unknown, and False needs both sides
            // False.
            if (l == True)
                return True;
            const Truth r = right->eval(rows, row);
            return r == True ? True : (l == False && r == False ? False : Unknown);
        }
        case Not:
            return negate(left->eval(rows, row));
        case Compare:
            return compare(op, x, fetch(x, rows, row), y, fetch(y, rows, row));
        case IsNull: {
            const bool isNull = fetch(x, rows, row).kind == Kind::Null;
            // The != turns the answer round when negated is set; this test gives True or False
            // even for Null.
            return truth(isNull != negated);
        }
        case Is: {
            const Cell a = fetch(x, rows, row), b = fetch(y, rows, row);
            bool same;
            // IS treats Null as a value: two Nulls are the same and Null differs from all else, so
            // the result is not Unknown as it would be with "=".
            if (a.kind == Kind::Null || b.kind == Kind::Null)
                same = a.kind == b.kind;
            else
                same = compareCells(a, b, noCase(x, y)) == 0;
            return truth(same != negated);
        }
        case Like: {
            const Cell text = fetch(x, rows, row);
            const Cell pat = fetch(y, rows, row);
            if (text.kind == Kind::Null || pat.kind == Kind::Null)
                return Unknown;
            bool m;
            // The usual case, a constant pattern on a text, is matched on the cell's own bytes
            // without making a copy.
            if (pattern && text.kind == Kind::Text) {
                m = pattern->matches(text.text, text.size);
            } else {
                const QByteArray t = textOf(text);
                if (pattern) {
                    m = pattern->matches(t.constData(), int(t.size()));
                } else {
                    const QByteArray p = textOf(pat);
                    // The pattern comes from a column here, so it may differ from row to row and
                    // is compiled for this one.
                    m = LikePattern(p.constData(), int(p.size())).matches(t.constData(), int(t.size()));
                }
            }
            return truth(m != negated);
        }
        case In: {
            const Cell a = fetch(x, rows, row);
            // Tested before Null, because nothing is in an empty list: Null IN () is False and
            // Null NOT IN () is True.
            if (list.empty())
                return truth(negated);
            if (a.kind == Kind::Null)
                return Unknown;
            bool sawNull = false;
            for (const Operand &o : list) {
                const Cell b = fetch(o, rows, row);
                if (b.kind == Kind::Null) {
                    sawNull = true;
                    continue;
                }
                // The text order follows the left side alone; a column inside the list does not
                // change it.
                if (compareCells(a, b, x.column >= 0) == 0)
                    return truth(!negated);
            }
            // With no match, a Null in the list leaves the answer open: 3 IN (1, NULL) and 3 NOT
            // IN (1, NULL) are both Unknown, so neither takes the row.
            return sawNull ? Unknown : truth(negated);
        }
        case Between: {
            const Cell a = fetch(x, rows, row);
            const Truth low = compare(Op::Ge, x, a, y, fetch(y, rows, row));
            const Truth high = compare(Op::Le, x, a, z, fetch(z, rows, row));
            // One bound that fails decides, even beside a Null: 5 BETWEEN 7 AND NULL has low False
            // and high Unknown, so both is False and NOT BETWEEN gives True.
            const Truth both = (low == False || high == False) ? False : (low == True && high == True ? True : Unknown);
            return negated ? negate(both) : both;
        }
        }
        return Unknown;
    }
};

namespace {

// A recursive descent parser over the tokens, with m_at at the next one to read. The levels call
// each other from the loosest binding to the tightest: OR, AND, NOT, then a single predicate. Any
// of them may throw NotMine, which abandons the whole text, so no half-read condition comes out.
class Parser
{
public:
    Parser(const QString &text, const std::vector<Value> &params, const RowCondition::ColumnOf &columnOf,
           std::vector<QByteArray> &texts)
        : m_text(text), m_params(params), m_columnOf(columnOf), m_texts(texts)
    {
        SqlTokenizer tokenizer(m_text);
        SqlToken t;
        while (tokenizer.nextSignificant(&t))
            m_toks.push_back(t);
    }

    // Tokens left over mean that the text goes on in a form not handled here, as in A = 1 + 2,
    // where the parse stops at "+".
    std::unique_ptr<RowCondition::Node> parseAll()
    {
        auto n = parseOr(0);
        if (m_at != m_toks.size())
            throw NotMine();
        return n;
    }

    // The highest parameter number met, not the count of marks: a lone ?5 gives 5. It is complete
    // after parseAll().
    int parameterCount() const { return m_maxParam; }

private:
    using Node = RowCondition::Node;
    // Limits how deep parentheses and NOT may nest, and so how far the parser recurses; deeper
    // texts end in NotMine.
    static constexpr int maxDepth = 200;

    bool atEnd() const { return m_at >= m_toks.size(); }
    const SqlToken &tok(size_t k) const { return m_toks[k]; }
    bool word(const char *w, size_t ahead = 0) const
    {
        return m_at + ahead < m_toks.size() && isWord(m_text, tok(m_at + ahead), QLatin1String(w));
    }
    bool punct(char16_t c, size_t ahead = 0) const
    {
        return m_at + ahead < m_toks.size() && isPunct(m_text, tok(m_at + ahead), c);
    }
    // The next token directly after the current one, with no blank between.
    bool touching(size_t ahead) const
    {
        return m_at + ahead < m_toks.size() && tok(m_at + ahead).start == tok(m_at + ahead - 1).end();
    }
    void expect(bool ok)
    {
        if (!ok)
            throw NotMine();
    }

    // Not passes a null r, so nothing may read the right side of a Not node.
    std::unique_ptr<Node> join(Node::Type type, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->type = type;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // Repeated ORs group to the left: A OR B OR C becomes (A OR B) OR C. The depth grows in
    // parseNot, not here, so a long chain does not use it up.
    std::unique_ptr<Node> parseOr(int depth)
    {
        expect(depth < maxDepth);
        auto n = parseAnd(depth);
        while (word("OR")) {
            ++m_at;
            n = join(Node::Or, std::move(n), parseAnd(depth));
        }
        return n;
    }

    // AND binds tighter than OR because its operands are gathered here first: A OR B AND C becomes
    // A OR (B AND C).
    std::unique_ptr<Node> parseAnd(int depth)
    {
        auto n = parseNot(depth);
        while (word("AND")) {
            ++m_at;
            n = join(Node::And, std::move(n), parseNot(depth));
        }
        return n;
    }

    std::unique_ptr<Node> parseNot(int depth)
    {
        expect(depth < maxDepth);
        if (word("NOT")) {
            ++m_at;
            // NOT takes the whole predicate after it but no AND: NOT A = 1 AND B = 2 reads as (NOT
            // A = 1) AND B = 2.
            return join(Node::Not, parseNot(depth + 1), nullptr);
        }
        if (punct(u'(')) {
            ++m_at;
            // The parentheses must hold a whole condition. In (A) = 1 the inner A is a bare value,
            // which parsePredicate refuses.
            auto n = parseOr(depth + 1);
            expect(punct(u')'));
            ++m_at;
            return n;
        }
        return parsePredicate();
    }

    // A comparison operator at the current token: its length in tokens.
    int comparison(Op *op) const
    {
        // "==" means the same as "=". The two signs must touch: in "= =" the length is 1, and
        // parseOperand then refuses the second sign.
        if (punct(u'=')) {
            *op = Op::Eq;
            return punct(u'=', 1) && touching(1) ? 2 : 1;
        }
        if (punct(u'!') && punct(u'=', 1) && touching(1)) {
            *op = Op::Ne;
            return 2;
        }
        if (punct(u'<')) {
            if (punct(u'>', 1) && touching(1)) {
                *op = Op::Ne;
                return 2;
            }
            if (punct(u'=', 1) && touching(1)) {
                *op = Op::Le;
                return 2;
            }
            *op = Op::Lt;
            return 1;
        }
        if (punct(u'>')) {
            if (punct(u'=', 1) && touching(1)) {
                *op = Op::Ge;
                return 2;
            }
            *op = Op::Gt;
            return 1;
        }
        return 0;
    }

    // Reads one operand and then lets the word or sign after it choose the node's type. A NOT at
    // this place belongs to the predicate and sets negated, unlike a NOT in front, which parseNot
    // has already taken.
    std::unique_ptr<Node> parsePredicate()
    {
        auto n = std::make_unique<Node>();
        n->x = parseOperand();
        Op op;
        if (const int len = comparison(&op)) {
            m_at += size_t(len);
            n->type = Node::Compare;
            n->op = op;
            n->y = parseOperand();
        } else if (word("ISNULL") || word("NOTNULL")) {
            n->type = Node::IsNull;
            n->negated = word("NOTNULL");
            ++m_at;
        } else if (word("IS")) {
            ++m_at;
            n->negated = word("NOT");
            if (n->negated)
                ++m_at;
            if (word("NULL")) {
                ++m_at;
                n->type = Node::IsNull;
            } else {
                n->type = Node::Is;
                n->y = parseOperand();
            }
        } else {
            n->negated = word("NOT");
            if (n->negated)
                ++m_at;
            // The form A NOT NULL, which means the same as A IS NOT NULL.
            if (n->negated && word("NULL")) {
                ++m_at;
                n->type = Node::IsNull;
            } else if (word("LIKE")) {
                ++m_at;
                n->type = Node::Like;
                n->y = parseOperand();
                // An ESCAPE clause changes how the pattern reads, and LikePattern is given no
                // escape sign, so the text is left to SQLite.
                expect(!word("ESCAPE"));
                // A Null pattern is not compiled; eval() gives Unknown for it before it looks at
                // pattern.
                if (n->y.column < 0 && n->y.constant.kind != Kind::Null) {
                    const QByteArray p = textOf(n->y.constant);
                    n->pattern = std::make_unique<LikePattern>(p.constData(), int(p.size()));
                }
            } else if (word("IN")) {
                ++m_at;
                n->type = Node::In;
                expect(punct(u'('));
                ++m_at;
                if (!punct(u')')) {
                    for (;;) {
                        n->list.push_back(parseOperand());
                        if (!punct(u','))
                            break;
                        ++m_at;
                    }
                }
                expect(punct(u')'));
                ++m_at;
            } else if (word("BETWEEN")) {
                ++m_at;
                n->type = Node::Between;
                n->y = parseOperand();
                // This AND belongs to BETWEEN and must be consumed here, or parseAnd would take it
                // as joining two conditions.
                expect(word("AND"));
                ++m_at;
                n->z = parseOperand();
            } else {
                throw NotMine(); // a bare value as a truth, or a form of SQLite's
            }
        }
        // One comparison to a predicate: chains are SQLite's.
        Op ignored;
        expect(comparison(&ignored) == 0 && !word("IS") && !word("LIKE") && !word("IN") && !word("BETWEEN")
               && !word("NOT") && !word("ISNULL") && !word("NOTNULL") && !word("COLLATE") && !word("GLOB"));
        return n;
    }

    // Keeps the bytes in the condition's own list and points the cell at them. The pointer stays
    // good when the list grows, since moving a QByteArray hands over its buffer rather than
    // copying the bytes. An entry must not be altered afterwards.
    Operand constantText(QByteArray bytes)
    {
        m_texts.push_back(std::move(bytes));
        Operand o;
        o.constant.kind = Kind::Text;
        o.constant.text = m_texts.back().constData();
        o.constant.size = int(m_texts.back().size());
        return o;
    }

    // Turns a parameter into the kind of cell that rows are compared as: True is -1 and False 0, a
    // date becomes its storage text, and Empty and Null both stay Null.
    Operand constantOf(const Value &v)
    {
        Operand o;
        switch (v.type()) {
        case Value::Type::Empty:
        case Value::Type::Null:
            break;
        case Value::Type::Boolean:
            o.constant.kind = Kind::Integer;
            o.constant.integer = v.toBool() ? -1 : 0;
            break;
        case Value::Type::Integer:
            o.constant.kind = Kind::Integer;
            o.constant.integer = v.toInteger();
            break;
        case Value::Type::Double:
            o.constant.kind = Kind::Real;
            o.constant.real = v.toDouble();
            break;
        case Value::Type::Text:
            return constantText(v.toText().toUtf8());
        case Value::Type::DateTime:
            return constantText(dateToStorage(v.toDateTime()).toUtf8());
        }
        return o;
    }

    Operand number(QStringView text, bool minus)
    {
        Operand o;
        bool ok = false;
        const QString t = text.toString();
        if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            // Hex digits are read as a 64-bit pattern, so 0xFF is 255 and 0xFFFFFFFFFFFFFFFF is
            // -1; more digits than 64 bits hold are refused.
            const quint64 u = t.mid(2).toULongLong(&ok, 16);
            expect(ok);
            o.constant.kind = Kind::Integer;
            o.constant.integer = minus ? -qint64(u) : qint64(u);
            return o;
        }
        bool digits = !t.isEmpty();
        for (QChar c : t)
            digits = digits && c.isDigit();
        // A whole number too large for 64 bits falls through to the double below:
        // 9223372036854775808 makes toLongLong fail and becomes a real.
        if (digits) {
            const qint64 i = t.toLongLong(&ok);
            if (ok) {
                o.constant.kind = Kind::Integer;
                o.constant.integer = minus ? -i : i;
                return o;
            }
        }
        const double d = t.toDouble(&ok); // the C locale's form
        expect(ok);
        o.constant.kind = Kind::Real;
        o.constant.real = minus ? -d : d;
        return o;
    }

    // Numbers start at 1. One beyond the given values reads as Null and is still counted in
    // m_maxParam.
    Operand parameter(int n)
    {
        m_maxParam = std::max(m_maxParam, n);
        return size_t(n) <= m_params.size() ? constantOf(m_params[size_t(n) - 1]) : Operand{};
    }

    Operand parseOperand()
    {
        expect(!atEnd());
        const SqlToken &t = tok(m_at);
        const QStringView text = tokenText(m_text, t);
        if (t.kind == SqlTokenKind::Text) {
            ++m_at;
            QString s = text.mid(1, text.size() - 2).toString();
            // A doubled quote inside the text stands for one: 'it''s' gives it's.
            s.replace(QLatin1String("''"), QLatin1String("'"));
            return constantText(s.toUtf8());
        }
        if (t.kind == SqlTokenKind::Number) {
            ++m_at;
            return number(text, false);
        }
        if (isPunct(m_text, t, u'-') || isPunct(m_text, t, u'+')) {
            // A sign is taken just before a number; -Qty would need arithmetic on the row, so it
            // is refused.
            expect(m_at + 1 < m_toks.size() && tok(m_at + 1).kind == SqlTokenKind::Number);
            const bool minus = isPunct(m_text, t, u'-');
            m_at += 2;
            return number(tokenText(m_text, tok(m_at - 1)), minus);
        }
        if (isPunct(m_text, t, u'?')) {
            ++m_at;
            // The number must touch the question mark to belong to it, as in ?3.
            if (!atEnd() && tok(m_at).kind == SqlTokenKind::Number && tok(m_at).start == t.end()) {
                bool ok = false;
                const int n = tokenText(m_text, tok(m_at)).toInt(&ok);
                expect(ok && n > 0);
                ++m_at;
                return parameter(n);
            }
            // A bare mark takes the number after the highest so far: ?, ?5, ? are parameters 1, 5
            // and 6.
            return parameter(m_maxParam + 1);
        }
        if (t.kind == SqlTokenKind::Word && isWord(m_text, t, QLatin1String("NULL"))) {
            ++m_at;
            return Operand{};
        }
        if (t.kind == SqlTokenKind::Word || t.kind == SqlTokenKind::Name) {
            static const char *const keywords[] = {"NOT", "AND", "OR", "IS", "IN", "LIKE", "BETWEEN", "SELECT",
                                                   "EXISTS", "CASE", "CAST", "ISNULL", "NOTNULL"};
            // Stops words of the SQL grammar from being looked up as column names, which matters
            // if a query has a column called the same.
            for (const char *k : keywords)
                expect(!isWord(m_text, t, QLatin1String(k)));
            QString name = unquoted(t);
            ++m_at;
            if (punct(u'.') && m_at + 1 < m_toks.size()
                && (tok(m_at + 1).kind == SqlTokenKind::Word || tok(m_at + 1).kind == SqlTokenKind::Name)) {
                // A qualified name goes to columnOf as one text, such as T.Qty, with the quotes of
                // both parts already removed.
                name += QLatin1Char('.') + unquoted(tok(m_at + 1));
                m_at += 2;
            }
            expect(!punct(u'(')); // a function
            Operand o;
            o.column = m_columnOf(name);
            // A name that columnOf does not know is not reported as an error here; the whole text
            // is given up instead.
            expect(o.column >= 0);
            return o;
        }
        throw NotMine();
    }

    // Takes off the quotes and makes doubled ones single, so "a""b" gives a"b. Between square
    // brackets nothing is doubled, so that text stays as it is.
    QString unquoted(const SqlToken &t) const
    {
        const QStringView text = tokenText(m_text, t);
        if (t.kind != SqlTokenKind::Name || text.size() < 2)
            return text.toString();
        const QChar open = text.front();
        QString n = text.mid(1, text.size() - 2).toString();
        if (open != u'[')
            n.replace(QString(2, open), QString(open));
        return n;
    }

    QStringView m_text;
    const std::vector<Value> &m_params;
    // Held by reference, like the parameters and the text list, so a Parser must not outlive the
    // call that made it.
    const RowCondition::ColumnOf &m_columnOf;
    std::vector<QByteArray> &m_texts;
    std::vector<SqlToken> m_toks;
    size_t m_at = 0;
    int m_maxParam = 0;
};

} // namespace

// Defined here because destroying the tree needs the full Node, which this file alone defines.
RowCondition::~RowCondition() = default;

// Returns null for a form left to SQLite, which is no error. The parameters are copied into the
// tree, so a condition answers for the values it was parsed with and must be parsed again for
// others.
std::unique_ptr<RowCondition> RowCondition::parse(const QString &criteria, const std::vector<Value> &params,
                                                  const ColumnOf &columnOf)
{
    std::unique_ptr<RowCondition> c(new RowCondition);
    try {
        Parser p(criteria, params, columnOf, c->m_texts);
        c->m_root = p.parseAll();
        // Too many values raise an error that passes the catch below, while too few are accepted
        // and read as Null.
        if (params.size() > size_t(p.parameterCount()))
            throw DbError(DbErr::General, QStringLiteral("Spørringen tar %1 parametere, men fikk %2.")
                                              .arg(p.parameterCount())
                                              .arg(params.size()));
    } catch (const NotMine &) {
        return nullptr;
    }
    return c;
}

// Unknown counts as no match, as in a WHERE clause.
bool RowCondition::matches(const PackedRows &rows, size_t row) const
{
    return m_root->eval(rows, row) == True;
}

// Finds a column = constant test that must hold for a row to match, looking from left to right
// through the parts joined by AND. Or and Not nodes are not entered, since an equality inside them
// need not hold: A = 1 AND B > 2 yields A and 1, but A = 1 OR B > 2 yields nothing. The rows it
// picks out still need matches() for the other parts.
bool RowCondition::requiredEquality(int *column, PackedRows::Cell *value) const
{
    const Node *n = m_root.get();
    std::vector<const Node *> pending;
    while (n) {
        if (n->type == Node::And) {
            pending.push_back(n->right.get());
            n = n->left.get();
            continue;
        }
        // Just one side may be a column, on either hand: 5 = A serves as well as A = 5, but A = B
        // gives no fixed value. The constant can be Null, and then no row matches.
        if (n->type == Node::Compare && n->op == Op::Eq && (n->x.column >= 0) != (n->y.column >= 0)) {
            const Operand &col = n->x.column >= 0 ? n->x : n->y;
            const Operand &constant = n->x.column >= 0 ? n->y : n->x;
            *column = col.column;
            *value = constant.constant;
            return true;
        }
        if (pending.empty())
            break;
        n = pending.back();
        pending.pop_back();
    }
    return false;
}

// Gives callers the same order that eval() uses, so that rows sorted with it agree with the
// conditions. Neither cell may be Null, as compareCells would take it for a text.
int RowCondition::compare(const PackedRows::Cell &a, const PackedRows::Cell &b, bool noCase)
{
    return compareCells(a, b, noCase);
}

} // namespace br
