#pragma once
// Whether a window fits a small screen with every text whole, and whether its controls carry
// accessible names:
//   FitProblems(window)     the window (and the least size its layout allows) within the
//                           screen, its frame (with room for a title bar) inside the screen's
//                           available area; every visible child inside every ancestor, where
//                           only a scroll area that scrolls that way may cut it, and may show
//                           a control or label partly only when it scrolls that way only (its
//                           other scroll bar always off); no two visible siblings over each
//                           other (OverlapsByDesign names the exceptions);
//                           every visible label, check box, radio button, button, group box,
//                           tab title and header section at least as wide and high as its text
//                           in its font; every visible line edit and spin box as high as its
//                           text and as wide as the longest text it takes (LongestText) and
//                           the text it shows; every visible combo box as wide as the text it
//                           paints (a combo box without a current item shows its placeholder;
//                           one that paints its text shortened has the whole in its tooltip).
//   UnnamedControls(window) the controls (buttons, edits, combo boxes, spin boxes, sliders,
//                           lists, text areas) whose accessible name is empty, shown or not.
//   ButtonColourProblems(window)
//                           the buttons, check boxes and radio buttons, shown or not, whose
//                           text colour is not the style's for their own state: enabled ones
//                           in the application palette's active and inactive colours, disabled
//                           ones in its disabled colour. A colour set on a container reaches
//                           every control inside it; none of the window's buttons has a colour
//                           of its own.
//   WindowProblems(window)  all three, once the pending layout changes have reached the window,
//                           and the edits and spin boxes too narrow for their longest values at
//                           the least size the user may give the window (which then takes its
//                           size again).
//   ModalDialogProblems(open, what, turns)
//                           WindowProblems of the modal dialog that open() shows, as it comes
//                           and after each turn done to it, then it is closed; a dialog that
//                           never comes is a problem too.
// Each returns one readable line per problem, naming the control by its path of object names:
//   const auto problems = widgetfit::FitProblems(window);
//   EXPECT_TRUE(problems.empty()) << widgetfit::Joined(problems);
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSpinBox>
#include <QValidator>
#include <QSplitter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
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

inline std::string Place(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + Size(r.size());
}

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

inline QSize TextSize(const QFontMetrics &metrics, const QString &text, int flags = Qt::TextShowMnemonic) {
  return metrics.size(flags, text);
}

// Blanks at the end of a text written from the left show nothing: they may be cut.
inline QString ShownPart(const QString &text, Qt::Alignment alignment, Qt::LayoutDirection direction) {
  const Qt::Alignment across = QStyle::visualAlignment(direction, alignment) &
                               (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
  if (across != Qt::AlignLeft) return text;
  qsizetype end = text.size();
  while (end > 0 && text[end - 1] == QLatin1Char(' ')) --end;
  return text.left(end);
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
    const QString shown = ShownPart(label.text(), label.alignment(), label.layoutDirection());
    const QRect bounds = label.fontMetrics().boundingRect(QRect(0, 0, label.wordWrap() ? room.width() : 100000, 100000),
                                                          Qt::TextShowMnemonic | wrap, shown);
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

// The property in which a program names the longest text an edit keeps after its own rules
// (such as a number held within limits on leaving the edit) where no validator bounds it.
inline constexpr const char *LongestTextProperty = "longestText";

// The longest text an edit takes from the user: what the program names, else the wider end of
// its integer validator's range; none when nothing bounds it. A read-only or disabled edit
// takes nothing: it shows what the program writes.
inline std::optional<QString> LongestText(const QLineEdit &edit) {
  if (const QVariant named = edit.property(LongestTextProperty); named.isValid()) return named.toString();
  if (edit.isReadOnly() || !edit.isEnabled()) return std::nullopt;
  if (auto *numbers = qobject_cast<const QIntValidator *>(edit.validator()))
    return QString::number(numbers->bottom()).size() >= QString::number(numbers->top()).size()
               ? QString::number(numbers->bottom())
               : QString::number(numbers->top());
  return std::nullopt;
}

// The width of a text as wide as it can come with its number of characters: each digit drawn as
// the widest digit of the font (digits of other values take their places).
inline int WidestAdvance(const QFontMetrics &metrics, const QString &text) {
  QChar widest = QLatin1Char('0');
  for (char digit = '1'; digit <= '9'; ++digit)
    if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(digit);
  QString wide = text;
  for (QChar &c : wide)
    if (c.isDigit()) c = widest;
  return std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(wide));
}

// Edits of Qt's own dialogs that take a text of any length by design, by object name, and
// scroll it:
//   fileNameEdit  the file dialog's name edit: a file's name, which only the file system bounds.
//   filename      the print dialog's edit of the file printed to: a path.
inline bool TakesAnyLengthByDesign(const QLineEdit &edit) {
  return edit.objectName() == QLatin1String("fileNameEdit") || edit.objectName() == QLatin1String("filename");
}

// The room a line edit gives its text: it keeps 2 pixels on each side and 1 above and below.
inline QRect EditRoom(const QLineEdit &edit) {
  const QMargins margins = edit.textMargins();
  const int frame = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) : 0;
  return edit.rect().adjusted(frame + margins.left() + 2, frame + margins.top(), -frame - margins.right() - 2,
                              -frame - margins.bottom());
}

