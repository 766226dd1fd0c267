#pragma once

#include <QString>

#include <vector>

namespace br {

// The number fields of the settings dialog: every box whose column the till
// reads as a number (amounts, rates, accounts, customer and tax codes,
// counters, copies, ports, the stock number and the SAP price lists). The
// department code is no number field: it is text wherever it is kept. What is typed there is taken only when it is a
// number the column can hold; anything else is refused naming the field by
// its label, before anything is saved.

enum class OptionsNumberKind {
    Whole,  // a whole number from `lowest` to `highest`, digits only
    Amount, // a Norwegian number of 0 or more: decimal comma, digits grouped
            // by a point or a blank ("1 500,50")
};

struct OptionsNumberField
{
    const char *column;
    const char *control;
    const char *label; // the label beside the box, without its colon
    OptionsNumberKind kind = OptionsNumberKind::Whole;
    qint64 lowest = 0;
    qint64 highest = 2147483647;
    // An empty box keeps its meaning (0, or no value for a text column);
    // a counter must hold a number.
    bool emptyAllowed = true;
    // Customer numbers, tax codes and accounts are texts with SAP Business
    // One ("C20000", "U1", "1900-01"): there they are taken as typed.
    bool textWithSAP = false;
    // The payment rows' accounts are named after the row's name box when
    // it holds a name ("Konto for Visa").
    const char *nameControl = nullptr;
};

// Every number field, in the order the fields stand in the dialog (page by
// page, top to bottom), so the first refused is the first on the screen.
const std::vector<OptionsNumberField> &optionsNumberFields();

// The highest value a counter may hold: the till stores the next number in
// the same 32-bit column, so it must still fit after one step.
inline constexpr qint64 HighestCounter = 2147483646;

// Why the typed text cannot be saved in the field named `label`; empty when
// it can. Blanks around the text are ignored. With `useSAP` a field that is
// a text there takes anything.
QString numberFieldRefusal(const OptionsNumberField &field, const QString &label, const QString &typed,
                           bool useSAP = false);

} // namespace br
