#include "DropDownComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <cstring>

namespace {

// Where an entry keeps its parts; the header entry has none.
constexpr int PortRole = Qt::UserRole;
constexpr int DeviceRole = Qt::UserRole + 1;

const QString Ellipsis = QString(QChar(0x2026));

// An entry as it fits width: a port entry shortened in its folder, any other in the middle.
QString FittedEntry(const QVariant &port, const QVariant &device, const QString &text, const QFontMetrics &metrics,
                    int width) {
  if (!port.isValid()) return metrics.elidedText(text, Qt::ElideMiddle, width);
  return ShortenedPortEntry(port.toString(), device.toString(), metrics, width);
}

// Draws the list's entries shortened to the width of their row, as the box does.
class TPortEntryDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QWidget *widget = option->widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The style writes the text this far inside each side of its rectangle.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
    option->text = FittedEntry(index.data(PortRole), index.data(DeviceRole), option->text, option->fontMetrics, width);
  }
};

} // namespace

QString ShortenedPortEntry(const QString &port, const QString &device, const QFontMetrics &metrics, int width) {
  const QString whole = port + device;
  if (metrics.horizontalAdvance(whole) <= width) return whole;
  const qsizetype slash = port.lastIndexOf(u'/');
  const QString folder = slash > 0 ? port.left(slash) : QString();
  const QString name = slash >= 0 ? port.mid(slash) : port; // with its "/"
  const QString kept = name + device;
  const QString shortFolder = metrics.elidedText(folder, Qt::ElideMiddle, width - metrics.horizontalAdvance(kept));
  if (!shortFolder.isEmpty()) return shortFolder + kept;
  const QString head = (folder.isEmpty() ? QString() : Ellipsis) + name;
  const QString shortDevice = metrics.elidedText(device, Qt::ElideRight, width - metrics.horizontalAdvance(head));
  if (!shortDevice.isEmpty()) return head + shortDevice;
  return metrics.elidedText(head, Qt::ElideRight, width);
}

TDropDownComboBox::TDropDownComboBox(QWidget *parent) : QComboBox(parent) {
  // As wide as its header entry, whatever the ports' names: the window keeps its size.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(static_cast<int>(std::strlen("- Device COM port -")));
  setItemDelegate(new TPortEntryDelegate(this));
  view()->setTextElideMode(Qt::ElideMiddle);
  connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
}

void TDropDownComboBox::showPopup() {
  if (OnDropDown) OnDropDown();
  QComboBox::showPopup();
  // The list would widen to its longest entry, up to the screen's width: it stays below the
  // box, as wide as the box, and shortens the long entries as the box does.
  QWidget *list = view()->window();
  if (list == window() || list->width() <= width()) return;
  list->setGeometry(QRect(QPoint(mapToGlobal(QPoint(0, 0)).x(), list->y()), QSize(width(), list->height())));
}

void TDropDownComboBox::AddEntry(const QString &port, const QString &device) {
  const QString text = port + device;
  addItem(text);
  const int at = count() - 1;
  setItemData(at, port, PortRole);
  setItemData(at, device, DeviceRole);
  setItemData(at, text, Qt::ToolTipRole);
  setItemData(at, text, Qt::AccessibleTextRole);
}

void TDropDownComboBox::initStyleOption(QStyleOptionComboBox *option) const {
  QComboBox::initStyleOption(option);
  // The style writes the text one pixel inside each side of the edit field.
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, option, QStyle::SC_ComboBoxEditField, this);
  const int at = currentIndex();
  option->currentText =
      FittedEntry(itemData(at, PortRole), itemData(at, DeviceRole), option->currentText, fontMetrics(), field.width() - 2);
}