// ownEdit: an edit of its own, not the part of a spin box that measures its values itself.
inline void CheckLineEdit(const QLineEdit &edit, bool ownEdit, std::vector<std::string> &failures) {
  const QRect room = EditRoom(edit);
  const QString shown = edit.echoMode() == QLineEdit::Normal ? edit.text() : QString();
  const QSize text(edit.fontMetrics().horizontalAdvance(shown), edit.fontMetrics().height());
  CheckText(edit, room, text, shown.isEmpty() ? QStringLiteral("(line height)") : shown, failures);
  if (!ownEdit || edit.echoMode() != QLineEdit::Normal) return;
  const std::optional<QString> longest = LongestText(edit);
  if (!longest) {
    if (!edit.isReadOnly() && edit.isEnabled() && !TakesAnyLengthByDesign(edit))
      failures.push_back(PathOf(edit) + ": takes a text of any length (no validator and no " + LongestTextProperty +
                         ")");
    return;
  }
  // The cursor after the last character takes a pixel column of its own.
  const QSize widest(WidestAdvance(edit.fontMetrics(), *longest) + 1, edit.fontMetrics().height());
  CheckText(edit, room, widest, QStringLiteral("longest value ") + *longest, failures);
}

// QSpinBox writes its value's text in a function of its own, which a subclass may change.
struct TSpinBoxText : QSpinBox {
  static QString Of(const QSpinBox &box, int value) {
    const auto text = &TSpinBoxText::textFromValue;
    return (box.*text)(value);
  }
};

// The longest text a spin box shows: its prefix, the text of either end of its range (or the
// special text at its minimum) and its suffix.
inline QString LongestText(const QSpinBox &box) {
  QString longest;
  for (const int value : {box.minimum(), box.maximum()}) {
    const QString text = value == box.minimum() && !box.specialValueText().isEmpty()
                             ? box.specialValueText()
                             : box.prefix() + TSpinBoxText::Of(box, value) + box.suffix();
    if (text.size() > longest.size()) longest = text;
  }
  return longest;
}

inline void CheckSpinBox(const QSpinBox &box, std::vector<std::string> &failures) {
  const QLineEdit *edit = box.findChild<const QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
  if (!edit) return;
  const QString longest = LongestText(box);
  const QSize text(WidestAdvance(edit->fontMetrics(), longest) + 1, edit->fontMetrics().height());
  CheckText(box, EditRoom(*edit), text, QStringLiteral("longest value ") + longest, failures);
}

// QComboBox fills in what it paints in a function of its own, which a subclass may change (to
// shorten a long text, say).
struct TComboBoxOption : QComboBox {
  static QStyleOptionComboBox Of(const QComboBox &combo) {
    QStyleOptionComboBox option;
    const auto fill = &TComboBoxOption::initStyleOption;
    (combo.*fill)(&option);
    return option;
  }
};

