/*
 * Turns values into the quoted rows and command lines of the voucher batch file and appends them,
 * in Windows-1252 with CR LF, to the writer's bytes. Each value becomes text in voucherValueText;
 * voucher rows and batch heads are trimmed as well, while writeRecord keeps spaces as they are.
 * The calls decide the layout: firm begin, batch head, voucher lines, firm end, with the same firm
 * number at both ends.
 */
#include "accounting/VoucherFile.h"

#include "base/Helpers.h"
#include "base/NumberText.h"
#include "base/Windows1252.h"

#include <cmath>

namespace br {

namespace {

const QString BatchHeader = QStringLiteral("@WaBnd (ValDt, Descr, Susp)");
const QString VoucherColumns =
    QStringLiteral("@WaVo (VoNo, VoDt, VoTp, Txt, DbAcCl, DbAcNo, DbTxCd, CrAcCl, CrAcNo, CrTxCd, Am, "
                   "InvoNo, Ref, AgRef, Task, DueDt, R1, R2, R3, R4, R5, R6)");

QByteArray quotedRow(const std::vector<QString> &texts)
{
    QByteArray row;
    for (const QString &t : texts) {
        // The row is empty only before the first value, since even an empty text adds its two
        // quotes: an empty text and "5" give "" "5".
        if (!row.isEmpty())
            row += ' ';
        row += '"';
        row += toWindows1252(t);
        row += '"';
    }
    return row;
}

QString trimmedText(const Value &value)
{
    return trimSpaces(voucherValueText(value));
}

} // namespace

QString voucherValueText(const Value &value)
{
    QString text;
    switch (value.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
        return QString();
    case Value::Type::Double:
        return numberToPlainText(value.toDouble());
    default:
        text = value.toText();
        break;
    }
    // Line ends are removed, not replaced by a blank, so "Vare" and "retur" on two lines become
    // "Vareretur". Left in, they would cut the row in two.
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

Value voucherDepartment(const Value &deptNo)
{
    // A missing department goes back as it came and its column stays empty; NullToZero would make
    // it 0, a department number of its own.
    if (deptNo.isNull() || deptNo.isEmpty() || (deptNo.isText() && deptNo.toText().trimmed().isEmpty()))
        return deptNo;
    return NullToZero(deptNo);
}

double roundToCents(double amount)
{
    // formatFixedDot rounds the decimal value the amount stands for.
    const double rounded = formatFixedDot(amount, 2).toDouble();
    // -0 compares equal to 0.0, so this test catches it and returns plain zero.
    return rounded == 0.0 ? 0.0 : rounded; // no -0
}

// Both writeFirmBegin and writeFirmEnd ask this, so a firm number that is blank, zero, negative or
// not a number leaves out both marks and never just one.
bool hasFirmFrame(const QString &firmNo)
{
    double n = 0;
    return parseNorwegianNumber(firmNo, &n) && n > 0;
}

void VoucherFileWriter::appendLine(const QByteArray &bytes)
{
    m_file += bytes;
    m_file += "\r\n";
}

void VoucherFileWriter::writeLine(const QString &text)
{
    appendLine(toWindows1252(text));
}

void VoucherFileWriter::writeFirmBegin(const QString &firmNo)
{
    if (!hasFirmFrame(firmNo))
        return;
    writeLine(QStringLiteral("@FIRM_BEGIN(") + firmNo + u')');
    writeLine(QStringLiteral("@IMPORT_METHOD(1)"));
    writeLine();
}

void VoucherFileWriter::writeFirmEnd(const QString &firmNo)
{
    if (!hasFirmFrame(firmNo))
        return;
    writeLine();
    // The LF in the text comes before the CR LF that appendLine adds, so the end mark is followed
    // by one line end more than other lines.
    writeLine(QStringLiteral("@FIRM_END(") + firmNo + QStringLiteral(")\n"));
}

void VoucherFileWriter::WriteVoucherBatchHead(const Value &ValDt, const Value &Descr, const Value &Susp)
{
    writeLine(BatchHeader);
    appendLine(quotedRow({trimmedText(ValDt), trimmedText(Descr), trimmedText(Susp)}));
    writeLine();
    writeLine(VoucherColumns);
    writeLine();
}

void VoucherFileWriter::WriteVoucherLine(const VoucherRow &r)
{
    // The 22 values must stand in the order of VoucherColumns, as a row carries no names.
    const QByteArray row = quotedRow({
        trimmedText(r.VoNo),   trimmedText(r.VoDt),   trimmedText(r.VoTp),   trimmedText(r.Txt),
        trimmedText(r.DbAcCl), trimmedText(r.DbAcNo), trimmedText(r.DbTxCd), trimmedText(r.CrAcCl),
        trimmedText(r.CrAcNo), trimmedText(r.CrTxCd), trimmedText(r.Am),     trimmedText(r.InvoNo),
        trimmedText(r.Ref),    trimmedText(r.AgRef),  trimmedText(r.Task),   trimmedText(r.DueDt),
        trimmedText(r.R1),     trimmedText(r.R2),     trimmedText(r.R3),     trimmedText(r.R4),
        trimmedText(r.R5),     trimmedText(r.R6),
    });
    // Counted in the file's one-byte characters.
    if (row.size() <= VoucherRowSplitLength) {
        appendLine(row);
        return;
    }
    // The cut is made by byte count and may fall inside a quoted value. Both pieces use the same
    // position, so joined without the blank and backslash they give the whole row again.
    appendLine(row.left(VoucherRowSplitLength) + " \\");
    appendLine(row.mid(VoucherRowSplitLength));
}

void VoucherFileWriter::writeRecord(const std::vector<Value> &values)
{
    std::vector<QString> texts;
    texts.reserve(values.size());
    for (const Value &v : values)
        texts.push_back(voucherValueText(v));
    appendLine(quotedRow(texts));
}

} // namespace br
