/*
 * Adds, loads and exports sales documents, with the header and line tables picked by the
 * document's kind. Giving a LineFigure a number stamps it from one shared counter, and
 * settledFigures replays the stamped figures in that order to work out price, discount and total.
 * Add settles a local list of the posted lines, checks the codes they name and then writes header
 * and lines under one key. GetByKey fills the same members from those tables, leaving the figures
 * unstamped. Both set m_done on success, and from then on Add refuses the object.
 */
#include "erp/Documents.h"

#include "erp/CompanyStore.h"
#include "erp/ObjectSupport.h"

#include "db/DbError.h"
#include "db/Recordset.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace br::erp {

// One counter serves the figures of all lines, so the stamps of two figures can be compared
// whichever was set first. LineFigure raises it before taking the value, so the first stamp is 1
// and 0 stays free to mean never set.
quint64 &LineFigure::clock()
{
    static quint64 c = 0;
    return c;
}

namespace {

double toOre(double amount)
{
    return std::round(amount * 100) / 100;
}

} // namespace

// Replays the caller's settings one by one, each working on the values the earlier ones left. With
// price 80 and then discount 20, the price before discount is 80 and the price ends at 64. With
// discount 20 and then price 80, the price stays 80 and the price before discount becomes 100.
DocumentLine settledFigures(const DocumentLine &line)
{
    enum Figure { Quantity, Price, Discount, Total };
    // The stamp stands first in the pair because the sort compares it first; the enum value only
    // says which figure to replay.
    std::vector<std::pair<quint64, Figure>> order;
    for (const auto &[figure, which] : {std::pair{&line.Quantity, Quantity}, std::pair{&line.PriceAfterVAT, Price},
                                        std::pair{&line.DiscountPercent, Discount},
                                        std::pair{&line.GrossTotal, Total}}) {
        // A figure with stamp 0 takes no turn, so it can't override one the caller did set.
        if (figure->setAt() > 0)
            order.emplace_back(figure->setAt(), which);
    }
    std::sort(order.begin(), order.end());

    // A figure the caller set starts from a new line's value and takes the
    // caller's in its turn; one never set keeps what the line holds.
    const auto start = [](const LineFigure &figure, double fresh) { return figure.setAt() > 0 ? fresh : double(figure); };
    // The fresh values matter when a figure is used before its own turn. If total 100 is set
    // before quantity 3, the total is divided by the starting quantity 1, the price becomes 100,
    // and the quantity's turn then makes the total 300.
    double quantity = start(line.Quantity, 1);
    double price = start(line.PriceAfterVAT, 0);
    double discount = start(line.DiscountPercent, 0);
    // This one carries no stamp, so it starts from what the line holds. On a new line that is 0,
    // and a discount replayed before any price therefore gives price 0 until the price has its
    // turn.
    double before = line.PriceBeforeDiscount;
    double total = start(line.GrossTotal, 0);
    // With nothing stamped, the held total counts as given, so a loaded line keeps its stored
    // total and is not worked out anew.
    bool totalGiven = order.empty();
    // Undoes the discount: 80 after 20 percent gives 80 / 0.8 = 100. The discount is captured by
    // reference, so the value reached at that turn is used. From 100 percent up there is no price
    // to work back to, as the divisor would be zero or negative, and the earlier value stays.
    const auto beforeOf = [&](double after) { return discount < 100 ? after / (1 - discount / 100) : before; };
    for (const auto &[at, figure] : order) {
        switch (figure) {
        case Quantity:
            quantity = line.Quantity;
            totalGiven = false;
            break;
        case Price:
            price = line.PriceAfterVAT;
            before = beforeOf(price);
            totalGiven = false;
            break;
        case Discount:
            discount = line.DiscountPercent;
            // Starts from the price before discount and not from the current price, so a second
            // discount replaces the first and does not add to it.
            price = before * (1 - discount / 100);
            totalGiven = false;
            break;
        case Total:
            // A quantity of 0 leaves the price as the earlier turns made it, which avoids the
            // division.
            total = line.GrossTotal;
            // The price follows, to the company's two decimals.
            if (quantity != 0)
                price = toOre(total / quantity);
            before = beforeOf(price);
            // Keeps the given total from being replaced by quantity times the rounded price. Total
            // 100 for quantity 3 gives price 33.33, and multiplying back would turn the total into
            // 99.99. A later turn of another figure clears the flag again.
            totalGiven = true;
            break;
        }
    }
    if (!totalGiven)
        total = toOre(quantity * price);

    // The copy brings over the codes and texts. The figures are then replaced by newly constructed
    // ones with stamp 0, so settling the result again returns it unchanged.
    DocumentLine settled = line;
    settled.Quantity = LineFigure(quantity);
    settled.PriceAfterVAT = LineFigure(price);
    settled.DiscountPercent = LineFigure(discount);
    settled.GrossTotal = LineFigure(total);
    settled.PriceBeforeDiscount = before;
    return settled;
}

