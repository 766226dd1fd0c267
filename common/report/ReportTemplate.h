#pragma once

#include "report/ReportExpression.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace br {

// A report file: a text template of our own (the format is described in
// pos/reports/README.md beside the templates the till ships).

// A piece of a band line: literal text, or a field with its layout.
struct ReportSegment
{
    QString literal;
    ReportExprPtr expr; // null for literal text
    QChar align = QLatin1Char('<');
    int width = 0;      // 0: as long as the value
    QString format;     // "0.00", "date", "time", "upper" or empty
};

struct ReportBandLine
{
    enum class Kind { Text, If, Else, EndIf };
    Kind kind = Kind::Text;
    std::vector<ReportSegment> segments; // Text
    ReportExprPtr condition;             // If
};

using ReportBand = std::vector<ReportBandLine>;

struct ReportTemplate
{
    QString title;
    int width = 42;                    // columns of a line
    QString page = QStringLiteral("Roll80"); // Roll80, Roll58, A4, A4Landscape
    QString font = QStringLiteral("DejaVu Sans Mono");
    double fontSize = 9;

    QString from;                      // the first table
    QStringList joins;                 // "INNER JOIN ..." / "LEFT JOIN ..." texts
    ReportExprPtr select;              // the template's own selection, or null
    QStringList sort;                  // "Table.Field" or "Table.Field DESC"
    QStringList groups;                // "Table.Field", outermost first

    std::map<QString, QString> formulas; // lower-case name -> expression text
    std::map<QString, QString> formulaNames; // lower-case name -> name as written

    ReportBand reportHeader;
    ReportBand pageHeader;
    std::vector<ReportBand> groupHeaders; // one per group level
    ReportBand detail;
    std::vector<ReportBand> groupFooters;
    ReportBand pageFooter;
    ReportBand reportFooter;
};

// Reads a template from its text (UTF-8). ReportError 20515 names the line
// of a fault, and the file when its name is given. A formula nested deeper
// than the report language allows is such a fault.
ReportTemplate parseReportTemplate(const QString &text, const QString &fileName = QString());

// Every field the template names (bands, formulas, selection, sort, groups).
QStringList templateFields(const ReportTemplate &t);

} // namespace br
