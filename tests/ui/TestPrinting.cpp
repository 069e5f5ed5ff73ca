// Printing: the listing's lines as they are split and laid out, the ladder's slices, and both
// printouts into real PDF files whose pages and text are read back with poppler's tools.
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QPrinter>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FormMainPrinting.h"
#include "PdfPrintSupport.h"

namespace {

using pdfprint::PdfPages;
using pdfprint::PdfText;
using pdfprint::TPdfChooser;
using pdfprint::Words;

TEST(ListingPrint, TextOfALineAndItsParts) {
  EXPECT_EQ(ListingPrintText("7->  ", "LD\tX0 // start"), "7->  \tLD\tX0 // start");
  EXPECT_EQ(ListingPrintText(" ", "\tLD\t\tX0"), " \tLD\tX0"); // each pair of tabs made one
  const struct {
    const char *printed;
    bool first;
    const char *prefix;
    const char *rest;
  } cases[] = {
      {"7->  \tLD X0 // start", true, "7->  \tLD X0 ", "// start"},
      {"7->  \tLD\tX0", true, "7->  \tLD\tX0", ""},     // no comment: the whole line expands
      {" \t// a comment line", false, "", " \t// a comment line"},
      {"continued text", false, "", "continued text"}, // wrapped lines are written as they stand
      {"// at once", true, "", "// at once"},
  };
  for (const auto &c : cases) {
    const TPrintedLineParts parts = SplitPrintedLine(QString::fromUtf8(c.printed), c.first);
    EXPECT_EQ(parts.Prefix.toStdString(), c.prefix) << c.printed;
    EXPECT_EQ(parts.Rest.toStdString(), c.rest) << c.printed;
  }
}

TEST(ListingPrint, WrapsAtBlanksAndBreaksALongWord) {
  QFont font(QStringLiteral("Monospace"), 10);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("0123456789"));
  const QStringList lines = WrapText(QStringLiteral("aaa bbb ccc ddddddddddddddddddddd e"), font, width);
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), "aaabbbcccddddddddddddddddddddde");
  for (const QString &line : lines) EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), width) << line.toStdString();
  EXPECT_EQ(WrapText(QString(), font, width), QStringList{QString()});
  EXPECT_FALSE(WrapText(QStringLiteral("x"), font, 0).isEmpty()); // no width still gives the text
}

TEST(LadderPrint, LayoutOfTheSlices) {
  TPrintMetrics m;
  m.HorzRes = 4760;
  m.VertRes = 6800;
  m.LogPixelsX = m.LogPixelsY = 600;
  m.ScreenPixelsPerInch = 96;
  // 12 rows of which 5 are visible: 3 slices, the last showing the grid's last rows.
  TLadderPrintLayout layout = LadderPrintLayout(m, 12, 5, 49);
  EXPECT_EQ(layout.Slices, 3);
  EXPECT_EQ(layout.VisibleRows, 5);
  EXPECT_DOUBLE_EQ(layout.SliceHeight, 5 * 49 * 6.25); // a real ratio, not 600 div 96
  EXPECT_DOUBLE_EQ(layout.SliceWidth, 4760 - 200);      // the page between the side margins
  EXPECT_EQ(layout.SlicesPerPage, static_cast<int>((6800 - 200) / (5 * 49 * 6.25)));

  // No fully visible row still makes slices of one row.
  layout = LadderPrintLayout(m, 4, 0, 49);
  EXPECT_EQ(layout.VisibleRows, 1);
  EXPECT_EQ(layout.Slices, 4);

  // A printer of lower resolution than the screen: the scale stops at 1.
  TPrintMetrics low = m;
  low.LogPixelsY = 72;
  EXPECT_DOUBLE_EQ(PrinterScale(72, 96), 1.0);
  EXPECT_DOUBLE_EQ(LadderPrintLayout(low, 12, 5, 49).SliceHeight, 5 * 49);

  // A slice taller than the page is scaled to fit it, one a page.
  layout = LadderPrintLayout(m, 100, 40, 49);
  EXPECT_EQ(layout.SlicesPerPage, 1);
  EXPECT_LE(layout.SliceHeight, 6800 - 200);
  EXPECT_LT(layout.SliceWidth, 4760 - 200);
}

