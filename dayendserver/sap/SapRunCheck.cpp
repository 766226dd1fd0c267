/*
 * Checks and settles, before a day-end run posts, what would otherwise stop it or need a question
 * inside the transaction: open sales, lines without a sales account, accounts, items and
 * customers. Answers are kept in sap(), where the posting code reads them. tellOpenSales must come
 * first, since forEachSale skips the sales it recorded; the rounding and tender accounts must be
 * settled before settleSaleAccounts and companyHoldsWhatTheRunPostsOn, which read them through
 * paymentAccount. The customer functions hand on the company's names, then a settlement, then the
 * new customers.
 */
#include "sap/SapRunCheck.h"

#include "sap/SapInvoicePayments.h"
#include "sap/SapNumbers.h"
#include "sap/SapPaymentEntry.h"
#include "sap/SapSaleDocument.h"
#include "sap/SapSaleLines.h"
#include "sap/SapSession.h"
#include "sap/SapSync.h"

#include "base/Helpers.h"
#include "base/NumberText.h"
#include "dayendfiles/DayEndOmissions.h"
#include "dayendserver/DataSetCustomers.h"
#include "dayendserver/ServerState.h"
#include "db/Database.h"
#include "erp/BusinessPartners.h"
#include "erp/ChartOfAccounts.h"
#include "erp/Items.h"
#include "prompt/OperatorPrompt.h"
#include "recordset/PersistedRecordset.h"
#include "sales/Codes.h"
#include "sales/SettingLabels.h"
#include "sales/TenderNames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace br {

namespace {

// Only a text line with an amount counts: a product line of that name is judged by
// isRoundingProductLine, and a zero rounding posts nothing.
bool isRoundingLine(const SaleLine &line)
{
    return line.transType() == code(TransTypeCode::Text)
           && line.ProductID.toText().toUpper() == RoundingItem.toUpper() && NullToZero(line.Amount).toDouble() != 0;
}

// For a sale that is not completed, every line of type 1 or 2 counts. A completed sale drops lines
// without a product ID, the rounding item under its exact spelling and lines without a sales
// account, so `completed` must be that of the sale the line belongs to.
bool isProductLine(const SaleLine &line, bool completed)
{
    const int type = line.transType();
    if (type != code(TransTypeCode::Product) && type != code(TransTypeCode::ReturnToStock))
        return false;
    return !completed
           || (!line.ProductID.isNull() && line.ProductID.toText() != RoundingItem && !isLineWithoutSalesAccount(line));
}

// A completed sale's product line "AVRUNDING" (not the exact name, which
// the document leaves out): posted on the company's rounding item, or, in a
// company without one, left out of the document and its amount taken to
// the rounding account.
bool isRoundingProductLine(const SaleLine &line)
{
    return isProductLine(line, true) && line.ProductID.toText().toUpper() == RoundingItem.toUpper();
}

// A line that posts on the rounding account.
bool roundsOnAccount(const SaleLine &line, bool completed, bool companyHoldsItem)
{
    if (isRoundingLine(line))
        return true;
    // Takes a completed sale's product rounding line to the account when the company lacks the
    // item; on a credit sale such a line stays a product line and is not counted.
    return completed && !companyHoldsItem && isRoundingProductLine(line) && NullToZero(line.Amount).toDouble() != 0;
}

// A column the options do not have reads as null, so the checks see a setting without a value and
// not a failed lookup.
Value option(const char *column)
{
    const Recordset &options = *server().rsOptions;
    const QString name = QLatin1String(column);
    return options.hasField(name) ? options.value(name) : Value::null();
}

// The fields the postings read; a data set without them is told by the
// postings themselves, as before.
bool postingFieldsPresent(const DataSetLines &lines, PersistedRecordset &sales)
{
    if (sales.fieldIndex(QStringLiteral("CustomerID")) < 0)
        return false;
    try {
        for (const QString &name : DataSetLines::fieldNames())
            lines.requireField(name);
    } catch (const RecordsetError &) {
        return false;
    }
    return true;
}

// Each sale the run posts: those the till has not closed are left out.
template <class Visit>
void forEachSale(const DataSetLines &lines, PersistedRecordset &sales, Visit visit)
{
    // The visitor is called with the cursor standing on its sale and reads that row through
    // `sales`, so it must not move the cursor itself. The cursor ends on the first row for
    // whatever walks the recordset next.
    for (sales.MoveFirst(); !sales.Eof(); sales.MoveNext()) {
        const qint64 id = sales.value(QStringLiteral("ID")).toInteger();
        if (!sap().openSales.contains(id))
            visit(sales, lines.linesOf(id));
    }
    sales.MoveFirst();
}

int salesTypeOf(PersistedRecordset &sale)
{
    return int(NullToZero(sale.value(QStringLiteral("SalesType"))).toInteger());
}

// A sale as the questions name it: "bong nr. 12 250,00", the amount what
// its products and payments put on the customer.
QString saleAndAmount(PersistedRecordset &sale, const std::vector<SaleLine> &saleLines, bool completed)
{
    // Tender rows are left out because they carry the opposite sign: a product of 250 paid with
    // cash of -250 is named with 250, not 0.
    double amount = 0;
    for (const SaleLine &line : saleLines) {
        const int t = line.transType();
        if (isProductLine(line, completed) || t == code(TransTypeCode::InvoicePayment)
            || t == code(TransTypeCode::AdvancePayment))
            amount += NullToZero(line.Amount).toDouble();
    }
    return QStringLiteral("bong nr. %1 %2")
        .arg(plainDigits(sale.value(QStringLiteral("ID")).toInteger()), formatFixed(amount, 2));
}

} // namespace

