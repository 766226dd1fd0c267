#pragma once

#include "base/Value.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace br {

// The voucher batch file of the accounting system: an optional firm frame
// around master-data sections ("@Actor", "@Prod", "@PrDcMat") and one batch
// of voucher rows ("@WaBnd", "@WaVo"). Lines are Windows-1252 and end with
// CR LF. Values stand in quoted-value rows: each value between double
// quotes, one space between values, nothing escaped.

// The text of a value in a quoted-value row: a text as it is, a whole number
// in decimal digits, a decimal number with a decimal comma, at most 15
// significant digits, no trailing zeros and never in exponent form (the
// import reads no exponent), Null or Empty as nothing. Carriage returns and
// line feeds are taken out, as they would start records of their own; a
// double quote stays.
QString voucherValueText(const Value &value);

// An amount summed from many lines, rounded to whole øre, so that a sum that
// should be zero is 0 and not 1,4210854715202E-14. Callers round each sum
// before they write it.
double roundToCents(double amount);

// The firm frame is written when the accounting company number, read as a
// number, is greater than 0.
bool hasFirmFrame(const QString &firmNo);

// The 22 values of a voucher row, in the column order of the "@WaVo" line
// (Task before DueDt). Each is written as voucherValueText, trimmed of spaces.
struct VoucherRow
{
    Value VoNo;   // voucher number
    Value VoDt;   // voucher date, yyyymmdd
    Value VoTp;   // voucher type
    Value Txt;
    Value DbAcCl; // debit account class
    Value DbAcNo; // debit account
    Value DbTxCd; // debit tax code
    Value CrAcCl;
    Value CrAcNo;
    Value CrTxCd;
    Value Am;     // amount, never negative
    Value InvoNo;
    Value Ref;
    Value AgRef;
    Value Task;
    Value DueDt;
    Value R1;
    Value R2;
    Value R3;
    Value R4;
    Value R5;
    Value R6;
};

// What R1 of a voucher row holds for the shop's department (Options.DeptNo):
// the setting as it stands when it is a number or unset, and 0 for a code
// that is no number ("AVD1"). The accounting system keeps its department
// in R1 as a number, as the order file's head does, where such a code is
// 0 too; a text there would have the whole batch refused.
Value voucherDepartment(const Value &deptNo);

// A voucher row longer than this many characters takes two lines.
inline constexpr int VoucherRowSplitLength = 200;

// Appends lines to the bytes of a voucher work file.
class VoucherFileWriter
{
public:
    explicit VoucherFileWriter(QByteArray &file) : m_file(file) {}

    // "@FIRM_BEGIN(n)", "@IMPORT_METHOD(1)" and an empty line; nothing
    // without a firm frame.
    void writeFirmBegin(const QString &firmNo);
    // An empty line and "@FIRM_END(n)" followed by a line feed within the
    // line, so the file ends with LF CR LF; nothing without a firm frame.
    void writeFirmEnd(const QString &firmNo);

    // The batch header: "@WaBnd (ValDt, Descr, Susp)", its value row (never
    // split), an empty line, the "@WaVo (...)" column line, an empty line.
    void WriteVoucherBatchHead(const Value &ValDt, const Value &Descr, const Value &Susp);
    // One voucher row. A row longer than 200 characters is written as its
    // first 200 characters with " \" behind them, and on the next line the
    // rest, however long.
    void WriteVoucherLine(const VoucherRow &row);

    // A quoted-value row of the values untrimmed, on one line however long
    // (the master-data records).
    void writeRecord(const std::vector<Value> &values);
    // A line of fixed text, or an empty line.
    void writeLine(const QString &text = QString());

private:
    void appendLine(const QByteArray &bytes);

    QByteArray &m_file;
};

} // namespace br
