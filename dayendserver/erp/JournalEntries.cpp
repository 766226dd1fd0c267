/*
 * Adds, loads and exports journal entries, kept as one OJDT row with its JDT1 lines. Add takes the
 * posted lines, checks accounts, partners and balance, and writes the rows under a new key only
 * when all of that holds. GetByKey reads them back in line order. After either succeeds, m_jdtNum
 * holds the key and m_done makes Add refuse the object.
 */
#include "erp/JournalEntries.h"

#include "erp/ObjectSupport.h"

#include "db/DbError.h"
#include "db/Recordset.h"

#include <cmath>

namespace br::erp {

// The order of the checks decides which error the caller sees: an unknown code on a line is
// reported before a missing balance. None of them takes a key or writes a row.
int JournalEntries::Add()
{
    CompanySession &s = *m_session;
    return s.call(
        [&] {
            if (const int r = s.requireConnected())
                return r;
            if (m_done)
                return s.refuse(errors::AlreadyAdded, QStringLiteral("The journal entry has been added already"));
            Database &db = s.db;
            const std::vector<JournalLine> lines = m_lines.posted();
            if (lines.size() < 2)
                return s.refuse(errors::InvalidValue, QStringLiteral("A journal entry needs at least two lines"));
            // The sums are kept in whole hundredths because doubles would not compare exactly:
            // 0.10 + 0.20 is not equal to 0.30 as doubles, while 10 + 20 equals 30.
            qint64 debit = 0;
            qint64 credit = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const JournalLine &line = lines[i];
                if (!accountExists(db, line.AccountCode))
                    return s.refuse(errors::InvalidValue,
                                    QStringLiteral("Invalid account code '%1' on line %2").arg(line.AccountCode).arg(i));
                // An empty ShortName means the line belongs to no partner and is not looked up.
                // The account has no such exception and must exist on every line.
                if (!line.ShortName.isEmpty()
                    && !rowExists(db, QStringLiteral("OCRD"), QStringLiteral("CardCode"), line.ShortName))
                    return s.refuse(errors::InvalidValue,
                                    QStringLiteral("Invalid BP code '%1' on line %2").arg(line.ShortName).arg(i));
                // Each line is rounded before it is added. Three debits of 33.333 count as 3333
                // each, 9999 together, and are refused against a credit of 100.00, which counts as
                // 10000.
                debit += std::llround(line.Debit * 100);
                credit += std::llround(line.Credit * 100);
            }
            if (debit != credit)
                return s.refuse(errors::Unbalanced,
                                QStringLiteral("The journal entry is not balanced: debit %1, credit %2")
                                    .arg(double(debit) / 100, 0, 'f', 2)
                                    .arg(double(credit) / 100, 0, 'f', 2));
            // Filled inside the write and read after it, for m_jdtNum and newObjectCode.
            ObjectKeys keys;
            try {
                s.write([&] {
                    keys = takeKeys(db, 30);
                    // Both TransId and Number get the key; the separate number in keys is not used
                    // for journal entries.
                    db.Execute(QStringLiteral("INSERT INTO OJDT (TransId, Number, Memo, Ref2, RefDate, TaxDate, "
                                              "StornoDate) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                               {Value(keys.key), Value(keys.key), Value(Memo), Value(Reference2), dateValue(ReferenceDate),
                                dateValue(TaxDate), dateValue(StornoDate)},
                               dbFailOnError);
                    // Line_ID counts from 0 in posting order. The amounts are stored as the caller
                    // gave them, since the rounding above serves only the balance check.
                    for (std::size_t i = 0; i < lines.size(); ++i)
                        db.Execute(QStringLiteral("INSERT INTO JDT1 (TransId, Line_ID, Account, ShortName, Debit, Credit) "
                                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                                   {Value(keys.key), Value(int(i)), Value(lines[i].AccountCode),
                                    Value(lines[i].ShortName), Value(lines[i].Debit), Value(lines[i].Credit)},
                                   dbFailOnError);
                });
            } catch (const DbError &e) {
                return refuseWrite(s, e.description());
            }
            // Reached only when the write went through. After a refusal the entry keeps its former
            // number and can be added again.
            m_done = true;
            m_jdtNum = keys.key;
            s.newObjectCode = QString::number(keys.key);
            return 0;
        },
        true);
}

// False means no connection or no such entry, and the object then keeps its contents.
bool JournalEntries::GetByKey(int key)
{
    CompanySession &s = *m_session;
    if (!s.connected)
        return false;
    auto head = s.db.OpenRecordset(QStringLiteral("SELECT * FROM OJDT WHERE TransId = ?"), {Value(key)});
    if (head->Eof())
        return false;
    m_jdtNum = key;
    Memo = head->value(QStringLiteral("Memo")).toText();
    Reference2 = head->value(QStringLiteral("Ref2")).toText();
    ReferenceDate = toDate(head->value(QStringLiteral("RefDate")));
    TaxDate = toDate(head->value(QStringLiteral("TaxDate")));
    StornoDate = toDate(head->value(QStringLiteral("StornoDate")));
    auto rows = s.db.OpenRecordset(QStringLiteral("SELECT * FROM JDT1 WHERE TransId = ? ORDER BY Line_ID"), {Value(key)});
    // The values in braces fill JournalLine by position, so they must follow the order of its
    // fields. Swapping the two texts or the two amounts would still compile.
    std::vector<JournalLine> loaded;
    for (; !rows->Eof(); rows->MoveNext())
        loaded.push_back({rows->value(QStringLiteral("Account")).toText(),
                                   rows->value(QStringLiteral("ShortName")).toText(),
                                   rows->value(QStringLiteral("Debit")).toDouble(),
                                   rows->value(QStringLiteral("Credit")).toDouble()});
    m_lines.load(std::move(loaded));
    m_done = true;
    return true;
}

// Needs no connection, and an entry neither added nor loaded is written with the number 0.
void JournalEntries::SaveXML(const QString &path) const
{
    XmlTable head{QStringLiteral("OJDT"),
                  {{{QStringLiteral("JdtNum"), QString::number(m_jdtNum)},
                    {QStringLiteral("Memo"), Memo},
                    {QStringLiteral("Ref2"), Reference2},
                    {QStringLiteral("RefDate"), xmlDate(ReferenceDate)},
                    {QStringLiteral("TaxDate"), xmlDate(TaxDate)},
                    {QStringLiteral("StornoDate"), xmlDate(StornoDate)}}}};
    XmlTable lines{QStringLiteral("JDT1"), {}};
    // Lines hold no number of their own, so they are counted from 0 here, as Add does for Line_ID.
    int number = 0;
    for (const JournalLine &line : m_lines.lines())
        lines.rows.push_back({{QStringLiteral("Line_ID"), QString::number(number++)},
                              {QStringLiteral("Account"), line.AccountCode},
                              {QStringLiteral("ShortName"), line.ShortName},
                              {QStringLiteral("Debit"), xmlNumber(line.Debit)},
                              {QStringLiteral("Credit"), xmlNumber(line.Credit)}});
    // The 30 is BoObjectTypes::oJournalEntries, the same value Add passes when it takes the key.
    saveObjectXml(path, 30, {head, lines});
}

} // namespace br::erp
