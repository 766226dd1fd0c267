/*
 * Turns the text of a formula into a tree of nodes, which is then evaluated through callbacks for
 * fields, formulas, names and functions, or written as SQL with bound values. The text is cut into
 * a token list first, and the parser reads that list by recursive descent, from the loosest
 * operator down to single values. Evaluation and SQL walk the same tree and tell operators and
 * functions apart by the name stored in the node, so a name changed in the parser must be changed
 * in both walks. Null is a value of its own on the way: most arithmetic and comparisons pass it
 * on, while AND, OR and IN answer true or false.
 */
#include "report/ReportExpression.h"

#include "base/NumberText.h"
#include "report/ReportError.h"
#include "base/TextOrder.h"

#include <QRegularExpression>

#include <optional>

namespace br {

namespace {

ReportError formulaError(const QString &what)
{
    return ReportError(ReportError::FormulaError, what);
}

// A default Token is the End token, which tokens() relies on when it appends {}. The value is
// filled for Number and Text only; the other kinds carry their meaning in the text.
struct Token
{
    enum Kind { End, Number, Text, Field, Formula, Word, Op } kind = End;
    QString text;
    Value value;
};

// Letters are Unicode letters here, so a formula name may hold æ, ø or å. Field names meet a
// narrower ASCII rule when they go into SQL.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

class Lexer
{
public:
    explicit Lexer(const QString &text) : m_s(text) {}

    // The list ends with an End token. The parser steps only past tokens it has recognised, never
    // past End, so peek() needs no bounds check.
    std::vector<Token> tokens()
    {
        std::vector<Token> out;
        for (;;) {
            skipBlanks();
            if (m_i >= m_s.size()) {
                out.push_back({});
                return out;
            }
            out.push_back(next());
        }
    }

private:
    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }

    // A quote closes its text only where an expression could go on after it.
    bool closesText(qsizetype after) const
    {
        // `after` is the position just behind the quote. In 'Ola's bil' the second quote is
        // followed directly by s and stays in the text; the third has nothing after it and closes.
        qsizetype j = after;
        while (j < m_s.size() && m_s[j].isSpace())
            ++j;
        if (j >= m_s.size())
            return true;
        const QChar c = m_s[j];
        if (QStringLiteral(")],;}=<>+-*/&").contains(c))
            return true;
        // A word straight behind the quote belongs to the text; an operator word counts only after
        // a blank.
        if (j == after)
            return false;
        static const QRegularExpression keyword(QStringLiteral("^(AND|OR|IN|LIKE)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        // Five characters are enough: the longest keyword has four, and one more lets the word
        // boundary be tested, so ORDER is not taken for OR.
        return keyword.match(m_s.mid(j, 5)).hasMatch();
    }

    // Expects m_i on a character that is not blank. Each branch moves m_i past what it took or
    // throws, so the loop in tokens() comes to an end.
    Token next()
    {
        const QChar c = m_s[m_i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            ++m_i;
            for (;;) {
                if (m_i >= m_s.size())
                    throw formulaError(QStringLiteral("En tekst mangler sitt avsluttende anførselstegn."));
                if (m_s[m_i] == c) {
                    // A doubled quote is one quote in the text and is tested before closesText():
                    // 'It''s' gives It's. Only the kind of quote that opened the text counts, so
                    // "It's" needs no doubling.
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == c) {
                        text += c;
                        m_i += 2;
                        continue;
                    }
                    if (closesText(m_i + 1)) {
                        ++m_i;
                        break;
                    }
                }
                text += m_s[m_i++];
            }
            return {Token::Text, text, Value(text)};
        }
        if (c == QLatin1Char('{')) {
            // Everything up to the next } is taken, blanks included, so a formula name with blanks
            // can be written {@My total}, which the bare @ form cannot do.
            const qsizetype end = m_s.indexOf(QLatin1Char('}'), m_i);
            if (end < 0)
                throw formulaError(QStringLiteral("Et felt mangler sin avsluttende }."));
            const QString inside = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
            m_i = end + 1;
            if (inside.startsWith(QLatin1Char('@')))
                return {Token::Formula, inside.mid(1).trimmed(), {}};
            return {Token::Field, inside, {}};
        }
        if (c == QLatin1Char('@')) {
            qsizetype j = m_i + 1;
            while (j < m_s.size() && isWordChar(m_s[j]))
                ++j;
            const QString name = m_s.mid(m_i + 1, j - m_i - 1);
            m_i = j;
            return {Token::Formula, name, {}};
        }
        // A point starts a number only with a digit behind it. Digits and points are taken in one
        // piece, so 1.2.3 is refused as a bad number rather than split in two.
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            qsizetype j = m_i;
            while (j < m_s.size() && (m_s[j].isDigit() || m_s[j] == QLatin1Char('.')))
                ++j;
            const QString digits = m_s.mid(m_i, j - m_i);
            m_i = j;
            bool ok = false;
            // Without a point the number stays an integer if it fits in 64 bits; a larger one
            // falls through and is read as a double. A sign is never part of the token: -5 is an
            // operator and a 5.
            if (!digits.contains(QLatin1Char('.'))) {
                const qint64 n = digits.toLongLong(&ok);
                if (ok)
                    return {Token::Number, digits, Value(n)};
            }
            const double d = digits.toDouble(&ok);
            if (!ok)
                throw formulaError(QStringLiteral("Ugyldig tall: %1").arg(digits));
            return {Token::Number, digits, Value(d)};
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype j = m_i;
            while (j < m_s.size() && (isWordChar(m_s[j]) || m_s[j] == QLatin1Char('.')))
                ++j;
            const QString word = m_s.mid(m_i, j - m_i);
            m_i = j;
            // A point inside the word makes it a field, so Sale.Amount means the same as
            // {Sale.Amount}; a word without one may be a keyword, a function or a name.
            if (word.contains(QLatin1Char('.')))
                return {Token::Field, word, {}};
            return {Token::Word, word, {}};
        }
        // The two-character operators are tried first; otherwise <= would be read as < followed by
        // =.
        for (const char *op : {"<>", "<=", ">="}) {
            if (m_s.mid(m_i, 2) == QLatin1String(op)) {
                m_i += 2;
                return {Token::Op, QString::fromLatin1(op), {}};
            }
        }
        if (QStringLiteral("=<>+-*/&()[],").contains(c)) {
            ++m_i;
            return {Token::Op, QString(c), {}};
        }
        throw formulaError(QStringLiteral("Ukjent tegn i formelen: %1").arg(c));
    }

    // A reference, not a copy: the text must outlive the lexer.
    const QString &m_s;
    qsizetype m_i = 0;
};

ReportExprPtr make(ReportExpr::Kind kind, QString name, std::vector<ReportExprPtr> args = {}, Value value = {})
{
    auto e = std::make_shared<ReportExpr>();
    e->kind = kind;
    e->name = std::move(name);
    e->args = std::move(args);
    e->value = std::move(value);
    return e;
}

// A parsed part of a formula with its depth: the parentheses, functions and
// operators that enclose its deepest value.
struct Parsed
{
    ReportExprPtr expr;
    // 0 for a single value. In 1 + 2 * 3 the product has depth 1 and the sum 2.
    int depth = 0;
};

// What stands shown of a formula in an error: its beginning when it is long.
QString formulaShown(const QString &text)
{
    // Blanks and line breaks are collapsed before counting, so a formula of 41 characters shows
    // its first 40 and an ellipsis.
    constexpr qsizetype shown = 40;
    const QString t = text.simplified();
    return t.size() <= shown ? t : t.left(shown) + QChar(0x2026);
}

// One method for each binding strength, each calling the next tighter one for its operands.
// Nesting is limited in two ways: Level counts on the way down, before the inner part is parsed,
// and node() counts the finished tree on the way up. The formula text is held by reference for
// error messages and must outlive the parser.
class Parser
{
public:
    Parser(std::vector<Token> tokens, const QString &text) : m_t(std::move(tokens)), m_text(text) {}