bool settleRoundingAccount(const DataSetLines &lines, PersistedRecordset &sales)
{
    // Cleared first so that an answer from an earlier run cannot be used by paymentAccount for
    // this one.
    sap().roundingAccount.clear();
    // A credit sale's rounding goes on its document where the company holds
    // the rounding item.
    const bool holdsItem = companyHoldsRoundingItem();
    // The rounding each sale posts on the account, for the question.
    QStringList rounded;
    forEachSale(lines, sales, [&](PersistedRecordset &sale, const std::vector<SaleLine> &saleLines) {
        const int type = salesTypeOf(sale);
        if (holdsItem && type == code(SalesTypeCode::Credit))
            return;
        // Other sale types are looked at too: a loan's rounding line counts, while a product line
        // named as rounding counts only in a completed sale.
        for (const SaleLine &line : saleLines)
            if (roundsOnAccount(line, type == code(SalesTypeCode::Completed), holdsItem))
                rounded << QStringLiteral("Bong nr. %1: avrunding %2")
                               .arg(plainDigits(sale.value(QStringLiteral("ID")).toInteger()),
                                    formatFixed(NullToZero(line.Amount).toDouble(), 2));
    });
    // No question is asked when nothing is rounded: an empty Long1 alone does not hold up the run.
    if (rounded.isEmpty() || !accountMissing(option("Long1").toText()))
        return true;
    const std::optional<QString> answer = askCompanyAccount(
        QStringLiteral("%1 mangler i innstillingene, og disse salgene er avrundet:\n").arg(settingLabel(QStringLiteral("Long1")))
            + rounded.join(QLatin1Char('\n')) + QStringLiteral("\nHvilken konto skal avrundingen inn på?"),
        QStringLiteral("Konto for avrunding"), QString());
    if (answer) {
        sap().roundingAccount = *answer;
        return true;
    }
    msgBox(QStringLiteral("Ingen konto for avrunding. Ingenting er overført, og datasettet står fortsatt i listen."),
           MsgIcon::Exclamation, server().AppTitle);
    return false;
}

namespace {

// The setting an account of a means of payment is read from, as the
// settings window names it, for the question.
QString tenderSetting(int type)
{
    // An empty result tells the caller that the type has no setting of its own; it then names the
    // type another way. Type 21 gives Card1Account and 27 gives Card7Account, the columns
    // paymentAccount reads, and the two must be kept in step.
    QString column;
    switch (type) {
    case code(TransTypeCode::Cash):
    case code(TransTypeCode::Change):
        column = QStringLiteral("CashAccount");
        break;
    case code(TransTypeCode::BankCard):
        column = QStringLiteral("BankAccount");
        break;
    case code(TransTypeCode::IOU):
        column = QStringLiteral("IOUAccount");
        break;
    default:
        if (type >= code(TransTypeCode::Card1) && type <= code(TransTypeCode::Card7))
            column = QStringLiteral("Card%1Account").arg(type - code(TransTypeCode::Card1) + 1);
        else
            return QString();
    }
    const QString nameColumn = keyNameColumn(column);
    return settingLabel(column, nameColumn.isEmpty() ? QString() : NullToSpace(option(nameColumn.toLatin1().constData())));
}

// These are the types paymentAccount finds an option for, leaving out the rounding line. The other
// types from 10 to 19 matter only for a sale posted as a payment entry of its own.
bool isDocumentTender(int type)
{
    return type == code(TransTypeCode::Cash) || type == code(TransTypeCode::Change)
           || type == code(TransTypeCode::BankCard) || type == code(TransTypeCode::IOU)
           || (type >= code(TransTypeCode::Card1) && type <= code(TransTypeCode::Card7));
}

} // namespace

