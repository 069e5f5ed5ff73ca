#pragma once
// An edit that the user types a value into keeps room for the longest text it takes, each digit
// as wide as the widest digit of its font, and names that text in its "longestText" property
// for whoever lays out or checks the window.
#include <QLineEdit>
#include <QString>
#include <cstdint>

void KeepRoomFor(QLineEdit &edit, const QString &longest);

// The longer of the decimal texts of a range's two ends.
QString LongestNumberText(int64_t min, int64_t max);

// The longest value an operand's value edit takes: a K constant (32-bit decimal), an H constant
// (32-bit hexadecimal) or an F constant (single precision, nine significant digits).
QString LongestOperandValueText();
// The longest instruction line: an instruction of the table with each of its operands at its
// longest.
QString LongestInstructionText();
