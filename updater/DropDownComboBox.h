#pragma once
// The port list of the wizard's first page: a drop-down list that refills itself each time it
// drops down. Its entries may be longer than the box: it keeps its width and shows a long port
// entry shortened, in the box and in the list, with the whole entry in its tooltip and
// accessible text. A port entry is shortened in its folder: the port's own name (the last part
// of its path, "COM1", "ttyUSB0") and its device's IDs stay whole as long as there is room, so
// two ports of one folder stay apart.
#include <QComboBox>
#include <QFontMetrics>
#include <QString>

#include <functional>

// The entry of the port whose whole path is port, followed by its device's text, as it fits
// width pixels: whole when it fits; else with the folder of the port shortened in the middle;
// when not even "…" of the folder leaves room, the port's own name after "…" and the device's
// text shortened at its end; the name itself shortened only when nothing else is left.
QString ShortenedPortEntry(const QString &port, const QString &device, const QFontMetrics &metrics, int width);

class TDropDownComboBox : public QComboBox {
public:
  explicit TDropDownComboBox(QWidget *parent = nullptr);
  std::function<void()> OnDropDown;
  void showPopup() override;
  // Appends the entry of a port: its whole path and its device's text. The whole entry is its
  // text, tooltip and accessible text.
  void AddEntry(const QString &port, const QString &device);

protected:
  void initStyleOption(QStyleOptionComboBox *option) const override;
};
