#pragma once

#include "sap/SapSession.h"

#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"
#include "TestHelpers.h"

#include "core/NewDatabase.h"
#include "dayendserver/ServerState.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace br::test {

// The SAP road at a posting: a till database with the till's own schema
// behind server().db and rsOptions (the accounts of the means of payment
// set), the program folder, and the sample company logged on in
// sap().oCompany. The operator is a script. Server and company state are
// fresh before and after.
class SapPostingFixture : public ::testing::Test
{
protected:
    static constexpr const char *appTitle = "Dagsoppgjør for BrastelPOS";

    SapPostingFixture() : prompts(script)
    {
        resetServerState();
        resetSapSession();
        ServerState &s = server();
        s.programFolder = folder.path();
        s.AppTitle = QString::fromUtf8(appTitle);
        const QString path = folder.filePath(QStringLiteral("BrastelPOS.mdb"));
        CreateNewDatabase(path, true);
        s.db = std::make_shared<Database>();
        s.db->open(path);
        s.rsOptions = s.db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
        setOption("CashAccount", 1900);
        setOption("BankAccount", "1920");
        setOption("IOUAccount", 2400);
        setOption("Card1Account", 1940);
        setOption("Card3Account", 1950);
        sap().oCompany = company.connected();
    }
    ~SapPostingFixture() override
    {
        resetSapSession();
        resetServerState();
    }

    erp::Company &co() { return *sap().oCompany; }

    void setOption(const char *column, const Value &value)
    {
        Recordset &o = *server().rsOptions;
        o.Edit();
        o.setValue(QString::fromUtf8(column), value);
        o.Update();
    }

    void insert(const QString &table, const std::vector<std::pair<const char *, Value>> &fields)
    {
        QStringList names;
        QStringList marks;
        std::vector<Value> values;
        for (const auto &[name, value] : fields) {
            names << QString::fromUtf8(name);
            marks << QStringLiteral("?");
            values.push_back(value);
        }
        server().db->Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                             values, dbFailOnError);
    }

    Value tillValue(const QString &sql, const std::vector<Value> &params = {})
    {
        auto rs = server().db->OpenRecordset(sql, params, dbOpenSnapshot);
        return rs->Eof() ? Value() : rs->value(0);
    }

    // What a posted invoice leaves for the payment steps: the document of
    // customer 10001, dated 14 December 2026, added and loaded by its key,
    // in oDocument, and its customer in oBP.
    void addInvoiceAsThePostingDoes()
    {
        SapSession &s = sap();
        s.oDocument = co().GetBusinessObject<erp::Documents>(erp::BoObjectTypes::oInvoices);
        s.oDocument->CardCode = QStringLiteral("10001");
        s.oDocument->DocDate = QDate(2026, 12, 14);
        s.oDocument->Lines()->ItemCode = QStringLiteral("A1");
        s.oDocument->Lines()->PriceAfterVAT = 250;
        ASSERT_EQ(s.oDocument->Add(), 0);
        ASSERT_TRUE(s.oDocument->GetByKey(co().GetNewObjectCode().toInt()));
        s.oBP = co().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
        ASSERT_TRUE(s.oBP->GetByKey(QStringLiteral("10001")));
    }

    // The filled lines of the entry left in oJournal, each
    // "account|short name|debit|credit", joined by " / ".
    static std::string journalLines()
    {
        QStringList out;
        for (const erp::JournalLine &l : sap().oJournal->Lines().lines()) {
            if (l == erp::JournalLine())
                continue;
            out << QStringLiteral("%1|%2|%3|%4").arg(l.AccountCode, l.ShortName).arg(l.Debit).arg(l.Credit);
        }
        return out.join(QStringLiteral(" / ")).toStdString();
    }

    QTemporaryDir folder;
    SimulatedCompany company;
    ScriptedPrompt script;
    ScopedPrompt prompts;
};

} // namespace br::test