bool settleTenderAccounts(const DataSetLines &lines, PersistedRecordset &sales)
{
    // With old answers still in place, paymentAccount would find an account below and the type
    // would not be asked about again.
    sap().tenderAccounts.clear();
    if (!postingFieldsPresent(lines, sales))
        return true;
    // Per means of payment (change is cash): the sales and the money each took.
    std::map<int, QStringList> waiting;
    forEachSale(lines, sales, [&](PersistedRecordset &sale, const std::vector<SaleLine> &saleLines) {
        const int salesType = salesTypeOf(sale);
        const bool completed = salesType == code(SalesTypeCode::Completed);
        if (!completed && salesType != code(SalesTypeCode::Credit))
            return;
        bool products = false;
        bool payments = false;
        bool leftOut = false;
        for (const SaleLine &line : saleLines) {
            const int t = line.transType();
            products = products || t == code(TransTypeCode::Product) || t == code(TransTypeCode::ReturnToStock);
            payments = payments || t == code(TransTypeCode::InvoicePayment) || t == code(TransTypeCode::AdvancePayment);
            leftOut = leftOut || (completed && isLineWithoutSalesAccount(line));
        }
        // A sale of payments or money alone posts every payment line on its
        // account; a sale with a document posts its tenders.
        const bool paymentsAlone = postsPaymentEntry(salesType, saleLines);
        if (!paymentsAlone && !products && !leftOut)
            return;
        const QString id = plainDigits(sale.value(QStringLiteral("ID")).toInteger());
        for (const SaleLine &line : saleLines) {
            const int t = line.transType();
            const double amount = NullToZero(line.Amount).toDouble();
            // Invoice and advance payments go on the customer's receivable account, which
            // settleSaleAccounts looks after, and a zero amount is not asked about here.
            if (amount == 0 || t == code(TransTypeCode::InvoicePayment) || t == code(TransTypeCode::AdvancePayment))
                continue;
            // A payment entry takes the types from 10 to 19 and the named cards; a document takes
            // those with a setting. Type 18 with an amount therefore matters in a sale of payments
            // alone and is passed over beside a product.
            const bool posted = paymentsAlone ? (t >= code(TransTypeCode::Cash) && t <= 19) || isDocumentTender(t)
                                              : isDocumentTender(t);
            if (!posted)
                continue;
            // Cash and change share CashAccount, so both wait under cash and one question covers
            // them.
            const int type = t == code(TransTypeCode::Change) ? code(TransTypeCode::Cash) : t;
            const std::optional<QString> account = paymentAccount(type);
            if (account && !accountMissing(*account))
                continue;
            // The sign is turned for the operator: a cash row of -250 is money received and is
            // listed as 250.
            waiting[type] << QStringLiteral("Bong nr. %1: %2").arg(id, formatFixed(-amount, 2));
        }
    });
    const auto settingOf = [](int type) {
        const QString setting = tenderSetting(type);
        return !setting.isEmpty()                    ? QStringLiteral("%1 i innstillingene").arg(setting)
               : type == code(TransTypeCode::Credit) ? QStringLiteral("Kreditt")
                                                     : tenderName(type, [](const QString &column) {
                                                           return option(column.toLatin1().constData());
                                                       });
    };
    // The map orders the questions by type number, one for each type that lacks an account,
    // whatever the number of sales behind it.
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
        const auto &[type, salesOfType] = *it;
        const QString which = settingOf(type);
        const std::optional<QString> answer = askCompanyAccount(
            QStringLiteral("Mangler kontonummer for betalingsmiddel (%1) på disse salgene:\n").arg(which)
                + salesOfType.join(QLatin1Char('\n'))
                + QStringLiteral("\nHvilken balansekonto skal betalingen inn på?"),
            QStringLiteral("Kontonummer"), QStringLiteral("9999"));
        if (answer) {
            sap().tenderAccounts[type] = *answer;
            // Change was folded into cash above, but the postings look it up under its own type,
            // so it needs the same answer stored.
            if (type == code(TransTypeCode::Cash))
                sap().tenderAccounts[code(TransTypeCode::Change)] = *answer;
            continue;
        }
        // One refusal drops the answers already given, so no half-settled set of accounts is left
        // for a later lookup.
        sap().tenderAccounts.clear();
        // The money of the means of payment not yet asked about is named too.
        QString rest;
        for (auto later = std::next(it); later != waiting.end(); ++later)
            rest += QStringLiteral("\n\nMangler også kontonummer for betalingsmiddel (%1) på disse salgene:\n%2")
                        .arg(settingOf(later->first), later->second.join(QLatin1Char('\n')));
        msgBox(QStringLiteral("Ingen konto for betalingsmiddel (%1). Ingenting er overført, og datasettet står "
                              "fortsatt i listen.")
                       .arg(which)
                   + rest,
               MsgIcon::Exclamation, server().AppTitle);
        return false;
    }
    return true;
}

