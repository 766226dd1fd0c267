#pragma once

#include "erp/CompanySession.h"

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

// The lines of an entry: one empty current line to start with; the current
// line's members are reached through ->.
class JournalEntries_Lines
{
public:
    JournalLine *operator->() { return &m_lines[m_current]; }
    const JournalLine *operator->() const { return &m_lines[m_current]; }
    void Add();
    void SetCurrentLine(int index); // ErpCallError out of range
    int Count() const { return int(m_lines.size()); }
    const std::vector<JournalLine> &lines() const { return m_lines; }

private:
    friend class JournalEntries;
    std::vector<JournalLine> m_lines{JournalLine()};
    int m_current = 0;
};

// A journal entry.
class JournalEntries
{
public:
    QDate TaxDate;
    QDate ReferenceDate;
    QDate StornoDate;
    QString Memo;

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
    std::vector<JournalLine> postedLines() const;

    SessionPtr m_session;
    JournalEntries_Lines m_lines;
    int m_jdtNum = 0;
    bool m_done = false;
};

} // namespace br::erp