inline void CheckComboBox(const QComboBox &combo, std::vector<std::string> &failures) {
  QStyleOptionComboBox option = TComboBoxOption::Of(combo);
  option.subControls = QStyle::SC_All;
  const QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
  // Without a current item a combo box shows its placeholder.
  const bool placeholder = combo.currentIndex() < 0 && !combo.isEditable();
  const QString shown = placeholder ? combo.placeholderText() : combo.isEditable() ? combo.currentText()
                                                                                   : option.currentText;
  const QSize text(combo.fontMetrics().horizontalAdvance(shown), combo.fontMetrics().height());
  CheckText(combo, room, text, shown.isEmpty() ? QStringLiteral("(line height)") : shown, failures);
  // A text painted shortened is there whole for whoever points at the box.
  if (!placeholder && shown != combo.currentText() && combo.toolTip() != combo.currentText())
    failures.push_back(PathOf(combo) + ": shows \"" + shown.left(60).toStdString() + "\" for \"" +
                       combo.currentText().left(60).toStdString() + "\" without the whole text in its tooltip");
}

// ---- The window on the screen -----------------------------------------------------------------

// The part of the screen a window may take: the screen's available area, no larger than the
// small screen.
inline QRect ScreenArea(const QWidget &window, const TScreen &screen) {
  QRect available(0, 0, screen.Width, screen.Height);
  if (const QScreen *on = window.screen()) available = on->availableGeometry();
  return QRect(available.topLeft(), QSize(screen.Width, screen.Height)).intersected(available);
}

inline void CheckWindowPlace(const QWidget &window, const TScreen &screen, std::vector<std::string> &failures) {
  const QSize room(screen.Width, screen.Height - screen.TitleBar);
  const QSize size = window.frameGeometry().size();
  if (size.width() > room.width() || size.height() > room.height())
    failures.push_back(PathOf(window) + ": the window is " + Size(size) + ", the screen leaves " + Size(room));
  const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
  if (least.width() > room.width() || least.height() > room.height())
    failures.push_back(PathOf(window) + ": the layout needs at least " + Size(least) + ", the screen leaves " +
                       Size(room));
  // Where a hidden window will stand is not known yet.
  if (!window.isVisible()) return;
  const QRect area = ScreenArea(window, screen);
  // A window manager's title bar and borders may add up to TitleBar to the height.
  const QRect frame = window.frameGeometry().adjusted(0, 0, 0, screen.TitleBar);
  if (!area.contains(frame))
    failures.push_back(PathOf(window) + ": the window's frame with its title bar lies at " + Place(frame) +
                       ", beyond the screen's " + Place(area));
}

// ---- Children inside what shows them ------------------------------------------------------------

// The scroll area whose viewport w is, if any.
inline const QAbstractScrollArea *AreaOfViewport(const QWidget &w) {
  auto *area = qobject_cast<const QAbstractScrollArea *>(w.parentWidget());
  return area && area->viewport() == &w ? area : nullptr;
}

// Whether the area brings what lies beyond its view that way into sight.
inline bool Scrolls(const QAbstractScrollArea &area, Qt::Orientation way) {
  const bool across = way == Qt::Horizontal;
  const QScrollBar *bar = across ? area.horizontalScrollBar() : area.verticalScrollBar();
  const Qt::ScrollBarPolicy policy = across ? area.horizontalScrollBarPolicy() : area.verticalScrollBarPolicy();
  return policy != Qt::ScrollBarAlwaysOff && bar && bar->maximum() > bar->minimum();
}

inline bool IsControl(const QWidget &w) {
  if (qobject_cast<const QScrollBar *>(&w) || qobject_cast<const QHeaderView *>(&w)) return false;
  return qobject_cast<const QAbstractButton *>(&w) || qobject_cast<const QLineEdit *>(&w) ||
         qobject_cast<const QComboBox *>(&w) || qobject_cast<const QAbstractSpinBox *>(&w) ||
         qobject_cast<const QAbstractSlider *>(&w) || qobject_cast<const QAbstractItemView *>(&w) ||
         qobject_cast<const QPlainTextEdit *>(&w) || qobject_cast<const QTextEdit *>(&w);
}

