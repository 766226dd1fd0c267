#pragma once

#include "base/Value.h"

#include <QString>

#include <functional>

namespace br {

// The name the operator knows a means of payment (SalesLines.TransType) by,
// as its key shows it, in every text that names one: "Kontanter", "Tilbake"
// (change), "Bank", "Kreditt", "Rom", the IOU's and the payment keys' names
// (IOUName, Card1Name to Card7Name); a key without a name is "tilgodelapp" or
// "betalingsmiddel N" (its number, as the settings window names its
// account), and a type without a key of its own "betalingstype T".
// `option` gives a column of Options (Null for one it lacks).
QString tenderName(qint64 transType, const std::function<Value(const QString &column)> &option);

} // namespace br