// Answers in advance the questions paymentLineAccount would otherwise meet inside the company's
// transaction, where it sends "0" instead of asking. It covers the sales posted as payment entries
// and finds a row's account the way PostSalePayments does, so a change to one must be made in the
// other. Giving no account does not stop the run: "0" is stored and later sent.
void settleSaleAccounts(const DataSetLines &lines, PersistedRecordset &sales)
{
    sap().saleAccounts.clear();
    if (!postingFieldsPresent(lines, sales) || !sap().oCompany)
        return;
    erp::Company &company = *sap().oCompany;
    forEachSale(lines, sales, [&](PersistedRecordset &sale, const std::vector<SaleLine> &saleLines) {
        // The sales the run hands to the payment entry of their own.
        if (!postsPaymentEntry(salesTypeOf(sale), saleLines))
            return;
        const qint64 id = sale.value(QStringLiteral("ID")).toInteger();
        const QString customer = sale.value(QStringLiteral("CustomerID")).toText();
        for (const SaleLine &line : saleLines) {
            if (!isPaymentRow(line))
                continue;
            const int type = line.transType();
            std::optional<QString> account;
            if (type == code(TransTypeCode::InvoicePayment) || type == code(TransTypeCode::AdvancePayment)) {
                auto partner = company.GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
                partner->GetByKey(customer);
                account = partner->DebitorAccount;
            } else {
                account = paymentAccount(type);
            }
            // Two rows of type 18 in sale 412 give one question and one answer under {412, 18}; a
            // row in another sale has its own key.
            if ((account && !accountMissing(*account)) || sap().saleAccounts.contains({id, type}))
                continue;
            sap().saleAccounts[{id, type}] = askPaymentAccount(account, int(id));
        }
    });
}

namespace {

// Each sale the run posts on a customer of its own: completed and credit
// sales and loans (whose deposit goes on the customer's account), with
// what the sale comes to on that customer.
std::vector<CustomerUse> customerUses(const DataSetLines &lines, PersistedRecordset &sales)
{
    std::vector<CustomerUse> uses;
    if (!postingFieldsPresent(lines, sales) || sales.fieldIndex(QStringLiteral("CustomerName")) < 0)
        return uses;
    const QString cashCustomer = trimSpaces(NullToSpace(option("DefaultCustomerID")));
    const bool points = sales.fieldIndex(QStringLiteral("PointID")) >= 0;
    forEachSale(lines, sales, [&](PersistedRecordset &sale, const std::vector<SaleLine> &saleLines) {
        const int type = salesTypeOf(sale);
        const bool completed = type == code(SalesTypeCode::Completed);
        if (!completed && type != code(SalesTypeCode::Credit) && type != code(SalesTypeCode::Loan))
            return;
        const QString customer = trimSpaces(NullToSpace(sale.value(QStringLiteral("CustomerID"))));
        // Sales without a number, with number 0 or on the default customer have no customer of
        // their own to make or compare.
        if (customer.isEmpty() || customer == QLatin1String("0") || customer == cashCustomer)
            return;
        uses.push_back({customer, NullToSpace(sale.value(QStringLiteral("CustomerName"))),
                        saleAndAmount(sale, saleLines, completed),
                        points ? trimSpaces(NullToSpace(sale.value(QStringLiteral("PointID")))) : QString()});
    });
    return uses;
}

} // namespace