// What the user reads or works: a control, or a label that shows a text or a picture.
inline bool IsReadOrWorked(const QWidget &w) {
  if (auto *label = qobject_cast<const QLabel *>(&w)) return !label->text().isEmpty() || !label->pixmap().isNull();
  return IsControl(w);
}

// Whether the area is made to scroll that way only: its scroll bar the other way is always off.
// Such an area shows what it holds a part at a time along that way, and what lies at its edges
// that way is cut until the user scrolls; any other area is to show each control whole.
inline bool ScrollsOnlyThatWay(const QAbstractScrollArea &area, Qt::Orientation way) {
  return (way == Qt::Horizontal ? area.verticalScrollBarPolicy() : area.horizontalScrollBarPolicy()) ==
         Qt::ScrollBarAlwaysOff;
}

// Walks from w up to the window, cutting w's place by each ancestor: a scroll area's viewport may
// cut it where the area scrolls that way, and may cut a control or label by its visible edge
// only where the area is made to scroll that way only (what lies wholly beyond the edge is
// scrolled out of sight); any other ancestor may not cut it. Returns whether w lies wholly
// where it can be seen.
inline bool CheckInsideAncestors(const QWidget &w, const QWidget &window, std::vector<std::string> &failures) {
  if (w.width() <= 0 || w.height() <= 0) return true; // shows nothing
  QRect place = w.geometry(); // in the parent's coordinates
  for (const QWidget *a = w.parentWidget(); a; a = a->parentWidget()) {
    const QRect room = a->rect();
    if (!room.contains(place)) {
      const QAbstractScrollArea *area = AreaOfViewport(*a);
      if (!area) {
        const std::string whose = a == w.parentWidget() ? std::string("its parent's") : PathOf(*a) + "'s";
        failures.push_back(PathOf(w) + ": lies at " + Place(place) + ", outside " + whose + " " + Size(room.size()));
        return false;
      }
      const bool wide = place.left() < room.left() || place.right() > room.right();
      const bool tall = place.top() < room.top() || place.bottom() > room.bottom();
      if ((wide && !Scrolls(*area, Qt::Horizontal)) || (tall && !Scrolls(*area, Qt::Vertical))) {
        failures.push_back(PathOf(w) + ": " + Place(place) + " is cut to the " + Size(room.size()) +
                           " its area shows, which does not scroll that way");
        return false;
      }
      if (room.intersects(place) && IsReadOrWorked(w) &&
          ((wide && !ScrollsOnlyThatWay(*area, Qt::Horizontal)) || (tall && !ScrollsOnlyThatWay(*area, Qt::Vertical)))) {
        failures.push_back(PathOf(w) + ": " + Place(place) + " is cut by the visible edge of the " + Size(room.size()) +
                           " its area shows");
        return false;
      }
      // What the area scrolls out of sight is not cut by anything above it.
      place = place.intersected(room);
      if (place.isEmpty()) return true;
    }
    if (a == &window) return true;
    place.translate(a->pos());
  }
  return true;
}

inline bool BelowAny(const QWidget &w, const std::set<const QWidget *> &ancestors) {
  for (const QWidget *p = w.parentWidget(); p; p = p->parentWidget())
    if (ancestors.count(p)) return true;
  return false;
}

// ---- Siblings over each other -------------------------------------------------------------------

// Widgets laid over their siblings on purpose, by object name, and whether they may hide what
// those siblings show:
//   pnlWarningLabel  the direct-control page's notice that motor control needs RUN: it covers
//                    the whole page, whose controls are disabled beneath it, while the driver
//                    is in STOP.
//   scrbxSettings    the driver parameter panel, laid over the right half of the motor
//                    controls, which their layout leaves free for it: it may hide none of them.
//   grbxChangeInstruction
//                    the box in which the ladder's current cell is changed, laid over the top
//                    left of the grid while it is open.
struct TOverlay {
  const char *Name;
  bool HidesWhatIsBelow;
};
inline const std::vector<TOverlay> &OverlapsByDesign() {
  static const std::vector<TOverlay> overlays{
      {"pnlWarningLabel", true}, {"scrbxSettings", false}, {"grbxChangeInstruction", true}};
  return overlays;
}

