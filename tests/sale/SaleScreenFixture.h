#pragma once

#include "sale/CustomerEntry.h"
#include "base/EndProgram.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "sale/ProductEntry.h"
#include "RoutineRecorder.h"
#include "sale/SaleLine.h"
#include "sale/SaleStart.h"
#include "salemodel/SaleModel.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br::test {

// The main window's model on a small register: the sale screen's own handlers
// run, every other routine (the line-editing dialogs, RecalcSale, the currency
// buttons) is recorded and does nothing. Receipt counter 1000.
//
// Tax 3 = 25 %, 31 = 15 %. Products:
//   1001 "Kaffe"   bar code 7040000000011, scan code S-KAFFE, 49,90, stock 3,6
//   2002 "Planke"  factor 2,5, 100,00
//   3003 "Te"      default discount 5, 20,00, product price group 7
//   L1 -> L2 -> L3 linked products; C1 <-> C2 linked to each other
//   A  structure of B (factor 1, qty 3) and C (factor 1, qty 1); A -> A in
//      its own structure is passed over
//   SN asks for a serial number
// Customers: 10 "Hansen AS" 10 %, price group 4; 20 "Berg" 0 %.
// PriceMatrix: customer group 4 pays 16,00 before VAT for product group 7.
class SaleScreenTest : public ::testing::Test
{
protected:
    SaleScreenTest() : prompts(script)
    {
        resetFrmMain();
        previousEnd = setEndProgramHandler(throwProgramEnded);
        recorder.replace(routines::tbProductID_Change, &br::tbProductID_Change);
        recorder.replace(routines::tbProductID_GotFocus, &br::tbProductID_GotFocus);
        recorder.replace(routines::tbProductID_Validate, &br::tbProductID_Validate);
        recorder.replace(routines::tbCustNo_Validate, &br::tbCustNo_Validate);
        recorder.replace(routines::tbDiscount_Change, &br::tbDiscount_Change);
        recorder.replace(routines::tbDescription_Validate, &br::tbDescription_Validate);
        recorder.replace(routines::SaleReset, &br::SaleReset);
        recorder.replace(routines::AddSalesLine, &br::AddSalesLine);

        till.setOption("NextReceiptNo", 1000);
        till.setOption("ScanCodeImportQuery", "SELECT * FROM Strekkoder");
        till.insert("Tax", {{"TaxCode", 3}, {"Rate", 25.0}});
        till.insert("Tax", {{"TaxCode", 31}, {"Rate", 15.0}});
        product("1001", "Kaffe", 49.90, {{"BarCode", "7040000000011"}, {"StockBalance", 3.6}, {"CostPrice", 20.0}});
        product("2002", "Planke", 100.0, {{"Factor", 2.5}});
        product("3003", "Te", 20.0, {{"DefaultDiscount", 5.0}, {"ProdPrGr", 7}, {"VATCode", 31}});
        product("L1", "Lenke 1", 10.0, {{"LinkedProductID", "L2"}});
        product("L2", "Lenke 2", 20.0, {{"LinkedProductID", " L3 "}});
        product("L3", "Lenke 3", 30.0);
        product("C1", "Ring 1", 10.0, {{"LinkedProductID", "C2"}});
        product("C2", "Ring 2", 20.0, {{"LinkedProductID", "c1"}});
        product("A", "Sett", 49.90);
        product("B", "Del B", 15.0);
        product("C", "Del C", 25.0);
        product("SN", "Telefon", 999.0, {{"UseSN", 1}});
        till.insert("ScanCode", {{"ScanCode", "S-KAFFE"}, {"ProductID", "1001"}});
        for (const auto &[id, part, factor, qty] :
             std::vector<std::tuple<int, const char *, double, double>>{{1, "B", 1, 3}, {2, "C", 1, 1}, {3, "A", 1, 1}})
            till.insert("SubProducts", {{"ID", id}, {"ProductID", "A"}, {"SubProductID", part},
                                        {"Description", QString::fromLatin1(" Del %1 i sett ").arg(part)},
                                        {"Factor", factor}, {"DefaultQty", qty}});
        till.insert("Customers", {{"ID", 10}, {"Name", " Hansen AS "}, {"Discount", 10.0}, {"CustPrGr", 4}});
        till.insert("Customers", {{"ID", 20}, {"Name", "Berg"}, {"Discount", 0.0}});
        till.insert("PriceMatrix", {{"ProdNo", ""}, {"CustNo", 0}, {"CustPrGr", 4}, {"CustPrG2", 0}, {"ProdPrGr", 7},
                                    {"ProdPrG2", 0}, {"R1", 0}, {"R2", 0}, {"R3", 0}, {"R4", 0}, {"R5", 0},
                                    {"R6", 0}, {"FrDt", 0}, {"ToDt", 0}, {"SalePr", 16.0}, {"Fixed", 0}});
        // The key handling of the loaded window, without loading it.
        w().setKeyPreview(true);
        recorder.take();
    }
    ~SaleScreenTest() override
    {
        setEndProgramHandler(previousEnd);
        resetFrmMain();
    }

    FrmMain &w() { return frmMain(); }

    // The program ends (a crash, a power cut, Exit) and starts again on the same database.
    void restart()
    {
        resetFrmMain();
        w().setKeyPreview(true);
        GlobalState &g = gs();
        g.CurrentLineNo = 0;
        g.SaleTotal = g.VatTotal = 0;
        openSale().setAmountDue(0);
        openSale().setPaidTotal(0);
        g.SaleClosed = false;
        g.SaleRecovered = false;
        recorder.take();
    }

    void product(const char *id, const char *description, double price, const Fields &more = {})
    {
        Fields fields{{"ID", id},         {"Description", description}, {"Price", price}, {"CostPrice", 0.0},
                      {"VATCode", 3},     {"DefaultQty", 1.0},          {"Factor", 1.0},  {"DefaultDiscount", 0.0},
                      {"UseSN", 0},       {"StockBalance", 0.0},        {"ProdPrGr", 0},  {"ProdPrG2", 0}};
        for (const auto &[name, value] : more) {
            auto it = std::find_if(fields.begin(), fields.end(), [&](const auto &f) { return f.first == name; });
            if (it != fields.end())
                it->second = value;
            else
                fields.emplace_back(name, value);
        }
        till.insert("Products", fields);
    }

    // The operator types a number into the product field and presses Enter.
    void scan(const QString &number)
    {
        w().tbProductID.SetFocus();
        w().tbProductID.setText(QString());
        w().typeKeys(number + QStringLiteral("\r"));
    }

    // The SalesLines rows of the open sale as "ProductID|Description|Qty|Amount|TransType".
    QStringList storedLines()
    {
        QStringList out;
        auto rs = till.db().OpenRecordset("SELECT * FROM SalesLines ORDER BY LineNo", std::vector<Value>{},
                                          dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out << QStringList{rs->value("ProductID").toText(), rs->value("Description").toText(),
                               rs->value("Qty").toText(), rs->value("Amount").toText(),
                               rs->value("TransType").toText()}
                       .join('|');
        return out;
    }

    TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    RoutineRecorder recorder;
    EndProgramHandler previousEnd = nullptr;
};

} // namespace br::test
