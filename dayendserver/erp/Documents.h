#pragma once

#include "erp/CompanySession.h"
#include "erp/CurrentLineList.h"
#include "erp/ErpTypes.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace br::erp {

// One line of a document as the caller fills it. A line the caller never
// touched (the empty one left after the last Add) is not posted.
struct DocumentLine
{
    QString ItemCode;
    QString ItemDescription;
    std::optional<QString> AccountCode; // the item's default when not set
    QString ProjectCode;
    QString CostingCode;
    double Quantity = 1;
    double PriceAfterVAT = 0;
    double DiscountPercent = 0;

    bool operator==(const DocumentLine &) const = default;
};

// The lines of a document.
using Document_Lines = CurrentLineList<DocumentLine>;

// A sales document: invoice, credit note, delivery note, return or order.
class Documents
{
public:
    QString CardCode;
    QString CardName;
    QString NumAtCard;
    QString Reference1; // Ref1 and Ref2: up to 11 characters, a longer one is refused
    QString Reference2;
    QString JournalMemo;
    QString Comments;
    QDate DocDate;
    QDate DocDueDate;
    int SalesPersonCode = -1; // -1: no sales employee

    BoObjectTypes kind() const { return m_kind; }
    // The document number: set when the document is loaded by GetByKey, 0 before.
    int DocNum() const { return m_docNum; }
    Document_Lines &Lines() { return m_lines; }

    // 0 when added. Refused: not logged on; an unknown partner, item or
    // account; no line; the object added already or loaded.
    int Add();
    // Loads the document with this internal key; false when there is none.
    bool GetByKey(int key);
    // Writes the object as it stands, added or not.
    void SaveXML(const QString &path) const;

private:
    friend class Company;
    Documents(SessionPtr session, BoObjectTypes kind) : m_session(std::move(session)), m_kind(kind) {}
    SessionPtr m_session;
    BoObjectTypes m_kind;
    Document_Lines m_lines;
    int m_docNum = 0;
    bool m_done = false; // added or loaded
};

} // namespace br::erp