bool companyHoldsWhatTheRunPostsOn(const DataSetLines &lines, PersistedRecordset &sales)
{
    if (!postingFieldsPresent(lines, sales))
        return true;
    // A logged-on company is required from here on, unlike in the customer functions below, which
    // have an answer for a run without one.
    erp::Company &company = *sap().oCompany;
    std::map<QString, QString> accounts; // account -> what posts on it
    std::set<QString> items;
    // Each customer with the sales posted on it: a customer the till made
    // and the server's database does not hold (another till's) is named
    // with what waits for it.
    std::map<QString, QStringList> customers;
    // emplace keeps the first description: account 1920 met as a sales account and again as a
    // means of payment is looked up once and named as a sales account. Missing accounts are passed
    // over, since the settling functions ask for those.
    const auto account = [&](const QString &code, const QString &what) {
        if (!accountMissing(code))
            accounts.emplace(code, what);
    };

    const Value defaultCustomer = option("DefaultCustomerID");
    const Value defaultSalesAccount = option("SalesAccount");
    const bool creditRoundingOnDocument = companyHoldsRoundingItem();
    forEachSale(lines, sales, [&](PersistedRecordset &sale, const std::vector<SaleLine> &saleLines) {
        const int type = salesTypeOf(sale);
        const bool completed = type == code(SalesTypeCode::Completed);
        if (!completed && type != code(SalesTypeCode::Credit))
            return;
        bool products = false;
        bool payments = false;
        for (const SaleLine &line : saleLines) {
            payments = payments || line.transType() == code(TransTypeCode::InvoicePayment)
                       || line.transType() == code(TransTypeCode::AdvancePayment);
            if (!isProductLine(line, completed))
                continue;
            products = true;
            // The rounding item is asked for by the posting itself, which
            // leaves the line out of the document when the company has none.
            if (!(completed && isRoundingProductLine(line)))
                items.insert(NullToSpace(line.ProductID));
            if (completed) {
                // A stored 0 stands for the default sales account: with SalesAccount 0 and a
                // default of 3000, account 3000 is looked up. A null is not replaced and adds no
                // account.
                const bool zero = !line.SalesAccount.isNull() && NullToZero(line.SalesAccount).toDouble() == 0;
                const Value sales = zero ? defaultSalesAccount : line.SalesAccount;
                if (!sales.isNull() && sales.toDouble() > 0)
                    account(sales.toText(), QStringLiteral("salgskonto"));
            }
        }
        // A completed sale whose product lines were all left out still posts its tenders.
        const bool leftOut = completed && std::any_of(saleLines.begin(), saleLines.end(), isLineWithoutSalesAccount);
        // A sale of money alone posts its tenders on their accounts, the customer untouched.
        const bool moneyAlone = !products && !payments && !leftOut && postsPaymentEntry(type, saleLines);
        if (!products && !payments && !leftOut && !moneyAlone)
            return;
        const Value customer = sale.value(QStringLiteral("CustomerID"));
        // A blank customer is looked up as the default one. Other numbers are kept as stored,
        // blanks included, because the lookup below uses the key as it is.
        if (!moneyAlone)
            customers[!trimSpaces(customer.toText()).isEmpty() ? customer.toText()
                      : completed                               ? NullToSpace(defaultCustomer)
                                                                : defaultCustomer.toText()]
                << saleAndAmount(sale, saleLines, completed);
        for (const SaleLine &line : saleLines) {
            const int t = line.transType();
            const bool tender = t == code(TransTypeCode::Cash) || t == code(TransTypeCode::Change)
                                || t == code(TransTypeCode::BankCard) || t == code(TransTypeCode::IOU)
                                || (t >= code(TransTypeCode::Card1) && t <= code(TransTypeCode::Card7));
            if (tender && NullToZero(line.Amount).toDouble() != 0) {
                // paymentAccount returns the operator's answers before the options, so accounts
                // given for this run are checked against the chart as well.
                if (const std::optional<QString> a = paymentAccount(t))
                    account(*a, QStringLiteral("betalingsmiddel"));
            } else if (isRoundingLine(line) ? (completed || !creditRoundingOnDocument)
                                            : roundsOnAccount(line, completed, creditRoundingOnDocument)) {
                // A rounding line on a credit sale does not get here when the company holds the
                // item, since it then goes on the document; on a completed sale it is checked
                // either way.
                if (const std::optional<QString> a = paymentAccount(code(TransTypeCode::Text)))
                    account(*a, QStringLiteral("avrunding"));
            }
        }
    });

    // The lookups start only after the walk, on sorted, distinct codes, and gather what is missing
    // into one message instead of stopping at the first gap.
    QStringList missing;
    auto chart = company.GetBusinessObject<erp::ChartOfAccounts>(erp::BoObjectTypes::oChartOfAccounts);
    for (const auto &[code, what] : accounts) {
        if (!chart->GetByKey(code))
            missing << QStringLiteral("Konto %1 (%2)").arg(code, what);
    }
    auto item = company.GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
    for (const QString &code : items) {
        if (!item->GetByKey(code))
            missing << QStringLiteral("Vare %1").arg(code);
    }
    // A customer the sales name by number and name is made from the data set.
    std::set<QString> made;
    for (const CustomerUse &use : customerUses(lines, sales))
        if (!use.name.simplified().isEmpty() && !isCustomerMarker(use.name))
            made.insert(use.number);
    auto partner = company.GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    for (const auto &[code, sales] : customers) {
        // `made` holds trimmed numbers, so the key is trimmed for that comparison. A customer
        // about to be made is not missing; the rest must be found by the stored number.
        if (!made.contains(trimSpaces(code)) && !partner->GetByKey(code))
            missing << QStringLiteral("Kunde %1 (%2)").arg(code, sales.join(QStringLiteral(", ")));
    }
    if (missing.isEmpty())
        return true;
    msgBox(QStringLiteral("Regnskapet mangler det dagsoppgjøret skal føres på:\n") + missing.join(QLatin1Char('\n'))
               + QStringLiteral("\n\nIngenting er overført, og datasettet står fortsatt i listen."),
           MsgIcon::Exclamation, server().AppTitle);
    return false;
}


