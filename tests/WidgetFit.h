#pragma once
// Whether a window fits a small screen and shows every text whole, and whether every control
// has an accessible name: checks for the Qt Test suites on the offscreen platform (Qt only,
// no test framework). Each check returns one line per fault found, empty when there is none:
//
//   const auto problems = widgetfit::FitProblems(window);
//   EXPECT_TRUE(problems.empty()) << widgetfit::Joined(problems);
//
// FitProblems(window) looks at the window as it is now shown (a hidden page is not looked at;
// show each page and state in turn):
//   - the window's frame, and its minimum size, within the screen (1366 x 768 by default) with
//     room for a window manager's title bar and borders, which the offscreen platform leaves out;
//   - every visible child inside its parent and inside the window (children of a scroll area's
//     viewport excepted: they scroll);
//   - every visible label, check box, radio button and push button at least as wide and as high
//     as its text in its own font (QFontMetrics::horizontalAdvance and height; every line of a
//     text with line breaks; a word-wrapped label at least as high as its text wrapped at its
//     width, and no word wider), check boxes and radio buttons with the style's indicator and
//     its spacing beside the text, push buttons with their icon.
// UnnamedControls(window) lists the controls (buttons, boxes, edits, sliders, progress bars,
// item views, tab bars, checkable group boxes), shown or not, whose accessible name is empty: their own,
// or the one Qt derives from their text or their buddy label. A picture-only button must be
// given its tooltip's text as its name.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace widgetfit {

inline constexpr int ScreenWidth = 1366;
inline constexpr int ScreenHeight = 768;
// What a window manager's title bar and borders take at most.
inline constexpr int FrameAllowance = 40;

// "Button2 (QPushButton "Close")": the object name, the class and the text, for the messages.
inline std::string Describe(const QWidget &widget) {
  QString text;
  if (const auto *label = qobject_cast<const QLabel *>(&widget)) text = label->text();
  if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) text = button->text();
  std::string name = widget.objectName().isEmpty() ? std::string("(unnamed)") : widget.objectName().toStdString();
  name += std::string(" (") + widget.metaObject()->className();
  if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
  return name + ")";
}

inline std::string SizeText(const QSize &size) {
  return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

inline std::string Joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

// The size that a plain text takes in a font: the widest line and the lines' height.
inline QSize TextSize(const QFontMetrics &metrics, const QString &text, int flags = 0) {
  return metrics.size(flags, text);
}

// Whether widget lies within a scroll area's viewport (it may be scrolled out of sight).
inline bool Scrolls(const QWidget &widget) {
  for (const QWidget *w = widget.parentWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
      return true;
  return false;
}

inline void CheckLabel(const QLabel &label, std::vector<std::string> &problems) {
  const QString text = label.text();
  if (text.isEmpty()) return;
  const QFontMetrics metrics(label.font());
  QString plain = text;
  if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
    QTextDocument document;
    document.setHtml(text);
    plain = document.toPlainText();
  }
  const int indent =
      label.indent() >= 0 ? label.indent() : (label.frameWidth() > 0 ? metrics.horizontalAdvance('x') / 2 : 0);
  const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
  QSize need;
  if (label.wordWrap()) {
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, std::max(1, room.width() - indent), 1 << 20),
                                               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, plain);
    need = QSize(wrapped.width() + indent, wrapped.height());
  } else {
    need = TextSize(metrics, plain);
    need.rwidth() += indent;
  }
  if (room.width() < need.width() || room.height() < need.height())
    problems.push_back(Describe(label) + ": " + SizeText(room.size()) + " for a text of " + SizeText(need));
}

