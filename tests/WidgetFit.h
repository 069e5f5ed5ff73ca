#pragma once
// Whether a window fits a small screen with every text whole, and whether its controls carry
// accessible names:
//   FitProblems(window)     the window (and the least size its layout allows) within the
//                           screen; every visible child inside its parent; every visible
//                           label, check box, radio button, button and group box at least as
//                           wide and high as its text in its font; every visible line edit and
//                           combo box as high as its text and as wide as the text it shows.
//   UnnamedControls(window) the controls (buttons, edits, combo boxes, spin boxes, sliders,
//                           lists, text areas) whose accessible name is empty, shown or not.
// Each returns one readable line per problem, naming the control by its path of object names:
//   const auto problems = widgetfit::FitProblems(window);
//   EXPECT_TRUE(problems.empty()) << widgetfit::Joined(problems);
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
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <vector>

namespace widgetfit {

struct TScreen {
  int Width = 1366;
  int Height = 768;
  int TitleBar = 40; // what a window manager's title bar and borders take at most
};

// The lines of a report, one below the other.
inline std::string Joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += "\n  " + line;
  return text;
}

namespace detail {

inline QString NameOf(const QWidget &w) {
  if (!w.objectName().isEmpty()) return w.objectName();
  QString name = QString::fromLatin1(w.metaObject()->className());
  if (auto *button = qobject_cast<const QAbstractButton *>(&w); button && !button->text().isEmpty())
    name += QStringLiteral("\"") + button->text() + QStringLiteral("\"");
  if (auto *label = qobject_cast<const QLabel *>(&w); label && !label->text().isEmpty())
    name += QStringLiteral("\"") + label->text().left(40) + QStringLiteral("\"");
  return name;
}

inline std::string PathOf(const QWidget &w) {
  QStringList parts;
  for (const QWidget *p = &w; p; p = p->isWindow() ? nullptr : p->parentWidget()) parts.prepend(NameOf(*p));
  return parts.join(QLatin1Char('/')).toStdString();
}

inline std::string Size(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// A part of another control that the control itself stands for: the edit of a spin box or a
// combo box, the tab bar's scroll arrows, and what a scroll area holds beside its viewport
// (scroll bars, headers, the corner button of a table).
inline bool IsPartOfAnother(const QWidget &w) {
  const QWidget *below = &w;
  for (const QWidget *p = w.parentWidget(); p && below != w.window(); below = p, p = p->parentWidget()) {
    if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p) ||
        qobject_cast<const QTabBar *>(p))
      return true;
    if (auto *area = qobject_cast<const QAbstractScrollArea *>(p); area && below != area->viewport()) return true;
  }
  return false;
}

// Children of a scroll area's viewport may lie beyond it: the area scrolls them into view.
inline bool ScrolledContent(const QWidget &w) {
  const QWidget *parent = w.parentWidget();
  if (!parent || !parent->parentWidget()) return false;
  auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
  return area && area->viewport() == parent;
}

inline QSize TextSize(const QFontMetrics &metrics, const QString &text, int flags = Qt::TextShowMnemonic) {
  return metrics.size(flags, text);
}

inline void CheckText(const QWidget &w, const QRect &room, const QSize &text, const QString &caption,
                      std::vector<std::string> &failures) {
  if (room.width() >= text.width() && room.height() >= text.height()) return;
  failures.push_back(PathOf(w) + ": \"" + caption.left(60).toStdString() + "\" needs " + Size(text) + ", has " +
                     Size(room.size()));
}

inline void CheckLabel(const QLabel &label, std::vector<std::string> &failures) {
  if (label.text().isEmpty()) return;
  const int margin = label.margin();
  QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  QSize text;
  if (rich) {
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    document.setHtml(label.text());
    if (label.wordWrap()) document.setTextWidth(room.width());
    text = QSize(label.wordWrap() ? 0 : static_cast<int>(document.idealWidth()),
                 static_cast<int>(document.size().height()));
  } else {
    const int wrap = label.wordWrap() ? Qt::TextWordWrap : 0;
    const QRect bounds = label.fontMetrics().boundingRect(QRect(0, 0, label.wordWrap() ? room.width() : 100000, 100000),
                                                          Qt::TextShowMnemonic | wrap, label.text());
    text = bounds.size();
  }
  CheckText(label, room, text, label.text(), failures);
}

inline void CheckButton(const QAbstractButton &button, std::vector<std::string> &failures) {
  if (button.text().isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  const QSize text = TextSize(button.fontMetrics(), button.text());
  QRect room;
  if (qobject_cast<const QCheckBox *>(&button)) {
    room = button.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &button);
  } else if (qobject_cast<const QRadioButton *>(&button)) {
    room = button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button);
  } else if (auto *tool = qobject_cast<const QToolButton *>(&button)) {
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;
    room = button.rect().adjusted(3, 3, -3, -3);
  } else {
    room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  }
  if (!button.icon().isNull() && !qobject_cast<const QToolButton *>(&button))
    room.setWidth(room.width() - button.iconSize().width() - 4);
  CheckText(button, room, text, button.text(), failures);
}