    ReportExprPtr parse()
    {
        const Parsed e = orExpr();
        // Anything left after a whole expression is an error, so "1 2" fails at the 2 instead of
        // giving 1.
        if (peek().kind != Token::End)
            throw formulaError(QStringLiteral("Uventet '%1' i formelen.").arg(peek().text));
        return e.expr;
    }

private:
    // Every level is a level of the parser's own calls and of each later walk
    // over the formula (evaluation, SQL, freeing it), so a formula nested
    // without end cannot exhaust the stack. The filter texts of the data sets
    // stop at the same depth.
    static constexpr int MaxDepth = 64;

    // One level entered while a part is parsed; refused past the limit.
    class Level
    {
    public:
        explicit Level(Parser &p) : m_p(p)
        {
            // Level 64 is entered and level 65 refused. When this throws, the destructor does not
            // run and the count stays raised, which does not matter since the error ends the whole
            // parse.
            if (++m_p.m_open > MaxDepth)
                m_p.tooDeep();
        }
        ~Level() { --m_p.m_open; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;

    private:
        Parser &m_p;
    };

    [[noreturn]] void tooDeep() const
    {
        throw formulaError(QStringLiteral("Formelen er nestet dypere enn %1 nivåer: '%2'")
                               .arg(MaxDepth)
                               .arg(formulaShown(m_text)));
    }

    // A node over its parts, one level deeper than the deepest of them.
    Parsed node(ReportExpr::Kind kind, QString name, const std::vector<Parsed> &parts)
    {
        std::vector<ReportExprPtr> args;
        int depth = 0;
        for (const Parsed &p : parts) {
            args.push_back(p.expr);
            depth = std::max(depth, p.depth);
        }
        // This catches long chains, which are parsed by loops and so open no Level, yet make a
        // tree that leans ever deeper to the left. A sum of 65 terms has depth 64 and passes; 66
        // terms are refused.
        if (++depth > MaxDepth)
            tooDeep();
        return {make(kind, std::move(name), std::move(args)), depth};
    }

