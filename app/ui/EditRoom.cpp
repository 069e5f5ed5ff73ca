#include "EditRoom.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "Commands.h"

namespace {

// The advance of the text with every digit drawn as the widest one.
int WidestAdvance(const QFontMetrics &metrics, const QString &text) {
  int widestDigit = 0;
  for (char digit = '0'; digit <= '9'; ++digit)
    widestDigit = std::max(widestDigit, metrics.horizontalAdvance(QLatin1Char(digit)));
  int width = 0;
  for (const QChar c : text) width += c.isDigit() ? widestDigit : metrics.horizontalAdvance(c);
  return std::max(width, metrics.horizontalAdvance(text));
}

} // namespace

void KeepRoomFor(QLineEdit &edit, const QString &longest) {
  edit.setProperty("longestText", longest);
  const QFontMetrics metrics(edit.font());
  const QMargins margins = edit.textMargins();
  // A line edit keeps 2 pixels on each side of its text, and the cursor after the last digit
  // takes one more.
  const int text = WidestAdvance(metrics, longest) + 2 * 2 + 1 + margins.left() + margins.right();
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  const QSize least =
      edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), &edit);
  edit.setMinimumWidth(std::max(least.width(), text + 2 * option.lineWidth));
  edit.setMaximumWidth(std::max(edit.maximumWidth(), edit.minimumWidth()));
}

QString LongestNumberText(int64_t min, int64_t max) {
  const QString low = QString::number(min), high = QString::number(max);
  return low.size() > high.size() ? low : high;
}

QString LongestOperandValueText() {
  QString longest;
  for (const char *text : {"-2147483648", "FFFFFFFF", "-1.17549435e-38"})
    if (QString::fromLatin1(text).size() > longest.size()) longest = QString::fromLatin1(text);
  return longest;
}

namespace {

// The longest text an operand of that kind takes on an instruction line, with an index
// register (a letter and a digit) where the kind takes one.
QString LongestOperandText(const TOperand &kind) {
  const QString letter = QString::fromLatin1(kind.Letter.data(), static_cast<qsizetype>(kind.Letter.size()));
  const QString index = kind.Enabled ? QStringLiteral("A9") : QString();
  switch (kind.OpType) {
  case OpTypeK:
    return letter + LongestNumberText(kind.MinValue32, kind.MaxValue32) + index;
  case OpTypeH:
    return letter + QString::number(kind.MaxValue32, 16).toUpper() + index;
  case OpTypeF:
    return letter + QStringLiteral("-1.17549435e-38") + index;
  default: // an operand number
    return letter + QString::number(kind.MaxIndex) + index;
  }
}

} // namespace

QString LongestInstructionText() {
  QString longest;
  const std::shared_ptr<const TInstructionTable> table = InstructionTable();
  for (const TInstructions &instruction : *table) {
    QString line = QString::fromStdString(instruction.Name);
    for (int slot = 1; slot <= 4; ++slot) {
      QString widest;
      for (const TOperand &kind : instruction.Operand(slot).Types)
        if (const QString text = LongestOperandText(kind); text.size() > widest.size()) widest = text;
      if (!widest.isEmpty()) line += QLatin1Char(' ') + widest;
    }
    if (line.size() > longest.size()) longest = line;
  }
  return longest;
}