// Taken before the synchronisation, the names serve settleCustomers as `before`, so that a
// customer can be compared with what the company called it earlier. Customers the company does not
// hold get no entry, and without a company the map is empty.
std::map<QString, QString> companyCustomerNames(const DataSetLines &lines, PersistedRecordset &sales)
{
    std::map<QString, QString> names;
    if (!sap().oCompany)
        return names;
    auto partner = sap().oCompany->GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    for (const CustomerUse &use : customerUses(lines, sales))
        if (!names.contains(use.number) && partner->GetByKey(use.number))
            names[use.number] = partner->CardName;
    return names;
}

std::optional<CustomerSettlement> settleCustomers(const DataSetLines &lines, PersistedRecordset &sales,
                                                  const std::map<QString, QString> &before)
{
    // Without a company the answer is an empty settlement and not nullopt, which is kept for what
    // settleDataSetCustomers hands back unsettled.
    if (!sap().oCompany)
        return CustomerSettlement{};
    auto partner = sap().oCompany->GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    const QString point = registerPoint(server().PointID);
    CustomerBooks books;
    books.booksSeeEverything = true;
    books.where = QStringLiteral("i regnskapet");
    books.books = [&](const QString &number) {
        BooksCustomer b;
        if (!partner->GetByKey(number))
            return b;
        // The company's name now and before the synchronisation, and the register's.
        const BooksCustomer held = registerCustomer(server().db.get(), number, point);
        b.held = true;
        b.names << partner->CardName;
        if (const auto it = before.find(number); it != before.end())
            b.names << it->second;
        b.names << held.names;
        b.madeAt = held.madeAt;
        return b;
    };
    const std::vector<CustomerUse> uses = customerUses(lines, sales);
    std::optional<CustomerSettlement> settled =
        settleDataSetCustomers(server().cnServer.get(), uses, books, server().AppTitle);
    if (!settled)
        return settled;
    // The sales of a customer the company knows by another number carry it from here on.
    if (!settled->renumbered.empty() && sales.fieldIndex(QStringLiteral("CustomerID")) >= 0) {
        // booksNumber is given till and number together where the sales name the till. A row with
        // 105 that the company knows as 230 carries 230 into the postings, which read CustomerID
        // from this recordset; rows whose number is unchanged are not written.
        const bool points = sales.fieldIndex(QStringLiteral("PointID")) >= 0;
        for (sales.MoveFirst(); !sales.Eof(); sales.MoveNext()) {
            const QString number = trimSpaces(NullToSpace(sales.value(QStringLiteral("CustomerID"))));
            const QString books = settled->booksNumber(
                points ? NullToSpace(sales.value(QStringLiteral("PointID"))) : QString(), number);
            if (books != number) {
                sales.Fields(QStringLiteral("CustomerID")) = Value(books);
                sales.Update();
            }
        }
        sales.MoveFirst();
    }
    return settled;
}