inline const TOverlay *OverlayOf(const QWidget &w) {
  for (const TOverlay &overlay : OverlapsByDesign())
    if (w.objectName() == QLatin1String(overlay.Name)) return &overlay;
  return nullptr;
}

// Children that are parts of their parent and are placed by it, over one another where it
// wants: the edit of a spin box or combo box, a tab bar's scroll arrows.
inline bool PlacesItsOwnParts(const QWidget &parent) {
  return qobject_cast<const QAbstractSpinBox *>(&parent) || qobject_cast<const QComboBox *>(&parent) ||
         qobject_cast<const QTabBar *>(&parent);
}

// What a scroll area is made of and lays out itself: its viewport, its scroll bars' frames, its
// corner, the headers and the corner button of an item view. Anything else laid into it is
// compared with these.
inline bool IsAreaPart(const QAbstractScrollArea &area, const QWidget &w) {
  return &w == area.viewport() || &w == area.cornerWidget() || &w == area.horizontalScrollBar()->parentWidget() ||
         &w == area.verticalScrollBar()->parentWidget() || qobject_cast<const QHeaderView *>(&w) ||
         QLatin1String(w.metaObject()->className()) == QLatin1String("QTableCornerButton");
}

inline bool ComparedWithSiblings(const QWidget &w) {
  if (w.isWindow() || !w.isVisible() || w.width() <= 0 || w.height() <= 0) return false; // nothing shown
  // A splitter's handle lies between and over its widgets; a dialog's size grip sits in its corner
  // over whatever lies there.
  return !qobject_cast<const QSplitterHandle *>(&w) && !qobject_cast<const QSizeGrip *>(&w);
}

// The visible widgets inside w that show something of their own: those without a visible child.
inline std::vector<const QWidget *> ShownLeaves(const QWidget &w) {
  std::vector<const QWidget *> leaves;
  for (const QWidget *d : w.findChildren<QWidget *>()) {
    if (d->isWindow() || !d->isVisible() || d->width() <= 0 || d->height() <= 0) continue;
    bool leaf = true;
    for (const QWidget *c : d->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
      leaf = leaf && (c->isWindow() || !c->isVisible());
    if (leaf) leaves.push_back(d);
  }
  return leaves;
}

// An overlay that may not hide what lies below it: what of the sibling's content it covers.
inline void CheckOverlay(const QWidget &overlay, const QWidget &below, std::vector<std::string> &failures) {
  const QRect over = overlay.geometry();
  for (const QWidget *leaf : ShownLeaves(below)) {
    const QRect place(leaf->mapTo(below.parentWidget(), QPoint(0, 0)), leaf->size());
    if (place.intersects(over))
      failures.push_back(PathOf(overlay) + ": hides " + PathOf(*leaf) + " at " + Place(place.intersected(over)));
  }
}

// Visible siblings do not overlap; pages of a stack or tab widget are compared only when shown,
// which is one at a time.
inline void CheckSiblings(const QWidget &parent, std::vector<std::string> &failures) {
  if (PlacesItsOwnParts(parent)) return;
  const auto *area = qobject_cast<const QAbstractScrollArea *>(&parent);
  std::vector<const QWidget *> shown;
  for (const QObject *child : parent.children())
    if (auto *w = qobject_cast<const QWidget *>(child); w && ComparedWithSiblings(*w)) shown.push_back(w);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t k = i + 1; k < shown.size(); ++k) {
      if (area && IsAreaPart(*area, *shown[i]) && IsAreaPart(*area, *shown[k])) continue;
      const QRect both = shown[i]->geometry().intersected(shown[k]->geometry());
      if (both.isEmpty()) continue;
      // Later children lie above earlier ones; an overlay beneath a sibling is itself hidden.
      if (const TOverlay *overlay = OverlayOf(*shown[k])) {
        if (!overlay->HidesWhatIsBelow) CheckOverlay(*shown[k], *shown[i], failures);
        continue;
      }
      failures.push_back(PathOf(*shown[i]) + ": overlaps its sibling " + NameOf(*shown[k]).toStdString() + " at " +
                         Place(both));
    }
}

