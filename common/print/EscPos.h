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
// pole display): printable ASCII as it is, every other character the code
// page holds as its byte (Æ Ø Å æ ø å, é, ü, ä, £, ½ ...). A character it
// lacks prints as the plain character nearest it, one for one: – and — as
// -, « » “ ” „ as ", ‘ ’ as ', … as ., € as E, a letter with marks the code
// page lacks as its letter (š as s); one that has none (an emoji, a CJK
// character) as one ?. A letter followed by combining marks is taken as the
// one letter they make; marks left over, soft hyphens, zero-width and
// direction characters show nothing. A control character (TAB, LF, CR, ESC,
// GS, NUL ...) prints as a blank: text never carries a device command, which
// the device operations send apart from it. An empty text gives two blanks.
QByteArray ConvertNordicChars(const QString &text);

// The text as the device prints it, one character a byte of
// ConvertNordicChars: what a receipt line counts its columns on, so that a
// line is as wide on paper as the layout made it. An empty text stays empty.
QString PrintedText(const QString &text);

// Whether the character is one a device may take as a command or a line
// break: C0 and C1 controls, DEL, the line and the paragraph separator.
bool IsControlCharacter(char16_t c);

// The text with each control character (IsControlCharacter) as a blank, one
// for one: how text from data is drawn on a page or written to a file, where
// a TAB, LF or ESC would break the line, move a column or show as a box.
QString BlankControlCharacters(const QString &text);

} // namespace br