inline void CheckGroupBox(const QGroupBox &box, std::vector<std::string> &failures) {
  if (box.title().isEmpty()) return;
  QStyleOptionGroupBox option;
  option.initFrom(&box);
  option.text = box.title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxLabel | (box.isCheckable() ? QStyle::SC_GroupBoxCheckBox : QStyle::SC_None);
  option.features = box.isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
  option.textAlignment = box.alignment();
  QRect title = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
  // The label's place is as wide as the text, however narrow the box: what lies outside the
  // box is cut.
  title = title.intersected(box.rect());
  CheckText(box, title, TextSize(box.fontMetrics(), box.title()), box.title(), failures);
}

inline void CheckLineEdit(const QLineEdit &edit, std::vector<std::string> &failures) {
  const QMargins margins = edit.textMargins();
  const int frame = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) : 0;
  // A line edit keeps 2 pixels on each side of its text and 1 above and below.
  const QRect room = edit.rect().adjusted(frame + margins.left() + 2, frame + margins.top(),
                                          -frame - margins.right() - 2, -frame - margins.bottom());
  const QString shown = edit.echoMode() == QLineEdit::Normal ? edit.text() : QString();
  const QSize text(edit.fontMetrics().horizontalAdvance(shown), edit.fontMetrics().height());
  CheckText(edit, room, text, shown.isEmpty() ? QStringLiteral("(line height)") : shown, failures);
}

inline void CheckComboBox(const QComboBox &combo, std::vector<std::string> &failures) {
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.editable = combo.isEditable();
  option.frame = combo.hasFrame();
  option.currentText = combo.currentText();
  option.subControls = QStyle::SC_All;
  const QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
  const QSize text(combo.fontMetrics().horizontalAdvance(combo.currentText()), combo.fontMetrics().height());
  CheckText(combo, room, text, combo.currentText().isEmpty() ? QStringLiteral("(line height)") : combo.currentText(),
            failures);
}

inline bool IsControl(const QWidget &w) {
  if (qobject_cast<const QScrollBar *>(&w) || qobject_cast<const QHeaderView *>(&w)) return false;
  return qobject_cast<const QAbstractButton *>(&w) || qobject_cast<const QLineEdit *>(&w) ||
         qobject_cast<const QComboBox *>(&w) || qobject_cast<const QAbstractSpinBox *>(&w) ||
         qobject_cast<const QAbstractSlider *>(&w) || qobject_cast<const QAbstractItemView *>(&w) ||
         qobject_cast<const QPlainTextEdit *>(&w) || qobject_cast<const QTextEdit *>(&w);
}

} // namespace detail

inline std::vector<std::string> FitProblems(const QWidget &window, const TScreen &screen = {}) {
  using namespace detail;
  std::vector<std::string> failures;
  const QSize room(screen.Width, screen.Height - screen.TitleBar);
  const QSize size = window.frameGeometry().size();
  if (size.width() > room.width() || size.height() > room.height())
    failures.push_back(PathOf(window) + ": the window is " + Size(size) + ", the screen leaves " + Size(room));
  const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
  if (least.width() > room.width() || least.height() > room.height())
    failures.push_back(PathOf(window) + ": the layout needs at least " + Size(least) + ", the screen leaves " +
                       Size(room));
  for (const QWidget *w : window.findChildren<QWidget *>()) {
    if (w->isWindow() || !w->isVisible() || w->window() != &window) continue;
    if (ScrolledContent(*w)) {
      // Beyond the viewport only where the area scrolls.
      const auto *area = static_cast<const QAbstractScrollArea *>(w->parentWidget()->parentWidget());
      const QSize view = area->viewport()->size();
      if ((w->width() > view.width() && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) ||
          (w->height() > view.height() && area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff))
        failures.push_back(PathOf(*w) + ": " + Size(w->size()) + " is cut to the " + Size(view) +
                           " its area shows, which does not scroll that way");
    } else if (!w->parentWidget()->rect().contains(w->geometry())) {
      failures.push_back(PathOf(*w) + ": lies at " + std::to_string(w->x()) + "," + std::to_string(w->y()) + " " +
                         Size(w->size()) + ", outside its parent's " + Size(w->parentWidget()->size()));
    }
    if (auto *label = qobject_cast<const QLabel *>(w)) {
      CheckLabel(*label, failures);
    } else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
      if (!IsPartOfAnother(*w)) CheckButton(*button, failures);
    } else if (auto *box = qobject_cast<const QGroupBox *>(w)) {
      CheckGroupBox(*box, failures);
    } else if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
      if (!qobject_cast<const QComboBox *>(w->parentWidget())) CheckLineEdit(*edit, failures);
    } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
      CheckComboBox(*combo, failures);
    }
  }
  return failures;
}

inline std::vector<std::string> UnnamedControls(const QWidget &window) {
  using namespace detail;
  std::vector<std::string> failures;
  for (QWidget *w : window.findChildren<QWidget *>()) {
    if (w->window() != &window || !IsControl(*w) || IsPartOfAnother(*w)) continue;
    QString name = w->accessibleName();
    if (name.isEmpty())
      if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w)) name = face->text(QAccessible::Name);
    if (name.trimmed().isEmpty()) failures.push_back(PathOf(*w) + ": no accessible name");
  }
  return failures;
}

} // namespace widgetfit