// A grid of numbered rows as the printout sees it.
class TFakeLadder final : public ILadderPrintSource {
public:
  TFakeLadder(int rows, int visible) : Rows(rows), Visible(visible) {}
  void PreparePrinting() override { Prepared = true; }
  void FinishPrinting() override { Finished = true; }
  int PrintRowCount() const override { return Rows; }
  int PrintVisibleRowCount() const override { return Visible; }
  int PrintRowHeight() const override { return 49; }
  int PrintGridWidth() const override { return 70 * 12; }
  void PaintRowsInto(QImage &picture, int topRow) override {
    const int top = std::min(topRow, std::max(0, Rows - Visible)); // the grid stops at its last row
    TopRows.push_back(top);
    QPainter painter(&picture);
    for (int r = 0; r < Visible && top + r < Rows; ++r)
      painter.drawText(4, r * 49 + 30, QStringLiteral("RUNG%1").arg(top + r));
  }
  int Rows;
  int Visible;
  bool Prepared = false;
  bool Finished = false;
  std::vector<int> TopRows;
};

TEST(LadderPrint, SlicesIntoAPdfFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TPdfChooser chooser(dir.filePath(QStringLiteral("ladder.pdf")));
  TFakeLadder ladder(60, 5);
  PrintLadder(ladder, chooser, 96);
  EXPECT_TRUE(ladder.Prepared);
  EXPECT_TRUE(ladder.Finished);
  ASSERT_EQ(ladder.TopRows.size(), 12u);
  EXPECT_EQ(ladder.TopRows.front(), 0);
  EXPECT_EQ(ladder.TopRows.back(), 55);

  QPrinter probe(QPrinter::HighResolution);
  probe.setOutputFormat(QPrinter::PdfFormat);
  probe.setResolution(600);
  const TLadderPrintLayout layout = LadderPrintLayout(PrintMetricsOf(probe, 96), 60, 5, 49);
  const int pages = (layout.Slices + layout.SlicesPerPage - 1) / layout.SlicesPerPage;
  EXPECT_GT(pages, 1);
  EXPECT_EQ(PdfPages(chooser.File), pages);
}

TEST(LadderPrint, CancelledDialogPrintsNothingButRestoresTheGrid) {
  QTemporaryDir dir;
  TPdfChooser chooser(dir.filePath(QStringLiteral("none.pdf")));
  chooser.Cancel = true;
  TFakeLadder ladder(12, 5);
  PrintLadder(ladder, chooser, 96);
  EXPECT_TRUE(ladder.Prepared);
  EXPECT_TRUE(ladder.Finished);
  EXPECT_TRUE(ladder.TopRows.empty());
  EXPECT_FALSE(QFile::exists(chooser.File));
}

TEST(ListingPrint, LongListingIntoAPdfFileReadsBackWithItsNumbers) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TPdfChooser chooser(dir.filePath(QStringLiteral("listing.pdf")));
  TListingPrintJob job;
  job.Font = QFont(QStringLiteral("Monospace"), 10);
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    job.Lines << QStringLiteral("LD\tX%1 // step %2").arg(i % 8).arg(i);
    // The numbers column ends early, as it does above the numbering limit.
    if (i < 250) job.Numbers << QStringLiteral("%1->  ").arg(i);
    expected += (i < 250 ? std::to_string(i) + "-> " : std::string()) + "LD X" + std::to_string(i % 8) + " // step " +
                std::to_string(i) + " ";
  }
  PrintListingTo(chooser, job, 96);
  EXPECT_GT(PdfPages(chooser.File), 3);
  const std::string text = PdfText(chooser.File);
  EXPECT_EQ(Words(text), Words(expected));
}

TEST(ListingPrint, EmptyListingAsksForNoPrinter) {
  TPdfChooser chooser(QStringLiteral("/nonexistent/never.pdf"));
  PrintListingTo(chooser, TListingPrintJob{}, 96);
  EXPECT_EQ(chooser.Asked, 0);
}

} // namespace

#include "FormMain.h"
#include "MainWindowOnSim.h"
#include "WaitUntil.h"

namespace {

using pdfprint::PdfText;
using pdfprint::TPdfChooser;
using pdfprint::Words;

// The printer button of the listing page prints what the page shows, numbers included.
TEST(ListingPrintFromMainWindow, PrinterButtonPrintsTheListingWithItsNumbers) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  mainwindowtest::TApplication app;
  auto chooser = std::make_unique<TPdfChooser>(dir.filePath(QStringLiteral("page.pdf")));
  const QString file = chooser->File;
  app.Main->SetPrinterChooser(std::move(chooser));
  app.Main->RichEditILP->setPlainText(QStringLiteral("LD\tX0\n// the output\nOUT\tY0\nEND\n"));
  TVK_WAIT_UNTIL(app.Main->MemoIlNums->toPlainText().contains(QStringLiteral("2->")), 5000);
  QTest::mouseClick(app.Main->btnPrinterIL, Qt::LeftButton);
  const std::string text = PdfText(file);
  EXPECT_EQ(Words(text), "0-> LD X0 // the output 1-> OUT Y0 2-> END");
}

} // namespace