    const Token &peek() const { return m_t[m_i]; }
    // Looks at Word tokens only, so a quoted 'and' is never taken for the operator.
    bool word(const char *w) const
    {
        return peek().kind == Token::Word && peek().text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool op(const char *o) const { return peek().kind == Token::Op && peek().text == QLatin1String(o); }
    void expect(const char *o)
    {
        if (!op(o))
            throw formulaError(QStringLiteral("Formelen mangler '%1'.").arg(QLatin1String(o)));
        ++m_i;
    }

    // The loop groups from the left: a OR b OR c is (a OR b) OR c. Operands come from andExpr(),
    // so a OR b AND c is a OR (b AND c).
    Parsed orExpr()
    {
        Parsed left = andExpr();
        while (word("OR")) {
            ++m_i;
            left = node(ReportExpr::Kind::Binary, QStringLiteral("OR"), {left, andExpr()});
        }
        return left;
    }
    Parsed andExpr()
    {
        Parsed left = notExpr();
        while (word("AND")) {
            ++m_i;
            left = node(ReportExpr::Kind::Binary, QStringLiteral("AND"), {left, notExpr()});
        }
        return left;
    }
    // NOT stands above the comparisons, so NOT a = b means NOT (a = b), and NOT a IN (1, 2)
    // negates the whole IN. It calls itself for NOT NOT a, hence the Level.
    Parsed notExpr()
    {
        if (word("NOT")) {
            ++m_i;
            const Level level(*this);
            return node(ReportExpr::Kind::Unary, QStringLiteral("NOT"), {notExpr()});
        }
        return comparison();
    }
    // Takes one comparison at most: in a < b < c the second < is left over, and the caller reports
    // it as unexpected.
    Parsed comparison()
    {
        Parsed left = concat();
        for (const char *o : {"=", "<>", "<", ">", "<=", ">="}) {
            if (op(o)) {
                ++m_i;
                return node(ReportExpr::Kind::Binary, QString::fromLatin1(o), {left, concat()});
            }
        }
        if (word("LIKE")) {
            ++m_i;
            return node(ReportExpr::Kind::Binary, QStringLiteral("LIKE"), {left, concat()});
        }
        if (word("IN")) {
            ++m_i;
            const bool bracket = op("[");
            if (bracket)
                ++m_i;
            else
                expect("(");
            const Level level(*this);
            // The tested value is args[0] and the list starts at 1, which both walks rely on. At
            // least one item is needed: IN () fails when concat() meets the closing parenthesis.
            std::vector<Parsed> args{left};
            for (;;) {
                args.push_back(concat());
                if (op(",")) {
                    ++m_i;
                    continue;
                }
                break;
            }
            expect(bracket ? "]" : ")");
            return node(ReportExpr::Kind::In, QStringLiteral("IN"), args);
        }
        return left;
    }
    // Joining binds looser than arithmetic: 'a' & 1 + 2 is 'a' & (1 + 2).
    Parsed concat()
    {
        Parsed left = additive();
        while (op("&")) {
            ++m_i;
            left = node(ReportExpr::Kind::Binary, QStringLiteral("&"), {left, additive()});
        }
        return left;
    }
    Parsed additive()
    {
        Parsed left = multiplicative();
        while (op("+") || op("-")) {
            // Copied before the step, since peek() shows the next token afterwards.
            const QString o = peek().text;
            ++m_i;
            left = node(ReportExpr::Kind::Binary, o, {left, multiplicative()});
        }
        return left;
    }
    Parsed multiplicative()
    {
        // Grouping from the left matters for division: 8 / 4 / 2 is (8 / 4) / 2 = 1, not 4.
        Parsed left = unary();
        while (op("*") || op("/")) {
            const QString o = peek().text;
            ++m_i;
            left = node(ReportExpr::Kind::Binary, o, {left, unary()});
        }
        return left;
    }
    // A sign binds tighter than * and /, so -2 * 3 is (-2) * 3. The recursion allows - -5.
    Parsed unary()
    {
        if (op("-")) {
            ++m_i;
            const Level level(*this);
            return node(ReportExpr::Kind::Unary, QStringLiteral("-"), {unary()});
        }
        if (op("+")) {
            ++m_i;
            const Level level(*this);
            Parsed inner = unary();
            // A plus leaves no node in the tree, so node() is not there to count it; the depth is
            // raised by hand.
            if (++inner.depth > MaxDepth)
                tooDeep();
            return inner;
        }
        return primary();
    }
    Parsed primary()
    {
        const Token t = peek();
        switch (t.kind) {
        case Token::Number:
        case Token::Text:
            ++m_i;
            return {make(ReportExpr::Kind::Literal, QString(), {}, t.value)};
        case Token::Field:
            ++m_i;
            return {make(ReportExpr::Kind::Field, t.text)};
        case Token::Formula:
            ++m_i;
            return {make(ReportExpr::Kind::Formula, t.text)};
        case Token::Word: {
            ++m_i;
            // The same -1 and 0 that truth() gives, so True = (1 = 1) holds.
            if (t.text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return {make(ReportExpr::Kind::Literal, QString(), {}, Value(qint64(-1)))};
            if (t.text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return {make(ReportExpr::Kind::Literal, QString(), {}, Value(qint64(0)))};
            if (!op("("))
                return {make(ReportExpr::Kind::Name, t.text)};
            ++m_i;
            const Level level(*this);
            std::vector<Parsed> args;
            // An empty list is allowed, as Count() needs it.
            if (!op(")")) {
                for (;;) {
                    args.push_back(orExpr());
                    if (!op(","))
                        break;
                    ++m_i;
                }
            }
            expect(")");
            // Function names are stored in lower case; the evaluation, the SQL and the caller's
            // functions are all asked with that spelling.
            return node(ReportExpr::Kind::Call, t.text.toLower(), args);
        }
        case Token::Op:
            if (t.text == QLatin1String("(")) {
                ++m_i;
                const Level level(*this);
                Parsed inner = orExpr();
                expect(")");
                // Parentheses only shape the tree and leave no node, so their level is added here.
                if (++inner.depth > MaxDepth)
                    tooDeep();
                return inner;
            }
            break;
        case Token::End:
            throw formulaError(QStringLiteral("Formelen slutter for tidlig."));
        }
        throw formulaError(QStringLiteral("Uventet '%1' i formelen.").arg(t.text));
    }

    std::vector<Token> m_t;
    const QString &m_text;
    size_t m_i = 0;
    int m_open = 0; // levels entered and not yet left
};

// Booleans count as numbers, both when comparing and when + chooses between adding and joining.
bool numeric(const Value &v)
{
    return v.isNumericType() || v.type() == Value::Type::Boolean;
}

// Orders by the sort weight of each character, not its code, so different characters of equal
// weight compare as equal. When the common part is equal the shorter text comes first: "ab" before
// "abc".
int compareText(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint32 wa = textSortWeight(a[i].unicode());
        const quint32 wb = textSortWeight(b[i].unicode());
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// -1, 0 or 1; nullopt when either is Null.
std::optional<int> compare(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    // Compared as numbers only when both sides are numeric; a number against a text is compared as
    // two texts.
    if (numeric(a) && numeric(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isDateTime() && b.isDateTime())
        return a.toText() == b.toText() ? 0 : (a.toText() < b.toText() ? -1 : 1);
    return compareText(a.toText(), b.toText());
}

// Both wildcard styles work: * and % stand for any run of characters, ? and _ for one. The pattern
// must cover the whole text, case ignored: ab* becomes ^ab.*$, and the dot also matches line
// breaks.
bool likeMatch(const QString &text, const QString &pattern)
{
    QString re;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*') || c == QLatin1Char('%'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?') || c == QLatin1Char('_'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QStringLiteral("^") + re + QStringLiteral("$"),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption)
        .match(text)
        .hasMatch();
}

Value truth(bool b)
{
    return Value(qint64(b ? -1 : 0));
}

// Evaluates the argument once for each row that eachRow supplies, in that row's own scope. Null
// values are left out of the sum and the count: Avg over 10, Null and 20 is 30 / 2 = 15. With no
// values Count and Sum give 0, the others Null.
Value aggregate(const ReportExpr &call, const ReportScope &scope)
{
    if (!scope.eachRow)
        throw formulaError(QStringLiteral("%1 kan ikke brukes her.").arg(call.name));
    double sum = 0;
    qint64 count = 0;
    Value best;
    const bool isCount = call.name == QLatin1String("count");
    if ((isCount && call.args.size() > 1) || (!isCount && call.args.size() != 1))
        throw formulaError(QStringLiteral("%1 tar ett argument.").arg(call.name));
    scope.eachRow([&](const ReportScope &row) {
        // Count() without an argument counts rows, whatever they hold.
        if (call.args.empty()) {
            ++count;
            return;
        }
        const Value v = evaluateReportExpression(*call.args[0], row);
        if (v.isNull())
            return;
        ++count;
        sum += v.toDouble();
        if (call.name == QLatin1String("min") || call.name == QLatin1String("max")) {
            // While best is empty there is nothing to compare with, so the 0 is only a filler and
            // the value is taken as it is. Min over 7, 3, 5 takes 7, replaces it with 3 and keeps
            // 3.
            const auto c = best.isEmpty() ? std::optional<int>(0) : compare(v, best);
            if (best.isEmpty() || (c && (call.name == QLatin1String("min") ? *c < 0 : *c > 0)))
                best = v;
        }
    });
    if (isCount)
        return Value(count);
    if (call.name == QLatin1String("sum"))
        return Value(sum);
    if (call.name == QLatin1String("avg"))
        return count ? Value(sum / double(count)) : Value::null();
    return best.isEmpty() ? Value::null() : best;
}

bool isAggregate(const QString &name)
{
    return name == QLatin1String("sum") || name == QLatin1String("count") || name == QLatin1String("min")
           || name == QLatin1String("max") || name == QLatin1String("avg");
}

// A field name is written into the SQL text itself, not bound as a value, so only two plain ASCII
// names with one point between them may pass.
const QRegularExpression &fieldPattern()
{
    static const QRegularExpression p(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_][A-Za-z0-9_]*$"));
    return p;
}

} // namespace

ReportExprPtr parseReportExpression(const QString &text)
{
    if (text.trimmed().isEmpty())
        throw formulaError(QStringLiteral("Formelen er tom."));
    // The lexer and parser live for this one statement and refer to `text`, which the caller keeps
    // alive meanwhile.
    return Parser(Lexer(text).tokens(), text).parse();
}

// Only the part after the point counts. "0.0#" has two decimals, of which the trailing # is
// optional, so 1 and 2 are passed on; "0.00" passes 2 and 2, and "0" passes 0 and 0.
QString formatReportNumber(double value, const QString &format)
{
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QString decimals = point < 0 ? QString() : format.mid(point + 1);
    int always = int(decimals.size());
    while (always > 0 && decimals.at(always - 1) == QLatin1Char('#'))
        --always;
    return formatDecimals(value, always, int(decimals.size()));
}

// Adds to the list without clearing it, so one list can gather the fields of several formulas.
// Case is ignored and the first spelling kept. A reference to another formula is not followed: its
// fields must be collected from its own tree.
void collectFields(const ReportExpr &expr, QStringList &fields)
{
    if (expr.kind == ReportExpr::Kind::Field && !fields.contains(expr.name, Qt::CaseInsensitive))
        fields << expr.name;
    for (const auto &a : expr.args)
        collectFields(*a, fields);
}

bool isTrue(const Value &value)
{
    if (value.isNull() || value.isEmpty())
        return false;
    // A text is true only when it is the word True; "1" and "-1" are false. Numbers are true when
    // not 0.
    if (value.isText())
        return value.toText().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return value.toDouble() != 0;
}

// Recurses over the tree. A scope without a field callback gives Null for fields, but a formula or
// a name without its callback is an error.
Value evaluateReportExpression(const ReportExpr &e, const ReportScope &scope)
{
    using K = ReportExpr::Kind;
    switch (e.kind) {
    case K::Literal:
        return e.value;
    case K::Field:
        return scope.field ? scope.field(e.name) : Value::null();
    case K::Formula:
        if (!scope.formula)
            throw formulaError(QStringLiteral("Formelen @%1 finnes ikke.").arg(e.name));
        return scope.formula(e.name);
    case K::Name:
        if (!scope.name)
            throw formulaError(QStringLiteral("Ukjent navn: %1").arg(e.name));
        return scope.name(e.name);
    case K::Unary: {
        const Value v = evaluateReportExpression(*e.args[0], scope);
        if (e.name == QLatin1String("NOT"))
            return v.isNull() ? Value::null() : truth(!isTrue(v));
        return v.isNull() ? Value::null() : Value(-v.toDouble());
    }
    // The items are evaluated in turn until one matches. Null matches nothing, so a Null value or
    // item leads to false, not to Null.
    case K::In: {
        const Value v = evaluateReportExpression(*e.args[0], scope);
        for (size_t i = 1; i < e.args.size(); ++i) {
            const auto c = compare(v, evaluateReportExpression(*e.args[i], scope));
            if (c && *c == 0)
                return truth(true);
        }
        return truth(false);
    }
    case K::Call: {
        // Aggregates come before everything else, since their argument must be evaluated per row
        // and not once in this scope. The caller's functions therefore cannot replace one.
        if (isAggregate(e.name))
            return aggregate(e, scope);
        // Only the chosen branch is evaluated, so an error in the other does not arise. This must
        // stay ahead of the loop that evaluates all arguments.
        if (e.name == QLatin1String("iif") && e.args.size() == 3)
            return evaluateReportExpression(*e.args[isTrue(evaluateReportExpression(*e.args[0], scope)) ? 1 : 2], scope);
        std::vector<Value> a;
        for (const auto &arg : e.args)
            a.push_back(evaluateReportExpression(*arg, scope));
        // Must come before the Null test below, which would answer Null instead of true.
        if (e.name == QLatin1String("isnull") && a.size() == 1)
            return truth(a[0].isNull() || a[0].isEmpty());
        // A Null first argument makes the result Null for the remaining functions, the caller's
        // included, which are then not called.
        if (a.size() >= 1 && a[0].isNull())
            return Value::null();
        if (e.name == QLatin1String("trim") && a.size() == 1)
            return Value(a[0].toText().trimmed());
        if (e.name == QLatin1String("upper") && a.size() == 1)
            return Value(a[0].toText().toUpper());
        if (e.name == QLatin1String("lower") && a.size() == 1)
            return Value(a[0].toText().toLower());
        // A negative count gives an empty text; QString::left would return the whole text for it.
        if (e.name == QLatin1String("left") && a.size() == 2)
            return Value(a[0].toText().left(std::max<qint64>(0, a[1].toInteger())));
        if (e.name == QLatin1String("text") && a.size() == 2)
            return Value(formatReportNumber(a[0].toDouble(), a[1].toText()));
        // An empty answer means the caller has no such function, and the error below follows.
        if (scope.call) {
            if (std::optional<Value> v = scope.call(e.name, a))
                return *v;
        }
        throw formulaError(QStringLiteral("Ukjent funksjon eller feil antall argumenter: %1").arg(e.name));
    }
    case K::Binary: {
        const Value a = evaluateReportExpression(*e.args[0], scope);
        if (e.name == QLatin1String("AND")) {
            // Only a left side known to be false skips the right one. A Null on the left still
            // lets the right be evaluated, but the answer is false either way.
            if (!a.isNull() && !isTrue(a))
                return truth(false);
            const Value b = evaluateReportExpression(*e.args[1], scope);
            return truth(isTrue(a) && isTrue(b));
        }
        if (e.name == QLatin1String("OR")) {
            if (isTrue(a))
                return truth(true);
            return truth(isTrue(evaluateReportExpression(*e.args[1], scope)));
        }
        const Value b = evaluateReportExpression(*e.args[1], scope);
        // Joined before the Null test further down, so a Null side does not make the whole text
        // Null, as it does with +.
        if (e.name == QLatin1String("&"))
            return Value(a.toText() + b.toText());
        if (e.name == QLatin1String("LIKE"))
            return a.isNull() || b.isNull() ? Value::null() : truth(likeMatch(a.toText(), b.toText()));
        // The first character picks out the six comparisons; +, -, * and / go on to the
        // arithmetic. A comparison with Null is Null, which isTrue() takes as false.
        if (e.name.size() <= 2 && QStringLiteral("=<>").contains(e.name[0])) {
            const auto c = compare(a, b);
            if (!c)
                return Value::null();
            const QString &o = e.name;
            const bool r = o == QLatin1String("=")    ? *c == 0
                           : o == QLatin1String("<>") ? *c != 0
                           : o == QLatin1String("<")  ? *c < 0
                           : o == QLatin1String(">")  ? *c > 0
                           : o == QLatin1String("<=") ? *c <= 0
                                                      : *c >= 0;
            return truth(r);
        }
        if (a.isNull() || b.isNull())
            return Value::null();
        // With a side that is not numeric, + joins texts: 1 + 'a' is "1a", while 1 + 2 adds up to
        // 3.
        if (e.name == QLatin1String("+") && !(numeric(a) && numeric(b)))
            return Value(a.toText() + b.toText());
        // Arithmetic is done in doubles, also for two integers: 7 / 2 is 3.5.
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (e.name == QLatin1String("+"))
            return Value(x + y);
        if (e.name == QLatin1String("-"))
            return Value(x - y);
        if (e.name == QLatin1String("*"))
            return Value(x * y);
        // Division by zero gives Null, so one such row does not stop the report.
        if (y == 0)
            return Value::null();
        return Value(x / y);
    }
    }
    return Value::null();
}

// Writes the tree as SQL and appends a value to `params` for each ? it writes, in the same order.
// {Sale.Amount} > 100 AND {Sale.Kind} = 'A' becomes ((Sale.Amount > ?) AND (Sale.Kind = ?)) with
// 100 and A. What `params` already holds is kept, so its values must belong to placeholders
// earlier in the query.
QString reportExpressionToSql(const ReportExpr &e, std::vector<Value> &params,
                              const std::function<Value(const QString &name)> &formula)
{
    using K = ReportExpr::Kind;
    auto sub = [&](size_t i) { return reportExpressionToSql(*e.args[i], params, formula); };
    switch (e.kind) {
    case K::Literal:
        params.push_back(e.value);
        return QStringLiteral("?");
    case K::Field:
        if (!fieldPattern().match(e.name).hasMatch())
            throw formulaError(QStringLiteral("Ugyldig feltnavn: %1").arg(e.name));
        return e.name;
    case K::Formula:
        if (!formula)
            throw formulaError(QStringLiteral("Formelen @%1 finnes ikke.").arg(e.name));
        // The formula is evaluated here, once, and its value bound; the query compares every row
        // with that same value.
        params.push_back(formula(e.name));
        return QStringLiteral("?");
    case K::Name:
        throw formulaError(QStringLiteral("Ukjent navn i utvalget: %1").arg(e.name));
    case K::Unary:
        return e.name == QLatin1String("NOT") ? QStringLiteral("(NOT %1)").arg(sub(0)) : QStringLiteral("(-%1)").arg(sub(0));
    case K::In: {
        // The values are bound in the order of the text, so each part is made in turn.
        const QString left = sub(0);
        QStringList items;
        for (size_t i = 1; i < e.args.size(); ++i)
            items << sub(i);
        return QStringLiteral("(%1 IN (%2))").arg(left, items.join(QStringLiteral(", ")));
    }
    case K::Call: {
        if (e.name == QLatin1String("isnull") && e.args.size() == 1)
            return QStringLiteral("(%1 IS NULL)").arg(sub(0));
        if (e.name == QLatin1String("trim") && e.args.size() == 1)
            return QStringLiteral("trim(%1)").arg(sub(0));
        if (e.name == QLatin1String("upper") && e.args.size() == 1)
            return QStringLiteral("upper(%1)").arg(sub(0));
        if (e.name == QLatin1String("lower") && e.args.size() == 1)
            return QStringLiteral("lower(%1)").arg(sub(0));
        if (e.name == QLatin1String("left") && e.args.size() == 2) {
            // Made in its own statement: C++ does not fix the order in which arguments of one call
            // are evaluated, and the values would be bound in the wrong order if sub(1) ran first.
            const QString text = sub(0);
            return QStringLiteral("substr(%1, 1, %2)").arg(text, sub(1));
        }
        throw formulaError(QStringLiteral("%1 kan ikke brukes i utvalget.").arg(e.name));
    }
    case K::Binary: {
        QString o = e.name;
        if (o == QLatin1String("&"))
            o = QStringLiteral("||");
        // Left before right, in separate statements, to keep the values in step with the
        // placeholders.
        const QString left = sub(0);
        const QString right = sub(1);
        // The parentheses carry the tree's grouping over, so it does not depend on how tightly the
        // database binds each operator.
        return QStringLiteral("(%1 %2 %3)").arg(left, o, right);
    }
    }
    return QString();
}

} // namespace br
