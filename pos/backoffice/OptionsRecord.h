#pragma once

#include "base/Value.h"
#include "form/Controls.h"

#include <QHash>
#include <QString>

#include <vector>

namespace br {

class Recordset;

// The settings row as the settings dialog shows and saves it: one entry per
// column with the control that edits it and the rule in each direction.

// Stored value to the control's content.
enum class OptionsLoad {
    Text,          // the text as stored; Null or blank an empty box
    ZeroText,      // NullToZero shown as text: "0" for Null and non-numbers
    TickIfTrue,    // 1 when the column is True (-1); 1 itself stays unticked
    TickIf1,       // 1 when the column is 1
    AsStored,      // the box value itself (0, 1, 2); Null 0
    LeadingNumber, // the number a text starts with, as a box value
    ListPosition,  // the list's position; Null or outside the list 0
    Colour,        // the leading number of the text form, a whole number
};

// The control's content to the stored value.
enum class OptionsSave {
    None,          // shown only: the dialog's buttons write it
    Text,          // the text as typed; an empty or blank box one blank
    Zero,          // a Norwegian number as typed, else 0
    LeadingNumber, // the number the text starts with (a point only), else 0
    TrueFalse,     // True for a ticked box; greyed counts as unticked
    OneZero,       // 1 for a ticked box, else 0
    AsShown,       // the box value (0, 1, 2) as a whole number
    BoxValue,      // the box value as a double
    ListPosition,  // the selected position
    Colour,        // the colour as a double
};

struct OptionsColumn
{
    const char *column;
    const char *control;
    OptionsLoad load;
    OptionsSave save;
    // List rules: how many entries the list has.
    int listCount = 0;
    // Colour rule: the colour shown for a Null (text black on white).
    OleColor nullColour = 0;
    // Colour rule: the sample's text colour rather than its background.
    bool foreground = false;
};

// Every column the dialog reads, in the order it loads them.
const std::vector<OptionsColumn> &optionsColumns();

// The texts of the two rounding lists, position by position.
const QStringList &roundOffItems();
const QStringList &roundOffPriceItems();

// What each control shows, by column name: a text (text rules), a box
// value or list position (int), or an OleColor (colour).
using OptionsContents = QHash<QString, Value>;

// The rules one by one.
Value loadOptionsValue(const OptionsColumn &column, const Value &stored);
Value saveOptionsValue(const OptionsColumn &column, const Value &content);

// Reads the current row of the cursor without moving it.
OptionsContents loadOptions(const Recordset &row);
// Writes every column with a save rule from the contents in one edit of
// the current row and one update. A failure leaves the row as it was and
// passes to the caller as DbError. A column missing from the contents is a
// programming error (asserted). `accountsAsText`: an SAP company's account
// codes are texts, so the accounts are stored as typed (trimmed; an empty
// box stores Null).
void saveOptions(Recordset &row, const OptionsContents &contents, bool accountsAsText = false);

} // namespace br