inline void CheckButton(const QAbstractButton &button, std::vector<std::string> &problems) {
  const QString text = button.text();
  if (text.isEmpty()) return;
  const QFontMetrics metrics(button.font());
  QSize need = TextSize(metrics, text, Qt::TextShowMnemonic);
  const QStyle *style = button.style();
  if (qobject_cast<const QCheckBox *>(&button) || qobject_cast<const QRadioButton *>(&button)) {
    const bool radio = qobject_cast<const QRadioButton *>(&button) != nullptr;
    const int indicatorWidth =
        style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, &button);
    const int indicatorHeight =
        style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, &button);
    const int spacing = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                                           nullptr, &button);
    need = QSize(indicatorWidth + spacing + need.width(), std::max(indicatorHeight, need.height()));
  } else if (!button.icon().isNull()) {
    need.rwidth() += button.iconSize().width() + 4;
    need.setHeight(std::max(need.height(), button.iconSize().height()));
  }
  if (button.width() < need.width() || button.height() < need.height())
    problems.push_back(Describe(button) + ": " + SizeText(button.size()) + " for a text of " + SizeText(need));
}

inline std::vector<std::string> FitProblems(const QWidget &window, QSize screen = QSize(ScreenWidth, ScreenHeight)) {
  std::vector<std::string> problems;
  const QSize room(screen.width(), screen.height() - FrameAllowance);
  for (const auto &[what, size] : {std::pair<const char *, QSize>{"window", window.frameGeometry().size()},
                                   std::pair<const char *, QSize>{"minimum size", window.minimumSize()}})
    if (size.width() > room.width() || size.height() > room.height())
      problems.push_back(Describe(window) + ": the " + what + " " + SizeText(size) + " is larger than " +
                         SizeText(room) + " (a " + SizeText(screen) + " screen less its title bar)");

  for (const QWidget *child : window.findChildren<QWidget *>()) {
    if (child->window() != &window || !child->isVisibleTo(&window) || child->size().isEmpty() || Scrolls(*child))
      continue;
    const QRect inWindow(child->mapTo(&window, QPoint(0, 0)), child->size());
    if (!window.rect().contains(inWindow))
      problems.push_back(Describe(*child) + ": lies outside the window");
    else if (const QWidget *parent = child->parentWidget(); parent && !parent->rect().contains(child->geometry()))
      problems.push_back(Describe(*child) + ": lies outside its parent " + Describe(*parent));
    if (const auto *label = qobject_cast<const QLabel *>(child))
      CheckLabel(*label, problems);
    else if (const auto *button = qobject_cast<const QAbstractButton *>(child);
             button && (qobject_cast<const QPushButton *>(child) || qobject_cast<const QCheckBox *>(child) ||
                        qobject_cast<const QRadioButton *>(child)))
      CheckButton(*button, problems);
  }
  return problems;
}

// Whether widget is a control that a user or an assistive tool works with on its own (not a
// part of another control, as the line edit of a spin box or a scroll bar of a view).
inline bool IsControl(const QWidget &widget) {
  if (qobject_cast<const QScrollBar *>(&widget)) return false;
  const bool control = qobject_cast<const QAbstractButton *>(&widget) || qobject_cast<const QComboBox *>(&widget) ||
                       qobject_cast<const QLineEdit *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget) ||
                       qobject_cast<const QAbstractSlider *>(&widget) || qobject_cast<const QProgressBar *>(&widget) ||
                       qobject_cast<const QAbstractItemView *>(&widget) || qobject_cast<const QTextEdit *>(&widget) ||
                       qobject_cast<const QPlainTextEdit *>(&widget) || qobject_cast<const QTabBar *>(&widget);
  if (const auto *group = qobject_cast<const QGroupBox *>(&widget); group && group->isCheckable()) return true;
  if (!control) return false;
  for (const QWidget *w = widget.parentWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
        qobject_cast<const QTabBar *>(w))
      return false;
  return true;
}

inline std::vector<std::string> UnnamedControls(const QWidget &window) {
  std::vector<std::string> problems;
  for (QWidget *child : window.findChildren<QWidget *>()) {
    if (child->window() != &window || !IsControl(*child)) continue;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child);
    if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
      problems.push_back(Describe(*child) + ": no accessible name");
  }
  return problems;
}

} // namespace widgetfit