// ---- Tab titles and header sections ---------------------------------------------------------------

inline void CheckTabBar(const QTabBar &bar, std::vector<std::string> &failures) {
  // Scroll arrows bring tabs beyond the bar into sight.
  bool arrows = false;
  for (const QToolButton *arrow : bar.findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
    arrows = arrows || arrow->isVisible();
  for (int i = 0; i < bar.count(); ++i) {
    if (!bar.isTabVisible(i)) continue;
    const QString caption = bar.tabText(i);
    QStyleOptionTab option;
    option.initFrom(&bar);
    option.shape = bar.shape();
    option.rect = bar.tabRect(i);
    option.text = caption;
    option.icon = bar.tabIcon(i);
    option.iconSize = bar.iconSize();
    option.documentMode = bar.documentMode();
    if (const QWidget *button = bar.tabButton(i, QTabBar::LeftSide)) option.leftButtonSize = button->size();
    if (const QWidget *button = bar.tabButton(i, QTabBar::RightSide)) option.rightButtonSize = button->size();
    const std::string tab = PathOf(bar) + " tab \"" + caption.toStdString() + "\"";
    if (!arrows && !bar.rect().contains(option.rect)) {
      failures.push_back(tab + ": lies at " + Place(option.rect) + ", outside the bar's " + Size(bar.size()));
      continue;
    }
    if (caption.isEmpty()) continue;
    const QRect room = bar.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &bar);
    const QSize text = TextSize(bar.fontMetrics(), caption);
    if (room.width() < text.width() || room.height() < text.height())
      failures.push_back(tab + ": needs " + Size(text) + ", has " + Size(room.size()));
  }
}

// The section's place in the header.
inline QRect SectionRect(const QHeaderView &header, int logical) {
  const int at = header.sectionViewportPosition(logical);
  const int size = header.sectionSize(logical);
  return header.orientation() == Qt::Horizontal ? QRect(at, 0, size, header.viewport()->height())
                                                : QRect(0, at, header.viewport()->width(), size);
}

inline void CheckHeaderSection(const QHeaderView &header, int logical, std::vector<std::string> &failures) {
  const QAbstractItemModel &model = *header.model();
  const Qt::Orientation way = header.orientation();
  const QString caption = model.headerData(logical, way, Qt::DisplayRole).toString();
  if (caption.isEmpty()) return; // a section without a caption shows nothing to cut
  QStyleOptionHeader option;
  option.initFrom(&header);
  option.orientation = way;
  if (way == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  option.section = logical;
  option.text = caption;
  option.rect = SectionRect(header, logical);
  option.textAlignment = header.defaultAlignment();
  if (header.isSortIndicatorShown() && header.sortIndicatorSection() == logical)
    option.sortIndicator = header.sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                             : QStyleOptionHeader::SortUp;
  QRect room = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
  const QVariant decoration = model.headerData(logical, way, Qt::DecorationRole);
  if (decoration.isValid()) {
    const int icon = header.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &header);
    room.setWidth(room.width() - icon - header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header));
  }
  // The caption is cut short to the label's width; across, it may take the section's whole height.
  room = QRect(room.x(), option.rect.y(), room.width(), option.rect.height());
  const QVariant font = model.headerData(logical, way, Qt::FontRole);
  const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : header.font());
  const QSize text = metrics.size(0, caption);
  if (room.width() < text.width() || room.height() < text.height())
    failures.push_back(PathOf(header) + " section " + std::to_string(logical) + " \"" +
                       caption.left(60).toStdString() + "\": needs " + Size(text) + ", has " + Size(room.size()));
}

