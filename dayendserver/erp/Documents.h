#pragma once

#include "erp/CompanySession.h"
#include "erp/CurrentLineList.h"
#include "erp/ErpTypes.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace br::erp {

// A figure of a line that others depend on: its value and when the caller
// set it, so that the company can tell which of them was set last.
class LineFigure
{
public:
    LineFigure() = default;
    explicit LineFigure(double value) : m_value(value) {}
    LineFigure &operator=(double value)
    {
        m_value = value;
        m_setAt = ++clock();
        return *this;
    }
    operator double() const { return m_value; }
    // 0 for a figure the caller never set (or one loaded from the company).
    quint64 setAt() const { return m_setAt; }
    bool operator==(const LineFigure &) const = default;

private:
    static quint64 &clock();
    double m_value = 0;
    quint64 m_setAt = 0;
};

// One line of a document as the caller fills it. A line the caller never
// touched (the empty one left after the last Add) is not posted.
//
// The price figures depend on each other as the company documents them:
// PriceAfterVAT (the gross unit price after the discount) and
// DiscountPercent may not both be given: the one set last wins and the
// other follows from it. Setting PriceAfterVAT keeps the discount and makes
// the price before it; setting DiscountPercent takes that discount off the
// price before it, so a discount set after the price is taken off again.
// GrossTotal is the line's total with VAT: set last, it stands as given and
// the price after VAT follows from it; otherwise it is the quantity times
// the price after VAT, rounded to the øre. The company works the figures
// out when the document is added; an added or loaded line holds them.
struct DocumentLine
{
    QString ItemCode;
    QString ItemDescription;
    std::optional<QString> AccountCode; // the item's default when not set
    QString ProjectCode;
    QString CostingCode;
    LineFigure Quantity{1};
    LineFigure PriceAfterVAT;
    LineFigure DiscountPercent;
    LineFigure GrossTotal;
    double PriceBeforeDiscount = 0; // worked out by the company

    bool operator==(const DocumentLine &) const = default;
};

// The line's figures as the company works them out from the order in which
// they were set (see DocumentLine).
DocumentLine settledFigures(const DocumentLine &line);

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
    // The sum of the lines' gross totals: worked out on Add, read on GetByKey.
    double DocTotal() const { return m_docTotal; }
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
    double m_docTotal = 0;
    bool m_done = false; // added or loaded
};

} // namespace br::erp