// The checks come before the write, so a refused document takes no key and writes no row. The
// members that mark the object as added change only after the write has succeeded.
int Documents::Add()
{
    CompanySession &s = *m_session;
    return s.call(
        [&] {
            if (const int r = s.requireConnected())
                return r;
            if (m_done)
                return s.refuse(errors::AlreadyAdded, QStringLiteral("The document has been added already"));
            Database &db = s.db;
            if (!rowExists(db, QStringLiteral("OCRD"), QStringLiteral("CardCode"), CardCode))
                return s.refuse(errors::InvalidValue, QStringLiteral("Invalid BP code '%1'").arg(CardCode));
            // Settling works on this local list, and the checks, the sum and the inserts below all
            // read the settled figures from it.
            std::vector<DocumentLine> lines = m_lines.posted();
            double docTotal = 0;
            for (DocumentLine &line : lines) {
                line = settledFigures(line);
                docTotal += line.GrossTotal;
            }
            // Adding doubles can leave a tiny remainder, and a total the caller gave is not
            // rounded on its line, so the sum is rounded once more.
            docTotal = toOre(docTotal);
            if (lines.empty())
                return s.refuse(errors::InvalidValue, QStringLiteral("The document has no lines"));
            // The messages give the line's index counted from 0, the same number that is stored as
            // LineNum.
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const DocumentLine &line = lines[i];
                if (!rowExists(db, QStringLiteral("OITM"), QStringLiteral("ItemCode"), line.ItemCode))
                    return s.refuse(errors::InvalidValue,
                                    QStringLiteral("Invalid item code '%1' on line %2").arg(line.ItemCode).arg(i));
                // Only an account that was set is checked. One left unset passes and is stored as
                // null below, while one set to an empty text is looked up like any other code.
                if (line.AccountCode && !accountExists(db, *line.AccountCode))
                    return s.refuse(errors::InvalidValue,
                                    QStringLiteral("Invalid account code '%1' on line %2").arg(*line.AccountCode).arg(i));
            }
            const DocumentTables tables = documentTables(m_kind);
            // Declared outside the write because the key is needed again for newObjectCode once
            // the rows are stored.
            ObjectKeys keys;
            try {
                s.write([&] {
                    // The key links the header to its lines through DocEntry; the separate number
                    // goes to DocNum.
                    keys = takeKeys(db, int(m_kind));
                    db.Execute(QStringLiteral("INSERT INTO %1 (DocEntry, DocNum, CardCode, CardName, NumAtCard, Ref1, "
                                              "Ref2, JrnlMemo, Comments, DocDate, DocDueDate, SlpCode, DocTotal, Printed) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'N')")
                                   .arg(tables.header),
                               {Value(keys.key), Value(keys.number), Value(CardCode), Value(CardName), Value(NumAtCard),
                                Value(Reference1), Value(Reference2), Value(JournalMemo), Value(Comments),
                                dateValue(DocDate), dateValue(DocDueDate), Value(SalesPersonCode), Value(docTotal)},
                               dbFailOnError);
                    for (std::size_t i = 0; i < lines.size(); ++i) {
                        const DocumentLine &line = lines[i];
                        db.Execute(QStringLiteral("INSERT INTO %1 (DocEntry, LineNum, ItemCode, Dscription, AcctCode, "
                                                  "Project, OcrCode, Quantity, PriceAfVAT, DiscPrcnt, PriceBefDi, GTotal) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                       .arg(tables.lines),
                                   {Value(keys.key), Value(int(i)), Value(line.ItemCode), Value(line.ItemDescription),
                                    line.AccountCode ? Value(*line.AccountCode) : Value::null(),
                                    Value(line.ProjectCode), Value(line.CostingCode), Value(double(line.Quantity)),
                                    Value(double(line.PriceAfterVAT)), Value(double(line.DiscountPercent)),
                                    Value(line.PriceBeforeDiscount), Value(double(line.GrossTotal))},
                                   dbFailOnError);
                    }
                });
            } catch (const DbError &e) {
                // The object is left unmarked here, so the caller can correct it and call Add
                // again.
                return refuseWrite(s, e.description());
            }
            m_done = true;
            m_docTotal = docTotal;
            s.newObjectCode = QString::number(keys.key);
            return 0;
        },
        true);
}

