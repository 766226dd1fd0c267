/*
 * Settles which number in the books each till's customer number is posted on, and remembers it in
 * the PostedCustomers table. The uses are grouped by till and number; each group is held against
 * an earlier decision, then against the books together with the table's history, and the operator
 * is asked when two customers seem to share a number. The settlement collects new customers,
 * changed numbers, log lines and rows to store. A Yes or No is stored at once, while the collected
 * rows wait until recordPostedCustomers is called. Without a database, no earlier decisions or
 * history take part.
 */
#include "dayendserver/DataSetCustomers.h"

#include "base/Helpers.h"
#include "db/Database.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"
#include "sales/TableColumns.h"

#include <algorithm>
#include <set>

namespace br {

namespace {

// The queries below spell the table's name out themselves, so a change here must be made there
// too.
const QString Table = QStringLiteral("PostedCustomers");

void ensureTable(Database &cn)
{
    if (cn.tableExists(Table))
        return;
    using namespace columns;
    // A row is one name that a point used for one of its numbers. BooksNumber is the number it
    // went to, and Made is 1 when the customer came into the books from that point.
    cn.CreateTable({Table,
                    {text("Point", 20), text("Number", 50), text("Name", FreeTextSize), text("BooksNumber", 50),
                     integer("Made")},
                    {index(QStringLiteral("PrimaryKey"), {"Point", "Number", "Name"}),
                     index(QStringLiteral("BooksNumber"), {"BooksNumber"})}});
}

// Stands for the register's point when the server has no id. An empty text would not do, since an
// empty madeAt means that no till is known to have made the customer.
const QString RegisterMarker = QStringLiteral("<kunderegisteret>");

QString pointText(const QString &point)
{
    if (point == RegisterMarker)
        return QStringLiteral("kassen med kunderegisteret ved serveren");
    return point.isEmpty() ? QStringLiteral("en kasse uten navn") : QStringLiteral("kassen '%1'").arg(point);
}

bool knownName(const QStringList &names, const QString &name)
{
    return std::any_of(names.begin(), names.end(), [&](const QString &n) { return sameCustomerName(n, name); });
}

// An empty text, a sign or a blank makes it false: "12" passes, "-5" and "12 " do not.
bool allDigits(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// What the server posted earlier under a number of the books.
struct History
{
    QStringList names;
    // The point of the oldest row with Made 1; empty when no row has it.
    QString madeAt;
    bool held = false;
};

History historyOf(Database *cn, const QString &booksNumber)
{
    History h;
    if (!cn)
        return h;
    // The order by rowid puts the oldest row first, which decides madeAt: rows from A with Made 0,
    // then B and C with Made 1, give B.
    auto rs = cn->OpenRecordset(
        QStringLiteral("SELECT Name, Point, Made FROM PostedCustomers WHERE BooksNumber = ? ORDER BY rowid"),
        {Value(booksNumber)}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        h.held = true;
        h.names << NullToSpace(rs->value(0));
        if (h.madeAt.isEmpty() && NullToZero(rs->value(2)).toInteger() == 1)
            h.madeAt = NullToSpace(rs->value(1));
    }
    return h;
}

// The number in the books an earlier run or answer gave a till's number.
std::optional<QString> decidedNumber(Database *cn, const QString &point, const QString &number)
{
    if (!cn)
        return std::nullopt;
    // The name is left out of the question: a till's number goes to one number in the books
    // whatever names it carries, and the oldest row decides.
    auto rs = cn->OpenRecordset(
        QStringLiteral("SELECT BooksNumber FROM PostedCustomers WHERE Point = ? AND Number = ? ORDER BY rowid LIMIT 1"),
        {Value(point), Value(number)}, dbOpenSnapshot);
    if (rs->Eof())
        return std::nullopt;
    return NullToSpace(rs->value(0));
}

bool recorded(Database &cn, const CustomerSettlement::Posted &p)
{
    auto rs = cn.OpenRecordset(QStringLiteral("SELECT 1 FROM PostedCustomers WHERE Point = ? AND Number = ? AND "
                                              "Name = ?"),
                               {Value(p.point), Value(p.number), Value(p.name)}, dbOpenSnapshot);
    return !rs->Eof();
}

// A row that exists is left as it is, with its BooksNumber and Made, so the first decision stands
// and storing the same settlement twice adds nothing.
void record(Database &cn, const CustomerSettlement::Posted &p)
{
    if (recorded(cn, p))
        return;
    cn.Execute(QStringLiteral("INSERT INTO PostedCustomers (Point, Number, Name, BooksNumber, Made) VALUES (?, ?, ?, "
                              "?, ?)"),
               {Value(p.point), Value(p.number), Value(p.name), Value(p.booksNumber), Value(p.made ? 1 : 0)},
               dbFailOnError);
}

// One till's number in the data set: its names in file order, with their sales.
struct Group
{
    QString point;
    QString number;
    // Each name as it was first spelled. groups() adds a name right after it makes a group, so
    // back() can be used on this without a check.
    std::vector<std::pair<QString, QStringList>> names;
};

// Point K1 with number 7 as "Nord" and "NORD", and point K2 with number 7 as "Nord", give two
// groups; the first has one name with two sales. Uses without a number or a real name are left
// out.
std::vector<Group> groups(const std::vector<CustomerUse> &uses)
{
    std::vector<Group> out;
    for (const CustomerUse &use : uses) {
        const QString number = use.number.trimmed();
        const QString name = use.name.simplified();
        if (number.isEmpty() || name.isEmpty() || isCustomerMarker(name))
            continue;
        const QString point = use.point.trimmed();
        auto g = std::find_if(out.begin(), out.end(),
                              [&](const Group &g) { return g.point == point && g.number == number; });
        // The iterator is taken anew from insert, since a growing vector may move its elements.
        if (g == out.end())
            g = out.insert(out.end(), Group{point, number, {}});
        auto n = std::find_if(g->names.begin(), g->names.end(),
                              [&](const auto &n) { return sameCustomerName(n.first, name); });
        if (n == g->names.end())
            n = g->names.insert(g->names.end(), {name, {}});
        n->second << use.sale;
    }
    return out;
}

} // namespace

bool sameCustomerName(const QString &a, const QString &b)
{
    return a.simplified().compare(b.simplified(), Qt::CaseInsensitive) == 0;
}

// The brackets alone decide: " <x> " is a marker, "<x" is not.
bool isCustomerMarker(const QString &name)
{
    const QString n = name.simplified();
    return n.startsWith(QLatin1Char('<')) && n.endsWith(QLatin1Char('>'));
}

// The key is trimmed because groups() trims what it stores. A number that was not changed comes
// back exactly as it was given.
QString CustomerSettlement::booksNumber(const QString &point, const QString &number) const
{
    const auto it = renumbered.find({point.trimmed(), number.trimmed()});
    return it == renumbered.end() ? number : it->second;
}

QString registerPoint(const QString &serverPointId)
{
    const QString point = serverPointId.trimmed();
    return point.isEmpty() ? RegisterMarker : point;
}

// `point` is the point the register belongs to. It becomes madeAt only for a customer whose status
// says it was created in the till; for others madeAt stays empty, and settleDataSetCustomers then
// raises no clash. Without a database or a Customers table the number counts as not held.
BooksCustomer registerCustomer(Database *db, const QString &number, const QString &point)
{
    BooksCustomer b;
    if (!db || !db->tableExists(QStringLiteral("Customers")))
        return b;
    auto rs = db->OpenRecordset(QStringLiteral("SELECT Name, Status FROM Customers WHERE ID = ?"), {Value(number)},
                                dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        b.held = true;
        b.names << NullToSpace(rs->value(0));
        if (NullToZero(rs->value(1)).toInteger() == code(ExportStatusCode::CreatedInTill))
            b.madeAt = point;
    }
    return b;
}

// Each group ends in one of four ways: moved by an earlier decision, new to the books, the same
// customer, or put to the operator. A cancel gives nullopt for the whole data set, but answers
// already given for earlier groups stay stored and are not asked for again.
std::optional<CustomerSettlement> settleDataSetCustomers(Database *cn, const std::vector<CustomerUse> &uses,
                                                         const CustomerBooks &books, const QString &title)
{
    if (cn)
        ensureTable(*cn);
    CustomerSettlement out;
    const std::vector<Group> all = groups(uses);
    // Every number the data set or the books know, so that a number given
    // is free of them all.
    std::set<QString> taken;
    for (const Group &g : all)
        taken.insert(g.number);

    // What the books and the history together say of a number. The names are joined, and the
    // books' word on who made the customer goes before the history's.
    const auto seen = [&](const QString &number) {
        BooksCustomer b = books.books(number);
        const History h = historyOf(cn, number);
        b.names << h.names;
        if (b.madeAt.isEmpty())
            b.madeAt = h.madeAt;
        // Books that see everything decide alone whether the number is in use, so a customer gone
        // from them counts as new again. For other books a row in the history is enough.
        if (!books.booksSeeEverything)
            b.held = b.held || h.held;
        return b;
    };
    // A number of digits gets the one after the highest known: for 1001, with 1007 in the data set
    // and 1010 in the history, the search starts at 1011. Other numbers get a suffix: "A12"
    // becomes "A12-2", then "A12-3".
    const auto freeNumber = [&](const QString &number) {
        if (allDigits(number)) {
            qint64 top = number.toLongLong();
            for (const QString &t : taken)
                if (allDigits(t))
                    top = std::max(top, t.toLongLong());
            if (cn) {
                auto rs = cn->OpenRecordset(QStringLiteral("SELECT BooksNumber FROM PostedCustomers"),
                                            std::vector<Value>{}, dbOpenSnapshot);
                for (; !rs->Eof(); rs->MoveNext())
                    if (const QString t = NullToSpace(rs->value(0)); allDigits(t))
                        top = std::max(top, t.toLongLong());
            }
            // The books themselves were not part of the highest number, so each candidate is still
            // looked up: if they hold 1011, 1012 is tried.
            for (qint64 n = top + 1;; ++n)
                if (!taken.contains(QString::number(n)) && !seen(QString::number(n)).held)
                    return QString::number(n);
        }
        for (int k = 2;; ++k) {
            const QString n = QStringLiteral("%1-%2").arg(number).arg(k);
            if (!taken.contains(n) && !seen(n).held)
                return n;
        }
    };

    for (const Group &g : all) {
        // One row for each name of the group, all on the same number in the books.
        const auto post = [&](const QString &booksNumber, bool made) {
            for (const auto &[name, sales] : g.names)
                out.posted.push_back({g.point, g.number, name, booksNumber, made});
        };
        // Only a decision for another number ends the matter here. One for the till's own number
        // goes on to the checks below, where its stored names count as known.
        if (const std::optional<QString> decided = decidedNumber(cn, g.point, g.number);
            decided && *decided != g.number) {
            out.renumbered[{g.point, g.number}] = *decided;
            // Keeps freeNumber from giving this number to a later group.
            taken.insert(*decided);
            out.log << QStringLiteral("Kunde %1 fra %2 føres på kunde %3 i regnskapet, som bestemt tidligere.")
                           .arg(g.number, pointText(g.point), *decided);
            // A decision is stored as soon as it is given, which may be before the customer stands
            // in the books, so the customer is asked for here when the number is not held.
            if (!seen(*decided).held)
                out.newCustomers.push_back({*decided, g.names.back().first, g.point});
            post(*decided, true);
            continue;
        }
        const BooksCustomer b = seen(g.number);
        if (!b.held) {
            // The name that turned up last among the group's names, so a customer renamed in the
            // till during the data set gets the newer name.
            out.newCustomers.push_back({g.number, g.names.back().first, g.point});
            out.log << QStringLiteral("Kunde %1 '%2' fra %3 er ny og opprettes i regnskapet fra datasettet.")
                           .arg(g.number, g.names.back().first, pointText(g.point));
            post(g.number, true);
            continue;
        }
        // A name the books know, a customer the accounting system made, or
        // one the till itself made and renamed: one customer.
        QStringList clashes;
        // All three must hold for a clash. With number 7 made at K1, an unknown name from K1
        // passes and one from K2 clashes. A sale without a point cannot be tied to the maker, so
        // it counts as coming from elsewhere.
        for (const auto &[name, sales] : g.names)
            if (!knownName(b.names, name) && !b.madeAt.isEmpty() && (g.point.isEmpty() || b.madeAt != g.point))
                clashes << QStringLiteral("Kunde %1 '%2' (%3)").arg(g.number, name, sales.join(QStringLiteral(", ")));
        if (clashes.isEmpty()) {
            post(g.number, false);
            continue;
        }
        // Names that differ only in case or blanks are shown once. The quotes are added
        // afterwards, since knownName compares the bare names.
        QStringList held;
        for (const QString &name : b.names)
            if (!knownName(held, name))
                held << name;
        for (QString &name : held)
            name = QStringLiteral("'%1'").arg(name.simplified());
        // Found before the question because the text shows it; it is not reserved until the answer
        // is Yes.
        const QString given = freeNumber(g.number);
        const QString name = g.names.back().first;
        const QString text =
            QStringLiteral("Samme kundenummer står trolig for to forskjellige kunder: kunde %1 heter %2 %3, der %4 "
                           "laget den, men salg fra %5 har et annet navn:\n%6\n\nJa: det er to kunder. Kunden fra %5 "
                           "opprettes i regnskapet som kunde %7 '%8', og salgene fra %5 på kunde %1 føres på kunde %7, også "
                           "senere.\nNei: det er samme kunde, og salgene føres på kunde %1.\nAvbryt: ingenting "
                           "overføres, og datasettet står fortsatt i listen.")
                .arg(g.number, held.join(QStringLiteral(" eller ")), books.where, pointText(b.madeAt),
                     pointText(g.point), clashes.join(QLatin1Char('\n')), given, name);
        // Cancel is passed as the default: it is the answer that stores nothing for this group and
        // yields no settlement.
        const MsgResult answer =
            prompt().messageBoxWithDefault(text, MsgButtons::YesNoCancel, MsgIcon::Question, title, MsgResult::Cancel);
        if (answer == MsgResult::Yes) {
            if (cn)
                inTransaction(*cn, [&] {
                    // All names go in within one transaction, so the decision is not left half
                    // stored. The next data set from this till finds the number through
                    // decidedNumber and is not asked about.
                    for (const auto &[n, sales] : g.names)
                        record(*cn, {g.point, g.number, n, given, true});
                });
            out.renumbered[{g.point, g.number}] = given;
            taken.insert(given);
            out.newCustomers.push_back({given, name, g.point});
            out.log << QStringLiteral("Kunde %1 '%2' fra %3 føres som ny kunde %4 i regnskapet.")
                           .arg(g.number, name, pointText(g.point), given);
            post(given, true);
        } else if (answer == MsgResult::No) {
            if (cn)
                inTransaction(*cn, [&] {
                    // Stored under the till's own number, these names come back through the
                    // history as known, so the same names raise no question next time. A further
                    // unknown name still may.
                    for (const auto &[n, sales] : g.names)
                        record(*cn, {g.point, g.number, n, g.number, false});
                });
            post(g.number, false);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// With madeOnly, rows for customers the books already had are left out. Rows that a Yes or No
// stored earlier are met again here and skipped by record().
void recordPostedCustomers(Database &cn, const CustomerSettlement &settlement, bool madeOnly)
{
    ensureTable(cn);
    for (const CustomerSettlement::Posted &p : settlement.posted)
        if (p.made || !madeOnly)
            record(cn, p);
}

void recordRegisterCustomer(Database &cn, const QString &point, const QString &number, const QString &name)
{
    ensureTable(cn);
    // The number stands for itself in the books and the point counts as the maker, so another
    // till's unknown name on it can later be seen as a clash.
    record(cn, {point, number.trimmed(), name.simplified(), number.trimmed(), true});
}

} // namespace br