// The sections in sight: hidden ones and those scrolled away are not shown.
inline void CheckHeader(const QHeaderView &header, std::vector<std::string> &failures) {
  if (!header.model() || header.count() == 0) return;
  const int extent = header.orientation() == Qt::Horizontal ? header.viewport()->width() : header.viewport()->height();
  int first = header.visualIndexAt(0);
  int last = header.visualIndexAt(extent - 1);
  if (first < 0) first = 0;
  if (last < 0) last = header.count() - 1;
  for (int visual = first; visual <= last; ++visual) {
    const int logical = header.logicalIndex(visual);
    if (logical < 0 || header.isSectionHidden(logical) || header.sectionSize(logical) <= 0) continue;
    CheckHeaderSection(header, logical, failures);
  }
}

} // namespace detail

inline std::vector<std::string> FitProblems(const QWidget &window, const TScreen &screen = {}) {
  using namespace detail;
  std::vector<std::string> failures;
  CheckWindowPlace(window, screen, failures);
  CheckSiblings(window, failures);
  // Parents come before their children: a child of a widget already found cut is not reported
  // again.
  std::set<const QWidget *> cut;
  for (const QWidget *w : window.findChildren<QWidget *>()) {
    if (w->isWindow() || !w->isVisible() || w->window() != &window) continue;
    if (!BelowAny(*w, cut) && !CheckInsideAncestors(*w, window, failures)) cut.insert(w);
    CheckSiblings(*w, failures);
    if (auto *label = qobject_cast<const QLabel *>(w)) {
      CheckLabel(*label, failures);
    } else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
      if (!IsPartOfAnother(*w)) CheckButton(*button, failures);
    } else if (auto *box = qobject_cast<const QGroupBox *>(w)) {
      CheckGroupBox(*box, failures);
    } else if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
      // A spin box measures its own values.
      if (!qobject_cast<const QComboBox *>(w->parentWidget()) && !qobject_cast<const QSpinBox *>(w->parentWidget()))
        CheckLineEdit(*edit, !qobject_cast<const QAbstractSpinBox *>(w->parentWidget()), failures);
    } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
      CheckComboBox(*combo, failures);
    } else if (auto *spin = qobject_cast<const QSpinBox *>(w)) {
      CheckSpinBox(*spin, failures);
    } else if (auto *bar = qobject_cast<const QTabBar *>(w)) {
      CheckTabBar(*bar, failures);
    } else if (auto *header = qobject_cast<const QHeaderView *>(w)) {
      CheckHeader(*header, failures);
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

namespace detail {

// The role the style draws a button's text in: a check box and a radio button write theirs on
// the window's ground, the other buttons on their own face.
inline QPalette::ColorRole TextRole(const QAbstractButton &button) {
  return qobject_cast<const QCheckBox *>(&button) || qobject_cast<const QRadioButton *>(&button)
             ? QPalette::WindowText
             : QPalette::ButtonText;
}

// The colour groups a button draws from in its state: which of active and inactive depends on
// whether its window has the focus.
inline std::vector<QPalette::ColorGroup> GroupsOf(const QWidget &w) {
  if (!w.isEnabled()) return {QPalette::Disabled};
  return {QPalette::Active, QPalette::Inactive};
}

inline void CheckButtonColour(const QAbstractButton &button, std::vector<std::string> &failures) {
  if (button.text().isEmpty()) return; // a picture button writes no text
  const QPalette::ColorRole role = TextRole(button);
  const QPalette style = QApplication::palette(&button);
  for (const QPalette::ColorGroup group : GroupsOf(button)) {
    const QColor drawn = button.palette().color(group, role);
    const QColor own = style.color(group, role);
    if (drawn == own) continue;
    const char *state = button.isEnabled() ? "enabled" : "disabled";
    failures.push_back(PathOf(button) + ": " + state + ", its text is drawn in " + drawn.name().toStdString() +
                       ", the style's is " + own.name().toStdString());
    return;
  }
}

} // namespace detail

inline std::vector<std::string> ButtonColourProblems(const QWidget &window) {
  std::vector<std::string> failures;
  for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
    if (button->window() == &window) detail::CheckButtonColour(*button, failures);
  return failures;
}

namespace detail {

// Lets the layout changes still pending reach the window: a change travels up one level of
// widgets per round of posted events.
inline void SettleLayout() {
  for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
}

// The visible edits and spin boxes of the window that cannot show their longest values.
inline std::vector<std::string> ValueProblems(const QWidget &window) {
  std::vector<std::string> failures;
  for (const QWidget *w : window.findChildren<QWidget *>()) {
    if (w->isWindow() || !w->isVisible() || w->window() != &window) continue;
    if (auto *spin = qobject_cast<const QSpinBox *>(w)) {
      CheckSpinBox(*spin, failures);
    } else if (auto *edit = qobject_cast<const QLineEdit *>(w); edit && !IsPartOfAnother(*w)) {
      // A path of any length scrolls in its edit whatever the window's size.
      if (!TakesAnyLengthByDesign(*edit)) CheckLineEdit(*edit, true, failures);
    }
  }
  return failures;
}

// ValueProblems of a window the user may make smaller, at the least size its layout allows;
// then it takes its size again.
inline std::vector<std::string> ValueProblemsAtLeastSize(QWidget &window) {
  const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
  const QSize kept = window.size();
  if (!window.isVisible() || least == kept || least.width() > kept.width() || least.height() > kept.height()) return {};
  window.resize(least);
  SettleLayout();
  std::vector<std::string> problems;
  for (std::string &problem : ValueProblems(window))
    problems.push_back("at the least size " + Size(window.size()) + ": " + problem);
  window.resize(kept);
  SettleLayout();
  return problems;
}

} // namespace detail

// FitProblems, UnnamedControls and ButtonColourProblems of the window once the layout changes
// still pending have reached it, and the edits and spin boxes that cannot show their longest
// values at the least size the window may take.
inline std::vector<std::string> WindowProblems(const QWidget &window, const TScreen &screen = {}) {
  detail::SettleLayout();
  std::vector<std::string> problems = FitProblems(window, screen);
  // The window is resized for the look and then given its size back.
  for (std::string &least : detail::ValueProblemsAtLeastSize(const_cast<QWidget &>(window)))
    problems.push_back(std::move(least));
  for (std::string &unnamed : UnnamedControls(window)) problems.push_back(std::move(unnamed));
  for (std::string &colour : ButtonColourProblems(window)) problems.push_back(std::move(colour));
  return problems;
}

// Runs open(), which shows a modal dialog of type T and waits for it; once the dialog shows,
// act(dialog) runs on it (and must close it). False when no such dialog was shown.
template <class T> bool WhileModalShows(const std::function<void()> &open, const std::function<void(T &)> &act) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    seen = true;
    act(*dialog);
  });
  poll.start();
  open();
  poll.stop();
  return seen;
}

// Runs open(), which shows a modal dialog and waits for it; the dialog is checked as
// WindowProblems does once it is shown and again after each of turns (a button clicked, a page
// chosen) has been done to it, then it is rejected.
using TDialogTurn = std::function<void(QDialog &)>;
inline std::vector<std::string> ModalDialogProblems(const std::function<void()> &open, const std::string &what,
                                                    const std::vector<TDialogTurn> &turns = {},
                                                    const TScreen &screen = {}) {
  std::vector<std::string> problems;
  const bool seen = WhileModalShows<QDialog>(open, [&](QDialog &dialog) {
    problems = WindowProblems(dialog, screen);
    for (size_t n = 0; n < turns.size(); ++n) {
      turns[n](dialog);
      for (const std::string &problem : WindowProblems(dialog, screen))
        problems.push_back("after turn " + std::to_string(n + 1) + ": " + problem);
    }
    dialog.reject();
  });
  if (!seen) problems.push_back(what + ": no dialog was shown");
  return problems;
}

} // namespace widgetfit
