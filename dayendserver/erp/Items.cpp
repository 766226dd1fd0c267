/*
 * Stores, loads and exports items with one price for each of the company's price lists. The
 * constructor lays out the price lines from the lists, and the caller, GetByKey and store then
 * work on those same lines. Add and Update share store, which checks the code against the object's
 * state before it writes the item row and its prices.
 */
#include "erp/Items.h"

#include "erp/ObjectSupport.h"

#include "db/DbError.h"
#include "db/Recordset.h"

namespace br::erp {

// The index is checked before it is kept, so a refused one leaves the current line as it was.
void Items_Prices::SetCurrentLine(int index)
{
    if (index < 0 || index >= int(m_lines.size()))
        throw ErpCallError(
            QStringLiteral("Price line %1 does not exist (the company has %2 price lists)").arg(index).arg(m_lines.size()));
    m_current = index;
}

// The lists are read once, when the object is made. Made without a connection, it has no price
// lines, and SetCurrentLine then throws for any index.
Items::Items(SessionPtr session) : m_session(std::move(session))
{
    if (!m_session->connected)
        return;
    auto lists = m_session->db.OpenRecordset(QStringLiteral("SELECT ListNum FROM OPLN ORDER BY ListNum"));
    for (; !lists->Eof(); lists->MoveNext())
        m_prices.m_lines.push_back({int(lists->value(0).toInteger()), 0});
}

int Items::Add()
{
    return store(true);
}

int Items::Update()
{
    return store(false);
}

int Items::store(bool adding)
{
    CompanySession &s = *m_session;
    return s.call(
        [&] {
            if (const int r = s.requireConnected())
                return r;
            Database &db = s.db;
            static const KeyedObject item{QStringLiteral("OITM"), QStringLiteral("ItemCode"), QStringLiteral("item"),
                                          QStringLiteral("item code")};
            // The check gets both m_added and m_loadedCode, as whether a store is allowed depends
            // on what was done with this object before.
            if (const int r = checkKeyedStore(s, item, adding, m_added, m_loadedCode, ItemCode))
                return r;
            try {
                s.write([&] {
                    if (adding)
                        db.Execute(QStringLiteral("INSERT INTO OITM (ItemCode, ItemName) VALUES (?, ?)"),
                                   {Value(ItemCode), Value(ItemName)}, dbFailOnError);
                    else
                        db.Execute(QStringLiteral("UPDATE OITM SET ItemName = ? WHERE ItemCode = ?"),
                                   {Value(ItemName), Value(ItemCode)}, dbFailOnError);
                    // The old price rows go first and each line is inserted anew, so an update
                    // needs no matching of old and new prices. A list without a price gets a row
                    // with 0.
                    db.Execute(QStringLiteral("DELETE FROM ITM1 WHERE ItemCode = ?"), {Value(ItemCode)});
                    for (const ItemPrice &price : m_prices.m_lines)
                        db.Execute(QStringLiteral("INSERT INTO ITM1 (ItemCode, PriceList, Price) VALUES (?, ?, ?)"),
                                   {Value(ItemCode), Value(price.PriceList), Value(price.Price)}, dbFailOnError);
                });
            } catch (const DbError &e) {
                return refuseWrite(s, e.description());
            }
            // Marked only after the write has succeeded, so a refused Add can be tried again.
            if (adding) {
                m_added = true;
                s.newObjectCode = ItemCode;
            }
            return 0;
        },
        true);
}

// The object is untouched when there is no connection or no such item.
bool Items::GetByKey(const QString &itemCode)
{
    CompanySession &s = *m_session;
    if (!s.connected)
        return false;
    auto rs = s.db.OpenRecordset(QStringLiteral("SELECT ItemCode, ItemName FROM OITM WHERE ItemCode = ?"),
                                 {Value(itemCode)});
    if (rs->Eof())
        return false;
    ItemCode = rs->value(0).toText();
    ItemName = rs->value(1).toText();
    for (ItemPrice &line : m_prices.m_lines) {
        auto price = s.db.OpenRecordset(QStringLiteral("SELECT Price FROM ITM1 WHERE ItemCode = ? AND PriceList = ?"),
                                        {Value(ItemCode), Value(line.PriceList)});
        // A list without a stored price is set to 0, or the price of an item loaded earlier would
        // remain on the line.
        line.Price = price->Eof() ? 0 : price->value(0).toDouble();
    }
    // Remembers the code as loaded, because ItemCode is public and the caller may change it before
    // Update.
    m_loadedCode = ItemCode;
    return true;
}

void Items::SaveXML(const QString &path) const
{
    XmlTable prices{QStringLiteral("ITM1"), {}};
    for (const ItemPrice &line : m_prices.m_lines)
        prices.rows.push_back({{QStringLiteral("PriceList"), QString::number(line.PriceList)},
                               {QStringLiteral("Price"), xmlNumber(line.Price)}});
    // The 4 is the value of BoObjectTypes::oItems.
    saveObjectXml(path, 4,
                  {{QStringLiteral("OITM"),
                    {{{QStringLiteral("ItemCode"), ItemCode}, {QStringLiteral("ItemName"), ItemName}}}},
                   prices});
}

} // namespace br::erp
