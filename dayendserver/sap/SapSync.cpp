#include "sap/SapSync.h"

#include "sap/SapNumbers.h"
#include "sap/SapSession.h"

#include "base/Helpers.h"
#include "dayendserver/DataSetCustomers.h"
#include "dayendserver/ServerState.h"
#include "erp/BusinessPartners.h"
#include "erp/ErpTypes.h"
#include "erp/Items.h"
#include "prompt/OperatorPrompt.h"
#include "sales/Codes.h"

#include <cmath>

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

// Texts the same but for blanks around them: a blank value goes as one
// blank, which the company may keep or drop.
bool sameText(const QString &held, const QString &sent)
{
    return held.trimmed() == sent.trimmed();
}

bool samePartner(const erp::BusinessPartners &held, const SapCustomer &c)
{
    return sameText(held.CardName, c.Name) && sameText(held.Phone1, c.Phone) && sameText(held.Fax, c.Fax)
           && sameText(held.EmailAddress, c.EMail) && sameText(held.Address, c.Address1)
           && sameText(held.MailAddress, c.Address2) && sameText(held.City, c.PostalAddress)
           && sameText(held.ZipCode, c.PostalCode);
}

// An add refused because the company holds an object under that very code
// is our own earlier add when the object holds exactly what we would send:
// a run stopped between the company's add and the clearing of the till's
// row. Another firm under the same number holds something else; its object
// is not touched.
bool ourEarlierPartner(const SapCustomer &c)
{
    if (company().GetLastError().code != erp::errors::AlreadyExists)
        return false;
    auto held = company().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    return held->GetByKey(c.ID) && held->CardCode == c.ID && samePartner(*held, c);
}

void tellRefused(const QString &what, const QString &id, const QString &name)
{
    msgBox(what + id + QStringLiteral(" - ") + name, MsgIcon::Exclamation, server().AppTitle);
}

// Every value on an add (a blank one as one blank); on an update a blank
// value of the till leaves the company's as it is.
void fillPartner(erp::BusinessPartners &bp, const SapCustomer &c, bool adding)
{
    const auto set = [adding](QString &property, const QString &value) {
        if (adding || !value.trimmed().isEmpty())
            property = value;
    };
    set(bp.CardName, c.Name);
    set(bp.Phone1, c.Phone);
    set(bp.Fax, c.Fax);
    set(bp.EmailAddress, c.EMail);
    set(bp.Address, c.Address1);
    set(bp.MailAddress, c.Address2);
    set(bp.City, c.PostalAddress);
    set(bp.ZipCode, c.PostalCode);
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

// The item the company holds is our earlier add (see ourEarlierPartner):
// its name and the prices we send, to the øre, as the till's row has them.
bool ourEarlierItem(const QString &ID, const QString &Description, double Price, double CostPrice)
{
    if (company().GetLastError().code != erp::errors::AlreadyExists)
        return false;
    auto held = company().GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
    if (!held->GetByKey(ID) || held->ItemCode != ID || !sameText(held->ItemName, Description))
        return false;
    // The prices as an add would leave them, against those the company holds.
    auto sent = company().GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
    if (!sent->GetByKey(ID))
        return false;
    fillPrices(*sent, Price, CostPrice);
    for (int i = 0; i < held->PriceList().Count(); ++i) {
        held->PriceList().SetCurrentLine(i);
        sent->PriceList().SetCurrentLine(i);
        if (std::llround(held->PriceList()->Price * 100) != std::llround(sent->PriceList()->Price * 100))
            return false;
    }
    return true;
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
    fillPartner(*bp, customer, true);
    if (bp->Add() != 0) {
        // Added before, exactly so: the row is cleared, nothing is sent again.
        if (ourEarlierPartner(customer))
            return true;
        tellRefused(QStringLiteral("Fikk ikke opprettet kunde "), customer.ID, customer.Name);
    }
    return noLastError();
}

bool SAPUpdateCustomer(const SapCustomer &customer)
{
    auto bp = company().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    if (!bp->GetByKey(customer.ID))
        return false;
    fillPartner(*bp, customer, false);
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
        if (ourEarlierItem(ID, Description, Price, CostPrice))
            return true;
        tellRefused(QStringLiteral("Fikk ikke opprettet produkt "), ID, Description);
    }
    return noLastError();
}

bool SAPUpdateItem(const QString &ID, const QString &Description, double Price, double CostPrice)
{
    auto item = company().GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
    if (!item->GetByKey(ID))
        return false;
    if (!Description.trimmed().isEmpty())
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
            // A new customer of the register is the server's till's own.
            if (pass.send == addCustomerRow && server().cnServer)
                recordRegisterCustomer(*server().cnServer, registerPoint(server().PointID),
                                       NullToSpace(rs->value(QStringLiteral("ID"))),
                                       NullToSpace(rs->value(QStringLiteral("Name"))));
        }
        rs->Close();
    }
}

} // namespace br
