#pragma once

#include "base/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace br {

// The report language of selection formulas, formulas and the fields of a
// report template:
//
//   {Sales.ID} = 57 AND ({Sales.SalesDate} >= 20240101)
//   {SalesLines.TransType} IN [10, 12] OR NOT IsNull({Sales.CustomerName})
//   {@PNote} & ' ' & Trim(Sales.CustomerName)
//
// Fields are {Table.Field} or bare Table.Field; formulas {@Name} or @Name.
// Numbers take a decimal point; texts stand between single or double quotes,
// the quote doubled inside. A single quote that is not followed by the end,
// a closing bracket, a comma, an operator or AND/OR/IN/LIKE is part of the
// text, so a note such as 'Ola's' is read whole. Operators: = <> < > <= >=,
// IN [..], LIKE (with * and ?), AND, OR, NOT, + - * /, & (joins texts).
// Functions: IsNull, Trim, Upper, Lower, Left(text, n), IIf(condition, then,
// else), Text(number, '0.00') (formatReportNumber), Sum, Count, Min, Max, Avg
// (aggregates over the rows of the band's scope), and those the program
// lends the report (ReportScope::call). True and False are -1
// and 0. Names are matched without regard to case. A formula nests at most
// 64 levels: each parenthesis, function and operator around its deepest
// value is one.
struct ReportExpr
{
    enum class Kind { Literal, Field, Formula, Name, Unary, Binary, In, Call };
    Kind kind = Kind::Literal;
    Value value;       // Literal
    QString name;      // field "Table.Field", formula or other name, operator, function
    std::vector<std::shared_ptr<const ReportExpr>> args;
};
using ReportExprPtr = std::shared_ptr<const ReportExpr>;

// Throws ReportError 20515 on a text that is not an expression, or one
// nested deeper than 64 levels (the error shows the formula's beginning).
ReportExprPtr parseReportExpression(const QString &text);

// Every field ("Table.Field") the expression names, in order of appearance.
void collectFields(const ReportExpr &expr, QStringList &fields);

// A number in a "0.00" style format, with a decimal comma: as many decimals
// as the format has after its point, the #s that end it shown only where they
// are not 0 ("0.00#": 1,50 and 0,235); # before the point changes nothing.
QString formatReportNumber(double value, const QString &format);

// What an expression is evaluated against.
struct ReportScope
{
    // The value of a field on the current row (Null when there is none).
    std::function<Value(const QString &field)> field;
    // A formula's value; ReportError 20515 for a formula the report lacks.
    std::function<Value(const QString &name)> formula;
    // Names such as PageNumber, PrintDate; ReportError 20515 when unknown.
    std::function<Value(const QString &name)> name;
    // The rows an aggregate runs over, each given as a scope of its own.
    std::function<void(const std::function<void(const ReportScope &)> &)> eachRow;
    // A function of the program's own, by its lower-case name, given its
    // arguments' values; none when the program lends no such function.
    std::function<std::optional<Value>(const QString &name, const std::vector<Value> &arguments)> call;
};

// Functions a program lends the reports it runs, by name (matched without
// regard to case); a built-in function of the same name comes first.
using ReportFunction = std::function<Value(const std::vector<Value> &arguments)>;
using ReportFunctions = std::map<QString, ReportFunction>;

Value evaluateReportExpression(const ReportExpr &expr, const ReportScope &scope);
// Null counts as false.
bool isTrue(const Value &value);

// The expression as an SQL condition with `?` for every value, which go into
// `params`: fields become their column names, formulas their values (from
// `formula`), texts and numbers bound values. A field name must be
// Table.Field of letters, digits and underscores. ReportError 20515 for what
// SQL cannot take (aggregates, unknown names).
QString reportExpressionToSql(const ReportExpr &expr, std::vector<Value> &params,
                              const std::function<Value(const QString &name)> &formula);

} // namespace br
