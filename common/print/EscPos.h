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

// The text in the device's Nordic code page, PC865 (receipt printers and the
// pole display): ASCII as it is (device commands among the lines
// included), every other character the code page holds as its byte (Æ Ø Å
// æ ø å, é, ü, ä, £, ½ ...). A character it lacks prints as the plain
// character nearest it, one for one so that the columns stay where the
// layout put them: – and — as -, « » “ ” „ as ", ‘ ’ as ', … as ., € as E,
// a letter with marks the code page lacks as its letter (š as s); one that
// has none as ?. A letter followed by combining marks is taken as the one
// letter they make. An empty text gives two blanks.
QByteArray ConvertNordicChars(const QString &text);

} // namespace br