// Gives false both without a connection and for an unknown key, and in either case the object
// keeps what it held. It does not go through the session's call wrapper as Add does, and it
// catches no DbError itself.
bool Documents::GetByKey(int key)
{
    CompanySession &s = *m_session;
    if (!s.connected)
        return false;
    const DocumentTables tables = documentTables(m_kind);
    auto head = s.db.OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE DocEntry = ?").arg(tables.header), {Value(key)});
    if (head->Eof())
        return false;
    m_docNum = int(head->value(QStringLiteral("DocNum")).toInteger());
    CardCode = head->value(QStringLiteral("CardCode")).toText();
    CardName = head->value(QStringLiteral("CardName")).toText();
    NumAtCard = head->value(QStringLiteral("NumAtCard")).toText();
    Reference1 = head->value(QStringLiteral("Ref1")).toText();
    Reference2 = head->value(QStringLiteral("Ref2")).toText();
    JournalMemo = head->value(QStringLiteral("JrnlMemo")).toText();
    Comments = head->value(QStringLiteral("Comments")).toText();
    DocDate = toDate(head->value(QStringLiteral("DocDate")));
    DocDueDate = toDate(head->value(QStringLiteral("DocDueDate")));
    SalesPersonCode = int(head->value(QStringLiteral("SlpCode")).toInteger());
    m_docTotal = head->value(QStringLiteral("DocTotal")).toDouble();
    // The order by LineNum brings the lines back in the order Add wrote them.
    auto rows = s.db.OpenRecordset(
        QStringLiteral("SELECT * FROM %1 WHERE DocEntry = ? ORDER BY LineNum").arg(tables.lines), {Value(key)});
    std::vector<DocumentLine> loaded;
    for (; !rows->Eof(); rows->MoveNext()) {
        DocumentLine line;
        line.ItemCode = rows->value(QStringLiteral("ItemCode")).toText();
        line.ItemDescription = rows->value(QStringLiteral("Dscription")).toText();
        const Value account = rows->value(QStringLiteral("AcctCode"));
        // Keeps a null account as not set, so it stays distinct from an account stored as text.
        if (!account.isNull())
            line.AccountCode = account.toText();
        line.ProjectCode = rows->value(QStringLiteral("Project")).toText();
        line.CostingCode = rows->value(QStringLiteral("OcrCode")).toText();
        // The figures are constructed and not assigned a plain number, because that assignment
        // would stamp them as set by the caller and settledFigures would then work them out again.
        line.Quantity = LineFigure(rows->value(QStringLiteral("Quantity")).toDouble());
        line.PriceAfterVAT = LineFigure(rows->value(QStringLiteral("PriceAfVAT")).toDouble());
        line.DiscountPercent = LineFigure(rows->value(QStringLiteral("DiscPrcnt")).toDouble());
        line.PriceBeforeDiscount = rows->value(QStringLiteral("PriceBefDi")).toDouble();
        line.GrossTotal = LineFigure(rows->value(QStringLiteral("GTotal")).toDouble());
        loaded.push_back(line);
    }
    // The list is handed over only once every row has been read.
    m_lines.load(std::move(loaded));
    m_done = true;
    return true;
}

// Works from the members alone, with no check of the connection or of m_done. The figures are
// written as the lines hold them, without a call to settledFigures.
void Documents::SaveXML(const QString &path) const
{
    const DocumentTables tables = documentTables(m_kind);
    XmlTable head{tables.header,
                  {{{QStringLiteral("DocNum"), QString::number(m_docNum)},
                    {QStringLiteral("CardCode"), CardCode},
                    {QStringLiteral("CardName"), CardName},
                    {QStringLiteral("NumAtCard"), NumAtCard},
                    {QStringLiteral("Ref1"), Reference1},
                    {QStringLiteral("Ref2"), Reference2},
                    {QStringLiteral("JrnlMemo"), JournalMemo},
                    {QStringLiteral("Comments"), Comments},
                    {QStringLiteral("DocDate"), xmlDate(DocDate)},
                    {QStringLiteral("DocDueDate"), xmlDate(DocDueDate)},
                    {QStringLiteral("SlpCode"), QString::number(SalesPersonCode)},
                    {QStringLiteral("DocTotal"), xmlNumber(m_docTotal)}}}};
    XmlTable lines{tables.lines, {}};
    // A line does not hold its own number, so the lines are counted from 0 in list order. An
    // account that is not set is written as an empty text.
    int number = 0;
    for (const DocumentLine &line : m_lines.lines()) {
        lines.rows.push_back({{QStringLiteral("LineNum"), QString::number(number++)},
                              {QStringLiteral("ItemCode"), line.ItemCode},
                              {QStringLiteral("Dscription"), line.ItemDescription},
                              {QStringLiteral("AcctCode"), line.AccountCode.value_or(QString())},
                              {QStringLiteral("Project"), line.ProjectCode},
                              {QStringLiteral("OcrCode"), line.CostingCode},
                              {QStringLiteral("Quantity"), xmlNumber(line.Quantity)},
                              {QStringLiteral("PriceAfVAT"), xmlNumber(line.PriceAfterVAT)},
                              {QStringLiteral("DiscPrcnt"), xmlNumber(line.DiscountPercent)},
                              {QStringLiteral("GTotal"), xmlNumber(line.GrossTotal)}});
    }
    saveObjectXml(path, int(m_kind), {head, lines});
}

} // namespace br::erp
