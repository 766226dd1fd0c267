#pragma once

#include <QByteArray>
#include <QString>

namespace br {

// The ESC/POS commands behind the device font "control".
namespace EscPos {
inline const QByteArray Initialize("\x1b@", 2);
inline const QByteArray NordicCodePage("\x1bt\x05", 3); // PC865
inline const QByteArray DrawerKick("\x1bp\x00\x19\xfa", 5); // drawer 1, 50 ms on, 500 ms off
inline const QByteArray FeedAndCut("\x1dV\x42\x00", 4);      // feed to the cutter, partial cut
} // namespace EscPos

// The text in the device's Nordic code page: Æ Ø Å æ ø å become the bytes
// 146 157 143 145 155 134, every other character its Windows-1252 byte. An
// empty text gives two blanks.
QByteArray ConvertNordicChars(const QString &text);

} // namespace br
