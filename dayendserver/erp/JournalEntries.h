#pragma once

#include "erp/CompanySession.h"
#include "erp/CurrentLineList.h"

#include <QDate>
#include <QString>

#include <vector>

namespace br::erp {

// One line of a journal entry. A line the caller never touched (the empty
// one left after the last Add) is not posted.
struct JournalLine
{
    QString AccountCode;
    QString ShortName; // a partner's code on the partner's line
    double Debit = 0;
    double Credit = 0;

    bool operator==(const JournalLine &) const = default;
};

// The lines of an entry.
using JournalEntries_Lines = CurrentLineList<JournalLine>;

// A journal entry.
class JournalEntries
{
public:
    QDate TaxDate;
    QDate ReferenceDate;
    QDate StornoDate;
    QString Memo;
    // Ref2 of the entry, up to 100 characters; the company keeps it as given.
    QString Reference2;

    // The entry's number: its key once added or loaded, 0 before.
    int JdtNum() const { return m_jdtNum; }
    JournalEntries_Lines &Lines() { return m_lines; }

    // 0 when added. Refused: not logged on; fewer than two lines; an
    // account that is not in the chart ("" and "0" included); a partner's
    // code that is not a partner; debit and credit not equal to the øre;
    // the object added already or loaded.
    int Add();
    bool GetByKey(int key);
    void SaveXML(const QString &path) const;

private:
    friend class Company;
    explicit JournalEntries(SessionPtr session) : m_session(std::move(session)) {}

    SessionPtr m_session;
    JournalEntries_Lines m_lines;
    int m_jdtNum = 0;
    bool m_done = false;
};

} // namespace br::erp
