/*
 * Turns twenty values into one comma-joined record, choosing quotes and number format by field
 * number, and turns a date into the day-month-year number such a record carries.
 */
#include "export/GlobalVoucherRecord.h"

#include "base/Helpers.h"
#include "base/NumberText.h"

namespace br {

namespace {

bool isQuoted(int field)
{
    return field == 6 || field == 20;
}

bool isAmount(int field)
{
    return field == 13 || field == 14 || field == 15 || field == 19;
}

QString amountText(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Integer:
        return QString::number(value.toInteger());
    case Value::Type::Double:
        return numberToPlainDotText(value.toDouble());
    default: {
        Value copy = value;
        return ToDotString(copy);
    }
    }
}

} // namespace

QString MakeGlobalRecord(const GlobalRecordValues &values)
{
    QString record;
    for (int field = 1; field <= 20; ++field) {
        const Value &value = values[std::size_t(field - 1)];
        const QString text = trimSpaces(isAmount(field) ? amountText(value) : value.toText());
        if (isQuoted(field))
            record += QLatin1Char('"') + text + QLatin1Char('"');
        else
            record += text;
        if (field < 20)
            record += QLatin1Char(',');
    }
    return record;
}

qint32 DateToDDMMYY(const QDateTime &date)
{
    static const QDateTime guard(QDate(2001, 1, 1), QTime(0, 0));
    // 10100 is what the sum below gives for 1 January 2000: 1 * 10000 + 1 * 100 + 0.
    if (!date.isValid() || date <= guard)
        return 10100;
    const QDate d = date.date();
    return d.day() * 10000 + d.month() * 100 + d.year() % 100;
}

} // namespace br
