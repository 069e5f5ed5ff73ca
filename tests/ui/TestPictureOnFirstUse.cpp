// Pictures loaded when they are first drawn: a button of a page not shown at start carries
// its picture without loading it, and shows the same picture once drawn.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include "EditRoom.h"
#include "FormMainLadder.h"
#include "FormMainLadderPictures.h"
#include "FormMainMotorControl.h"
#include "MainWindowOnSim.h"
#include "PictureOnFirstUse.h"

using namespace mainwindowtest;

namespace {

TEST(PictureOnFirstUse, LoadsOnceWhenFirstDrawnAndIsSharedByItsCopies) {
  int loads = 0;
  const QIcon icon = PictureOnFirstUse([&] {
    ++loads;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    return QIcon(red);
  });
  const QIcon copy = icon; // as a second button holds it
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(loads, 0);
  const QImage drawn = icon.pixmap(16, 16).toImage();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(drawn.pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(copy.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(copy.actualSize(QSize(32, 32)), QSize(16, 16));
  EXPECT_EQ(loads, 1);
}

TEST(PictureOnFirstUse, AnEmptyLoadIsANullIconOnceLoaded) {
  const QIcon icon = PictureOnFirstUse([] { return QIcon(); });
  EXPECT_FALSE(icon.isNull()); // nothing loaded yet
  EXPECT_TRUE(icon.pixmap(16, 16).isNull());
  EXPECT_TRUE(icon.isNull());
}

// The direct-control page is not shown at start: its buttons carry their pictures unloaded,
// show the style's own pictures when drawn, and buttons with the same picture share it.
TEST(PictureOnFirstUse, TheDirectControlButtonsShowTheStylesPictures) {
  TApplication app;
  TMotorControlPage &page = *app.Main->MotorControlPage;
  const std::pair<QAbstractButton *, QStyle::StandardPixmap> buttons[] = {
      {page.btnGoHomeBackward, QStyle::SP_MediaSeekBackward}, {page.btnRunForward, QStyle::SP_MediaSeekForward},
      {page.btnMoveForward, QStyle::SP_ArrowRight},          {page.btnGoUntil, QStyle::SP_MediaPlay},
      {page.BtnMoveMaxSpeed, QStyle::SP_DialogApplyButton},
  };
  for (const auto &[button, picture] : buttons) {
    ASSERT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    const QImage shown = button->icon().pixmap(32, 32).toImage();
    const QImage style = page.style()->standardIcon(picture).pixmap(32, 32).toImage();
    EXPECT_EQ(shown, style) << button->objectName().toStdString();
  }
  EXPECT_EQ(page.btnMoveDecel->icon().cacheKey(), page.BtnMoveMaxSpeed->icon().cacheKey());
  EXPECT_FALSE(app.Main->btnPrinterIL->icon().pixmap(16, 16).isNull());
  EXPECT_FALSE(app.Main->btnProgSettings->icon().pixmap(16, 16).isNull());
}

// The ladder page is not shown at start either: its tool buttons' pictures are painted when
// first drawn, and the change box is made as wide as the longest instruction line needs when
// it is first shown.
TEST(PictureOnFirstUse, TheLadderPagePaintsAndMeasuresWhenFirstShown) {
  TApplication app;
  TLadderPage &page = *app.Main->LadderPage;
  // At most the motor-command panel's entry condition, which it shows with its contact.
  EXPECT_LE(page.Pictures().Painted(), 1);
  EXPECT_FALSE(page.editChangeInstruction->property("longestText").isValid());
  const QImage contact = page.BtnAddNOContact->icon().pixmap(70, 49).toImage();
  const QImage *picture = page.Pictures().Find(std::string_view("IMG_Open_contact"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(contact.convertToFormat(QImage::Format_ARGB32_Premultiplied), *picture);
  for (QAbstractButton *button : {static_cast<QAbstractButton *>(page.BtnAddNCContact), static_cast<QAbstractButton *>(page.BtnAddRisingEdge),
                                  static_cast<QAbstractButton *>(page.BtnAddCoilOutput), static_cast<QAbstractButton *>(page.BtnAddVerticalLine)})
    EXPECT_FALSE(button->icon().pixmap(70, 49).isNull()) << button->objectName().toStdString();
  EXPECT_GE(page.Pictures().Painted(), 6); // the vertical line's glyph is of two pictures

  app.Main->sPageControl1->setCurrentWidget(app.Main->TabSheetLDM);
  app.Main->show();
  EXPECT_FALSE(page.editChangeInstruction->property("longestText").isValid());
  page.grbxChangeInstruction->show();
  EXPECT_EQ(page.editChangeInstruction->property("longestText").toString(), LongestInstructionText());
  EXPECT_GE(page.grbxChangeInstruction->width(), page.grbxChangeInstruction->minimumSizeHint().width());
}

} // namespace
