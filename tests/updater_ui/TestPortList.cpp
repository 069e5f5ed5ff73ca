// The wizard's port list with ports of a long port folder: what the box and each row of its
// list draw keeps the port's own name and its device's IDs and fits, so that two ports of one
// folder are told apart; the whole entry stays the item's text, tooltip and accessible text.
#include <QAbstractItemView>
#include <QApplication>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>
#include <QStyleOptionViewItem>

#include "PseudoTerminal.h"
#include "WizardOnSim.h"

namespace {

// The texts the style is asked to draw in a combo box's field and in the rows of its list,
// each with whether it fits the room the style gives it (the style clips or shortens what does
// not).
class TTextRecordingStyle : public QProxyStyle {
public:
  struct TText {
    QString Text;
    bool Fits = false;
  };
  TTextRecordingStyle() : QProxyStyle(QApplication::style()->name()) {}

  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    if (auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option); box && element == CE_ComboBoxLabel) {
      // The field less one pixel each side, where the style writes the text.
      const QRect field = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
      Box.push_back({box->currentText, box->fontMetrics.horizontalAdvance(box->currentText) <= field.width() - 2});
    }
    if (auto *row = qstyleoption_cast<const QStyleOptionViewItem *>(option); row && element == CE_ItemViewItem) {
      const int margin = pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
      const int room = subElementRect(SE_ItemViewItemText, row, widget).width() - 2 * margin;
      Rows.push_back({row->text, row->fontMetrics.horizontalAdvance(row->text) <= room});
    }
    if (auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option); item && element == CE_MenuItem)
      Rows.push_back({item->text, item->fontMetrics.horizontalAdvance(item->text) <= item->rect.width()});
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  mutable std::vector<TText> Box, Rows;
};

// The style on a combo box and its list while it lives.
class TStyleOn {
public:
  TStyleOn(QComboBox &box, QStyle &style) : Box_(box) {
    Box_.setStyle(&style);
    Box_.view()->setStyle(&style);
  }
  ~TStyleOn() {
    Box_.view()->setStyle(nullptr);
    Box_.setStyle(nullptr);
  }

private:
  QComboBox &Box_;
};

const QString Ids = " VendorID: 0x0000 ProductID: 0x0000";

// The drawn texts that hold the port's own name with its IDs.
std::vector<TTextRecordingStyle::TText> Naming(const std::vector<TTextRecordingStyle::TText> &texts,
                                               const QString &name) {
  std::vector<TTextRecordingStyle::TText> found;
  for (const auto &t : texts)
    if (t.Text.endsWith("/" + name + Ids)) found.push_back(t);
  return found;
}

class PortList : public WizardTest {};

TEST_F(PortList, TwoPortsOfOneLongFolderAreToldApartInTheBoxAndInItsList) {
  const std::string base = Ports.Path.string() + "/";
  const fs::path folder = base + std::string(156 - base.size(), 'p');
  fs::create_directories(folder);
  ::setenv("TVK_PORTS_DIR", folder.c_str(), 1);
  Sim = std::make_unique<TSimBootloader>(TSimBootloaderSettings{.Ascii = true});
  ASSERT_TRUE(Sim->LinkAs(folder / "COM1"));
  Sim->Start();
  TPseudoTerminal second;
  ASSERT_TRUE(second.LinkAs(folder / "COM2"));
  MakeForm();
  QComboBox *ports = Box("ComboBox2");
  TTextRecordingStyle style;
  const TStyleOn styled(*ports, style);

  ports->showPopup();
  QCoreApplication::processEvents();
  ports->view()->viewport()->grab();
  ports->hidePopup();
  for (const QString name : {"COM1", "COM2"}) {
    SCOPED_TRACE(name.toStdString());
    const auto rows = Naming(style.Rows, name);
    ASSERT_FALSE(rows.empty()) << "no row of the list shows " << name.toStdString();
    for (const auto &row : rows) EXPECT_TRUE(row.Fits) << row.Text.toStdString();
  }

  std::vector<QString> shown;
  for (const QString name : {"COM1", "COM2"}) {
    SCOPED_TRACE(name.toStdString());
    const QString whole = QString::fromStdString((folder / name.toStdString()).string()) + Ids;
    PickPort((folder / name.toStdString()).string());
    ASSERT_EQ(ports->currentText(), whole);
    EXPECT_EQ(ports->toolTip(), whole);
    EXPECT_EQ(ports->itemData(ports->currentIndex(), Qt::AccessibleTextRole).toString(), whole);
    style.Box.clear();
    ports->grab();
    ASSERT_FALSE(style.Box.empty());
    EXPECT_TRUE(style.Box.back().Text.endsWith("/" + name + Ids)) << style.Box.back().Text.toStdString();
    EXPECT_TRUE(style.Box.back().Fits) << style.Box.back().Text.toStdString();
    shown.push_back(style.Box.back().Text);
  }
  EXPECT_NE(shown[0], shown[1]);
}

// The entry shortened to less and less room: first the folder, in its middle; then, with only
// "…" of the folder left, the device's text at its end; the port's own name last. A port
// without a folder has no "…" before its name.
TEST(ShortenedPortEntry, ShortensTheFolderFirstThenTheDeviceThenTheName) {
  const QFontMetrics metrics(QApplication::font());
  const QString folder = "/home/user/.config/Quorvel/TVK_Program_Modbus/ports";
  const QString port = folder + "/COM12";
  const auto width = [&](const QString &text) { return metrics.horizontalAdvance(text); };
  const QString e = QString(QChar(0x2026));
  const QString whole = port + Ids;

  EXPECT_EQ(ShortenedPortEntry(port, Ids, metrics, width(whole)), whole);

  const QString shortFolder = ShortenedPortEntry(port, Ids, metrics, width(whole) - 1);
  EXPECT_TRUE(shortFolder.startsWith("/home")) << shortFolder.toStdString();
  EXPECT_TRUE(shortFolder.contains(e));
  EXPECT_TRUE(shortFolder.endsWith("/COM12" + Ids)) << shortFolder.toStdString();

  EXPECT_EQ(ShortenedPortEntry(port, Ids, metrics, width(e + "/COM12" + Ids)), e + "/COM12" + Ids);

  const QString shortDevice = ShortenedPortEntry(port, Ids, metrics, width(e + "/COM12 VendorID"));
  EXPECT_TRUE(shortDevice.startsWith(e + "/COM12 Vendor")) << shortDevice.toStdString();
  EXPECT_TRUE(shortDevice.endsWith(e));
  EXPECT_LE(width(shortDevice), width(e + "/COM12 VendorID"));

  const QString shortName = ShortenedPortEntry(port, Ids, metrics, width(e + "/COM"));
  EXPECT_TRUE(shortName.startsWith(e + "/C")) << shortName.toStdString();
  EXPECT_LE(width(shortName), width(e + "/COM"));

  const QString noFolder = ShortenedPortEntry("COM12", Ids, metrics, width("COM12 VendorID"));
  EXPECT_TRUE(noFolder.startsWith("COM12 Vendor")) << noFolder.toStdString();
}

} // namespace
