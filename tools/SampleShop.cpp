/*
 * Holds the sample shop's products, customers and accounts as constant tables and writes them into
 * a company database. The accessors return views of these static arrays, so callers own nothing
 * and the views stay valid while the program runs. fillCompany and the setup tool's
 * fillSampleRegister read products and customers through the same accessors, so a changed row
 * reaches both databases. Tax code and sales account are not stored in a row but follow from the
 * product's group.
 */
#include "SampleShop.h"

#include "db/Database.h"
#include "erp/CompanyStore.h"

#include <QString>

namespace br::sample {

namespace {

// Each id must have exactly four digits: fillSampleRegister puts it after the eight digits
// 20000000 to get the twelve that ean13 needs. For 1001 the weighted sum is 2 + 1 + 3 = 6, so the
// check digit is 4 and the bar code 2000000010014.
const Product productList[] = {
    {"1001", "Kaffe, kokmalt 250 g", 59.90, 32.00, 1},
    {"1002", "Rundstykker, 6 stk", 34.50, 15.00, 1},
    {"1003", "Appelsinjuice 1 l", 29.90, 14.50, 1},
    {"1004", "Lettmelk 1 l", 21.90, 14.00, 1},
    {"1005", "Brunost 500 g", 79.90, 52.00, 1},
    {"1006", "Grovbrød, skåret 750 g", 39.90, 18.00, 1},
    {"1007", "Smør 250 g", 32.90, 21.00, 1},
    {"1008", "Egg, frittgående 12 stk", 54.90, 34.00, 1},
    {"1009", "Blåbærsyltetøy 400 g", 36.90, 19.00, 1},
    {"1010", "Røkt laks 200 g", 89.90, 55.00, 1},
    {"1011", "Fiskekaker 500 g", 64.90, 38.00, 1},
    {"1012", "Kjøttkaker i brun saus", 49.90, 29.00, 1},
    {"1013", "Epler, røde 1 kg", 34.90, 18.00, 1},
    {"1014", "Gulrøtter 1 kg", 19.90, 9.00, 1},
    {"1015", "Mandelpoteter 1,5 kg", 44.90, 22.00, 1},
    {"1016", "Melkesjokolade 200 g", 39.90, 22.00, 1},
    {"1017", "Kanelboller, 4 stk", 45.00, 18.00, 1},
    {"1018", "Grønn te, 20 poser", 34.90, 16.00, 1},
    {"1019", "Havregryn 1 kg", 27.90, 12.00, 1},
    {"1020", "Gulost, skivet 150 g", 42.90, 25.00, 1},
    {"2001", "Notatbok A5, linjert", 49.00, 20.00, 2},
    {"2002", "Kulepenn, blå", 12.50, 4.00, 2},
    {"2003", "Konvolutter C5, 10 stk", 29.00, 11.00, 2},
    {"2004", "Binders, 100 stk", 19.00, 6.00, 2},
    {"2005", "Teip 19 mm", 24.00, 9.00, 2},
    {"2006", "Blyant HB, 3 stk", 22.00, 7.00, 2},
    {"2007", "Kopipapir A4, 500 ark", 69.00, 38.00, 2},
    {"2008", "Hullemaskin", 89.00, 41.00, 2},
    {"3001", "Oppvaskmiddel 500 ml", 34.90, 15.00, 3},
    {"3002", "Tørkerull, 4 ruller", 49.90, 24.00, 3},
    {"3003", "Stearinlys, hvite 10 stk", 59.00, 25.00, 3},
    {"3004", "Batterier AA, 4 stk", 69.00, 30.00, 3},
    {"3005", "Lyspære LED E27", 79.00, 32.00, 3},
    {"3006", "Håndsåpe 300 ml", 39.90, 16.00, 3},
    {"3007", "Søppelsekker 30 l, 20 stk", 32.90, 12.00, 3},
    {"3008", "Fyrstikker, 10 esker", 25.00, 9.00, 3},
    {"3009", "Servietter, 50 stk", 29.90, 11.00, 3},
    {"3010", "Paraply, sammenleggbar", 149.00, 60.00, 3},
};

// fillSampleRegister depends on these numbers: its price rule names customer 10001, and its
// counter for new customers starts at 10003, one past the last row. A row added here means moving
// that counter too.
const Customer customerList[] = {
    {CashCustomer, "Kontantkunde", "", "", "", "", 0},
    {10001, "Eksempel Kontor AS", "Storgata 1", "0155", "OSLO", "22 00 00 01", 1},
    {10002, "Lønnebakken barnehage", "Skoleveien 12", "0486", "OSLO", "22 00 00 02", 2},
};

// The same account numbers are written out in fillSampleRegister's settings and in salesAccountOf,
// so a code changed here must be changed there as well.
const Account accountList[] = {
    {"1460", "Innkjøpte varer for videresalg"},
    {"1500", "Kundefordringer"},
    {"1900", "Kontanter"},
    {"1920", "Bankinnskudd"},
    {"1940", "Kortoppgjør"},
    {"2700", "Utgående merverdiavgift, høy sats"},
    {"2701", "Utgående merverdiavgift, middels sats"},
    {"2900", "Forskudd fra kunder"},
    {"2990", "Annen kortsiktig gjeld"},
    {"3000", "Salgsinntekt, avgiftspliktig"},
    {"3010", "Salgsinntekt, avgiftspliktig, middels sats"},
    {"4300", "Innkjøp av varer for videresalg"},
    {"7740", "Øreavrunding"},
    {"7790", "Annen kostnad"},
};

// The tables hold UTF-8 bytes, and names such as "Smør" come out wrong if they are read as
// Latin-1.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

std::span<const Product> products()
{
    return productList;
}

int taxCodeOf(const Product &product)
{
    // Only group 1 is singled out, so a new group would get code 3 unless it is added here.
    // salesAccountOf makes the same split, and the two must change together.
    return product.group == 1 ? 31 : 3;
}

int salesAccountOf(const Product &product)
{
    return product.group == 1 ? 3010 : 3000;
}

std::span<const Customer> customers()
{
    return customerList;
}

std::span<const Account> accounts()
{
    return accountList;
}

void fillCompany(Database &db)
{
    inTransaction(db, [&] {
        // What others refer to goes in first: the partners name account 1500 from this chart, and
        // the item prices name the two price lists.
        for (const Account &a : accounts())
            erp::addAccount(db, text(a.code), text(a.name));
        erp::addPriceList(db, SalesPriceList, QStringLiteral("Utsalgspris"));
        erp::addPriceList(db, CostPriceList, QStringLiteral("Kostpris"));
        // The partner code is the customer number as decimal text, so 10001 becomes "10001". The
        // cash customer gets a partner too.
        for (const Customer &c : customers())
            erp::addPartner(db, QString::number(c.id), text(c.name), text(ReceivableAccount));
        for (const Product &p : products()) {
            const QString code = text(p.id);
            erp::addItem(db, code, text(p.description));
            // Each item gets a price in both lists: 1001 has 59.90 in list 1 and 32.00 in list 2.
            erp::setItemPrice(db, code, SalesPriceList, p.price);
            erp::setItemPrice(db, code, CostPriceList, p.cost);
        }
        // The item the SAP road posts a rounding line to.
        erp::addItem(db, QStringLiteral("Avrunding"), QStringLiteral("Avrunding fra BrastelPOS"));
    });
}

} // namespace br::sample
