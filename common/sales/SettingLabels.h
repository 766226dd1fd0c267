#pragma once

#include <QString>

namespace br {

// How a message names a setting of Options: by the label the settings window
// shows beside it, in quotes ('Konto for avrunding'), never by its column. A
// payment key's account is named after the key as the window names its row
// ('Konto for Visa'), and after its number while the key has no name. A
// column the window does not show is named as it is.
QString settingLabel(const QString &column, const QString &keyName = QString());

// The Options column holding the name of the key whose account `column`
// is (Card6Account: Card6Name, IOUAccount: IOUName); empty for any other.
QString keyNameColumn(const QString &column);

} // namespace br