// Adds the new customers one at a time and stops at the first that fails. recordPostedCustomers
// runs after the whole list has gone through, so its record is not written for a list that failed
// part way. Without a company there is nothing to add and the answer is true.
bool makeDataSetCustomers(const CustomerSettlement &customers)
{
    if (!sap().oCompany)
        return true;
    for (const DataSetCustomer &c : customers.newCustomers) {
        if (!SAPAddCustomer({c.number, c.name, {}, {}, {}, {}, {}, {}, {}}))
            return false;
    }
    if (server().cnServer)
        recordPostedCustomers(*server().cnServer, customers, true);
    return true;
}

void tellOpenSales(const DataSetLines &lines, PersistedRecordset &sales, const std::function<void(const QString &)> &log)
{
    // Emptied before the field test, so a file that cannot be judged leaves no sales skipped from
    // an earlier data set.
    sap().openSales.clear();
    // A file without the fields tells neither; the postings then refuse it
    // as before.
    if (sales.fieldIndex(QStringLiteral("ID")) < 0 || !lines.hasFields({"TransType", "ProductID"}))
        return;
    const bool tills = sales.fieldIndex(QStringLiteral("PointID")) >= 0;
    std::vector<OpenSale> open;
    for (sales.MoveFirst(); !sales.Eof(); sales.MoveNext()) {
        const qint64 id = sales.value(QStringLiteral("ID")).toInteger();
        if (!isOpenSale(lines.linesOf(id)))
            continue;
        // From here on forEachSale passes the sale over, so the checks after this one neither ask
        // about it nor list it.
        sap().openSales.insert(id);
        open.push_back({id, tills ? trimSpaces(NullToSpace(sales.value(QStringLiteral("PointID")))) : QString()});
    }
    sales.MoveFirst();
    if (const QString text = openSalesText(open); !text.isEmpty()) {
        log(text);
        msgBox(text, MsgIcon::Information, server().AppTitle);
    }
}

// Puts before the operator the product lines that isProductLine drops from completed sales for
// want of a sales account. Files lacking the needed fields are accepted without a question. A
// refusal sets DayEndDeclined and not DayEndFailed, which keeps an operator's choice apart from an
// error, and the false answer reports it to the caller.
bool acceptLinesWithoutSalesAccount(const DataSetLines &lines, PersistedRecordset &sales,
                                    const std::function<void(const QString &)> &log)
{
    if (sales.fieldIndex(QStringLiteral("ID")) < 0 || !lines.hasFields({"TransType", "ProductID"}))
        return true;
    if (!lines.hasFields({"SalesAccount", "Amount"}) || sales.fieldIndex(QStringLiteral("SalesType")) < 0)
        return true;
    LeftOutGroup group{withoutSalesAccountHeading(), {}};
    forEachSale(lines, sales, [&](PersistedRecordset &sale, const std::vector<SaleLine> &saleLines) {
        if (salesTypeOf(sale) != code(SalesTypeCode::Completed))
            return;
        for (const SaleLine &line : saleLines) {
            if (isLineWithoutSalesAccount(line))
                group.lines.push_back({QStringLiteral("Bong nr. %1: produkt %2")
                                           .arg(plainDigits(sale.value(QStringLiteral("ID")).toInteger()),
                                                trimSpaces(NullToSpace(line.ProductID))),
                                       NullToZero(line.Amount).toDouble()});
        }
    });
    if (acceptLeftOutLines({group}, server().AppTitle))
        return true;
    server().DayEndDeclined = true;
    log(QStringLiteral("Salgslinjer uten salgskonto: datasettet er ikke overført og står fortsatt i listen."));
    return false;
}

} // namespace br
