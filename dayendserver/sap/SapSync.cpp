#include "sap/SapSync.h"

#include "sap/SapNumbers.h"
#include "sap/SapSession.h"

#include "base/Helpers.h"
#include "dayendserver/ServerState.h"
#include "erp/BusinessPartners.h"
#include "erp/ErpTypes.h"
#include "erp/Items.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"

namespace br {

namespace {

erp::Company &company()
{
    return *sap().oCompany;
}

// The outcome of a call: true when the company reports no error.
bool noLastError()
{
    const erp::ErpError error = company().GetLastError();
    if (error.code == 0)
        return true;
    msgBox(QStringLiteral("Found error:") + signPosition(error.code) + QLatin1Char(',') + error.text, MsgIcon::None,
           programTitle());
    return false;
}

// An add refused because the company holds the object under the very same
// code: an earlier run added it and was stopped before the till's row was
// cleared.
template <class Object>
bool heldAlready(erp::BoObjectTypes type, QString Object::*key, const QString &code)
{
    if (company().GetLastError().code != erp::errors::AlreadyExists)
        return false;
    auto held = company().GetBusinessObject<Object>(type);
    return held->GetByKey(code) && (*held).*key == code;
}

void tellRefused(const QString &what, const QString &id, const QString &name)
{
    msgBox(what + id + QStringLiteral(" - ") + name, MsgIcon::Exclamation, server().AppTitle);
}

void fillPartner(erp::BusinessPartners &bp, const SapCustomer &c)
{
    bp.CardName = c.Name;
    bp.Phone1 = c.Phone;
    bp.Fax = c.Fax;
    bp.EmailAddress = c.EMail;
    bp.Address = c.Address1;
    bp.MailAddress = c.Address2;
    bp.City = c.PostalAddress;
    bp.ZipCode = c.PostalCode;
}

// A price-list setting of the till: the list counted from 1, 0 for none.
qint64 priceListSetting(const QString &column)
{
    return NullToZero(server().rsOptions->value(column)).toInteger();
}

void fillPrices(erp::Items &item, double Price, double CostPrice)
{
    const qint64 salesList = priceListSetting(QStringLiteral("SAPSalesPriceList"));
    if (salesList > 0) {
        item.PriceList().SetCurrentLine(int(salesList - 1));
        item.PriceList()->Price = Price;
    }
    const qint64 costList = priceListSetting(QStringLiteral("SAPCostPriceList"));
    if (costList > 0) {
        item.PriceList().SetCurrentLine(int(costList - 1));
        item.PriceList()->Price = CostPrice;
    }
}

SapCustomer customerOf(const Recordset &rs)
{
    const auto text = [&](const char *column) { return NullToSpace(rs.value(QLatin1String(column))); };
    return {text("ID"),      text("Name"),     text("Phone"),         text("Fax"),       text("EMail"),
            text("Address1"), text("Address2"), text("PostalAddress"), text("PostalCode")};
}

struct Pass
{
    const char *table;
    ExportStatusCode status;
    bool (*send)(const Recordset &);
};

bool addCustomerRow(const Recordset &rs)
{
    return SAPAddCustomer(customerOf(rs));
}

bool updateCustomerRow(const Recordset &rs)
{
    return SAPUpdateCustomer(customerOf(rs));
}

bool addItemRow(const Recordset &rs)
{
    return SAPAddItem(NullToSpace(rs.value(QStringLiteral("ID"))), NullToSpace(rs.value(QStringLiteral("Description"))),
                      NullToZero(rs.value(QStringLiteral("Price"))).toDouble(),
                      NullToZero(rs.value(QStringLiteral("CostPrice"))).toDouble());
}

bool updateItemRow(const Recordset &rs)
{
    return SAPUpdateItem(NullToSpace(rs.value(QStringLiteral("ID"))),
                         NullToSpace(rs.value(QStringLiteral("Description"))),
                         NullToZero(rs.value(QStringLiteral("Price"))).toDouble(),
                         NullToZero(rs.value(QStringLiteral("CostPrice"))).toDouble());
}

} // namespace

bool SAPAddCustomer(const SapCustomer &customer)
{
    auto bp = company().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    bp->CardCode = customer.ID;
    fillPartner(*bp, customer);
    if (bp->Add() != 0) {
        // Added before: it gets the till's values now, and the row is cleared.
        if (heldAlready(erp::BoObjectTypes::oBusinessPartners, &erp::BusinessPartners::CardCode, customer.ID))
            return SAPUpdateCustomer(customer);
        tellRefused(QStringLiteral("Fikk ikke opprettet kunde "), customer.ID, customer.Name);
    }
    return noLastError();
}

bool SAPUpdateCustomer(const SapCustomer &customer)
{
    auto bp = company().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    if (!bp->GetByKey(customer.ID))
        return false;
    fillPartner(*bp, customer);
    if (bp->Update() != 0)
        tellRefused(QStringLiteral("Fikk ikke endret kunde "), customer.ID, customer.Name);
    return noLastError();
}

bool SAPAddItem(const QString &ID, const QString &Description, double Price, double CostPrice)
{
    auto item = company().GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
    item->ItemCode = ID;
    item->ItemName = Description;
    fillPrices(*item, Price, CostPrice);
    if (item->Add() != 0) {
        if (heldAlready(erp::BoObjectTypes::oItems, &erp::Items::ItemCode, ID))
            return SAPUpdateItem(ID, Description, Price, CostPrice);
        tellRefused(QStringLiteral("Fikk ikke opprettet produkt "), ID, Description);
    }
    return noLastError();
}

bool SAPUpdateItem(const QString &ID, const QString &Description, double Price, double CostPrice)
{
    auto item = company().GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
    if (!item->GetByKey(ID))
        return false;
    item->ItemName = Description;
    fillPrices(*item, Price, CostPrice);
    if (item->Update() != 0)
        tellRefused(QStringLiteral("Fikk ikke endret produkt "), ID, Description);
    return noLastError();
}

void SynchronizeWithSAP()
{
    if (!sap().oCompany)
        return;
    const Pass passes[] = {
        {"Customers", ExportStatusCode::CreatedInTill, addCustomerRow},
        {"Customers", ExportStatusCode::ChangedInTill, updateCustomerRow},
        {"Products", ExportStatusCode::CreatedInTill, addItemRow},
        {"Products", ExportStatusCode::ChangedInTill, updateItemRow},
    };
    for (const Pass &pass : passes) {
        auto rs = server().db->OpenRecordset(
            QStringLiteral("SELECT * FROM %1 WHERE Status = ?").arg(QLatin1String(pass.table)),
            {Value(code(pass.status))}, dbOpenDynaset);
        for (; !rs->Eof(); rs->MoveNext()) {
            if (!pass.send(*rs))
                continue;
            // Cleared at once: what the company accepted stays whatever
            // becomes of the documents.
            rs->Edit();
            rs->setValue(QStringLiteral("Status"), Value(code(ExportStatusCode::InStep)));
            rs->Update();
        }
        rs->Close();
    }
}

} // namespace br
