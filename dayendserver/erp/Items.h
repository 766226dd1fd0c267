#pragma once

#include "erp/CompanySession.h"

#include <QString>

#include <vector>

namespace br::erp {

// One price of an item: its price list and the price.
struct ItemPrice
{
    int PriceList = 0;
    double Price = 0;
};

// An item's prices, one line per price list of the company in list order,
// counted from 0. The current line's members are reached through ->.
class Items_Prices
{
public:
    ItemPrice *operator->() { return &m_lines.at(std::size_t(m_current)); }
    const ItemPrice *operator->() const { return &m_lines.at(std::size_t(m_current)); }
    // ErpCallError out of range.
    void SetCurrentLine(int index);
    int Count() const { return int(m_lines.size()); }

private:
    friend class Items;
    std::vector<ItemPrice> m_lines;
    int m_current = 0;
};

// An item (product).
class Items
{
public:
    QString ItemCode;
    QString ItemName;
    Items_Prices &PriceList() { return m_prices; }

    // 0 when added. Refused: not logged on; a blank or existing code; the
    // object added already or loaded.
    int Add();
    // Loads the item and its prices; false when there is none.
    bool GetByKey(const QString &itemCode);
    // 0 when stored. Refused: nothing loaded, the code changed.
    int Update();
    void SaveXML(const QString &path) const;

private:
    friend class Company;
    explicit Items(SessionPtr session);
    int store(bool adding);

    SessionPtr m_session;
    Items_Prices m_prices;
    QString m_loadedCode;
    bool m_added = false;
};

} // namespace br::erp
