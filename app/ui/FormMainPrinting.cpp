/*
 * Prints the ladder diagram and the instruction listing on a printer that ChoosePrinter gives: the
 * print dialog, widened once shown, or a PDF file where the system has no printer. PrintMetricsOf
 * reads the printable area and dots per inch, and PrinterScale turns screen pixels into printer
 * dots. The listing path builds each line with ListingPrintText, wraps it with WrapText, splits it
 * with SplitPrintedLine and draws it down the page, breaking pages through a callback. The ladder
 * path calls PreparePrinting before anything is measured, paints each slice of visible rows into
 * one reused picture and stacks the slices on pages, then calls FinishPrinting.
 */
#include "FormMainPrinting.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// In printer pixels, so their size on paper depends on the printer's resolution.
constexpr int ListingMargin = 200;  // left, top and bottom of the listing's pages
constexpr int LadderSideMargin = 100;
constexpr int LadderTopMargin = 200;
// Each printed line advances by 1.2 font heights, rounded to whole pixels.
constexpr double LineSpacing = 1.2;

// The default tab stops of a text device: every eight average character widths.
int TabWidth(const QFontMetrics &metrics) { return std::max(1, 8 * metrics.averageCharWidth()); }

// The width of a text with its tabs expanded to the default tab stops.
int ExpandedWidthOf(const QString &text, const QFontMetrics &metrics) {
  const int tab = TabWidth(metrics);
  int x = 0;
  const QStringList pieces = text.split(QLatin1Char('\t'));
  for (qsizetype n = 0; n < pieces.size(); ++n) {
    // Jumps to the next tab stop after the one x has passed; with tab 64, x 70 becomes 128, and x
    // 64 also becomes 128.
    if (n > 0) x = (x / tab + 1) * tab;
    x += metrics.horizontalAdvance(pieces[n]);
  }
  return x;
}

// Writes the text at (x, y), y its top, with its tabs expanded.
void DrawExpanded(QPainter &painter, int x, int y, const QString &text) {
  const QFontMetrics metrics = painter.fontMetrics();
  const int tab = TabWidth(metrics);
  int offset = 0;
  const QStringList pieces = text.split(QLatin1Char('\t'));
  for (qsizetype n = 0; n < pieces.size(); ++n) {
    if (n > 0) offset = (offset / tab + 1) * tab;
    // drawText places the baseline, so the ascent turns the top y into a baseline.
    painter.drawText(x + offset, y + metrics.ascent(), pieces[n]);
    offset += metrics.horizontalAdvance(pieces[n]);
  }
}

// Qt makes the print dialog as narrow as its controls allow, which cuts the name of the output
// file short. Once shown, the dialog widens about its centre, within the screen, until each
// of its line edits shows its whole text.
void WidenToShowEdits(QDialog &dialog) {
  // The largest shortfall of text width over usable width among the visible edits; the dialog
  // grows by this much.
  int extra = 0;
  for (const QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
    if (!edit->isVisible()) continue;
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    const QMargins margins = edit->textMargins();
    // A line edit keeps 2 pixels on each side of its text.
    const int room = edit->width() - 2 * frame - margins.left() - margins.right() - 4;
    extra = std::max(extra, edit->fontMetrics().horizontalAdvance(edit->text()) - room);
  }
  const QScreen *screen = dialog.screen();
  if (extra <= 0 || !screen) return;
  const QRect area = screen->availableGeometry();
  // The window frame's extra width, so that the outer width, not just the client width, stays on
  // the screen.
  const int frameWidth = dialog.frameGeometry().width() - dialog.width();
  const int width = std::min(dialog.width() + extra, area.width() - frameWidth);
  // Keeps the centre: growing from 400 to 500 pixels moves x from 300 to 250.
  const int left = dialog.x() - (width - dialog.width()) / 2;
  dialog.resize(width, dialog.height());
  // width never exceeds the area less the frame, so the clamp's upper bound is never below its
  // lower bound.
  dialog.move(std::clamp(left, area.left(), area.right() + 1 - width - frameWidth), dialog.y());
}

} // namespace

std::unique_ptr<QPrinter> TQtPrinterChooser::ChoosePrinter() {
  // Printer pixels are the device's own dots, which the margins and metrics below assume.
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    // No printer on this system: the printout goes into a PDF file.
    const QString file = QFileDialog::getSaveFileName(Parent_, QStringLiteral("Print to file"), QString(),
                                                      QStringLiteral("PDF files (*.pdf)"));
    if (file.isEmpty()) return nullptr;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    return printer;
  }
  if (!ExecPrintDialog(*printer, Parent_)) return nullptr;
  return printer;
}

bool ExecPrintDialog(QPrinter &printer, QWidget *parent) {
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName(QStringLiteral("PrintDialog1"));
  // The zero-delay timer fires inside exec's event loop, after the dialog is shown and its edits
  // have their real widths.
  QTimer::singleShot(0, &dialog, [&dialog] { WidenToShowEdits(dialog); });
  return dialog.exec() == QDialog::Accepted;
}

TPrintMetrics PrintMetricsOf(const QPrinter &printer, double screenPixelsPerInch) {
  TPrintMetrics m;
  // The printable area without the page margins, in printer pixels.
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  m.HorzRes = area.width();
  m.VertRes = area.height();
  m.LogPixelsX = printer.logicalDpiX();
  m.LogPixelsY = printer.logicalDpiY();
  m.ScreenPixelsPerInch = screenPixelsPerInch;
  return m;
}

double PrinterScale(double printerDpi, double screenPixelsPerInch) {
  // A non-positive screen resolution gives 1; otherwise 600 dpi over 96 gives 6.25, and 72 over 96
  // gives 1.
  if (screenPixelsPerInch <= 0) return 1;
  return std::max(1.0, printerDpi / screenPixelsPerInch);
}

QString ListingPrintText(const QString &numbers, const QString &line) {
  QString text = numbers + QLatin1Char('\t') + line;
  // Example: numbers " " and a line starting with a tab give " \t\tX", which becomes " \tX".
  text.replace(QStringLiteral("\t\t"), QStringLiteral("\t"));
  return text;
}

TPrintedLineParts SplitPrintedLine(const QString &printed, bool firstOfInstruction) {
  // A continuation line has no prefix and is drawn as it stands.
  if (!firstOfInstruction) return {QString(), printed};
  const qsizetype comment = printed.indexOf(QStringLiteral("//"));
  TPrintedLineParts parts;
  parts.Prefix = comment < 0 ? printed : printed.left(comment);
  parts.Rest = printed;
  // Where there is no "//", the prefix is the whole line and Rest becomes empty.
  if (!parts.Prefix.isEmpty()) parts.Rest.remove(parts.Prefix);
  return parts;
}

QStringList WrapText(const QString &text, const QFont &font, int width) {
  const QFontMetrics metrics(font);
  width = std::max(1, width);
  QStringList lines;
  QString current;
  qsizetype i = 0;
  while (i < text.size()) {
    // The next word with the blanks that follow it.
    qsizetype end = i;
    while (end < text.size() && text[end] != QLatin1Char(' ')) ++end;
    while (end < text.size() && text[end] == QLatin1Char(' ')) ++end;
    const QString word = text.mid(i, end - i);
    i = end;
    // Measured without the trailing blanks, so blanks at the end of a line never force a wrap.
    if (!current.isEmpty() && ExpandedWidthOf(current + word.trimmed(), metrics) > width) {
      lines << current;
      current.clear();
    }
    // A word that fits starts or extends the line; only a word too wide on an empty line is broken
    // by characters.
    if (!current.isEmpty() || ExpandedWidthOf(word.trimmed(), metrics) <= width) {
      current += word;
      continue;
    }
    // Too wide for a line of its own: broken where it no longer fits.
    for (const QChar c : word) {
      // A blank never starts a new line, so blanks stay at the end of the broken line.
      if (!current.isEmpty() && c != QLatin1Char(' ') && ExpandedWidthOf(current + c, metrics) > width) {
        lines << current;
        current.clear();
      }
      current += c;
    }
  }
  // Empty text still yields one empty line, so its listing line takes a row.
  if (!current.isEmpty() || lines.isEmpty()) lines << current;
  return lines;
}

void PrintListing(QPainter &painter, const TPrintMetrics &metrics, const TListingPrintJob &job,
                  const std::function<void()> &newPage) {
  painter.setFont(job.Font);
  const QFontMetrics printerMetrics = painter.fontMetrics();
  // WrapText measures with the font at screen resolution, so the printable width is divided by
  // printer dots per screen pixel: 4800 pixels less 400 margin at scale 6.25 wrap at 704.
  const int wrapWidth =
      static_cast<int>((metrics.HorzRes - 2 * ListingMargin) / PrinterScale(metrics.LogPixelsX, metrics.ScreenPixelsPerInch));
  int y = ListingMargin;
  for (qsizetype i = 0; i < job.Lines.size(); ++i) {
    // The numbers column can be shorter than the listing (numbering off above its limit).
    QString numbers = i < job.Numbers.size() ? job.Numbers[i] : QString();
    if (numbers.isEmpty()) numbers = QStringLiteral(" ");
    const QStringList printed = WrapText(ListingPrintText(numbers, job.Lines[i]), job.Font, wrapWidth);
    for (qsizetype k = 0; k < printed.size(); ++k) {
      // Only the first wrapped line of a line whose numbers text has more than two characters is
      // split at its comment.
      const TPrintedLineParts parts = SplitPrintedLine(printed[k], k == 0 && numbers.size() > 2);
      DrawExpanded(painter, ListingMargin, y, parts.Prefix);
      // The rest starts where the tab-expanded prefix ends, measured with the printer's font
      // metrics.
      const int x = ListingMargin + ExpandedWidthOf(parts.Prefix, printerMetrics);
      painter.drawText(x, y + printerMetrics.ascent(), parts.Rest);
      y += static_cast<int>(std::lround(LineSpacing * printerMetrics.height()));
      // The break comes after a line is drawn, once the next line would start below the bottom
      // margin.
      if (y > metrics.VertRes - ListingMargin) {
        newPage();
        y = ListingMargin;
      }
    }
  }
}

TLadderPrintLayout LadderPrintLayout(const TPrintMetrics &metrics, int rowCount, int visibleRows, int rowHeight) {
  TLadderPrintLayout layout;
  layout.VisibleRows = std::max(1, visibleRows);
  // Ceiling division: 25 rows with 10 visible give 3 slices; a negative row count gives none.
  layout.Slices = (std::max(0, rowCount) + layout.VisibleRows - 1) / layout.VisibleRows;
  const double pictureHeight = static_cast<double>(layout.VisibleRows) * std::max(1, rowHeight);
  const double scale = PrinterScale(metrics.LogPixelsY, metrics.ScreenPixelsPerInch);
  layout.SliceWidth = metrics.HorzRes - 2.0 * LadderSideMargin;
  // Example: 10 rows of 20 screen pixels at scale 6.25 give a slice 1250 printer pixels high.
  layout.SliceHeight = pictureHeight * scale;
  // Slices stacked below the top margin; one that is taller than the page is scaled to fit it.
  const double room = std::max(1.0, static_cast<double>(metrics.VertRes - LadderTopMargin));
  if (layout.SliceHeight > room) {
    // The width shrinks by the same ratio, so the picture keeps its proportions.
    layout.SliceWidth *= room / layout.SliceHeight;
    layout.SliceHeight = room;
  }
  // Example: a room of 6800 and slices of 1250 give 5 slices per page.
  layout.SlicesPerPage = std::max(1, static_cast<int>(room / layout.SliceHeight));
  return layout;
}

void PrintLadder(ILadderPrintSource &source, IPrinterChooser &chooser, double screenPixelsPerInch) {
  source.PreparePrinting();
  // Measured only after PreparePrinting, so the picture matches the grid as it will paint.
  const int visible = std::max(1, source.PrintVisibleRowCount());
  QImage picture(std::max(1, source.PrintGridWidth()), visible * std::max(1, source.PrintRowHeight()),
                 QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  if (auto printer = chooser.ChoosePrinter()) {
    const TPrintMetrics metrics = PrintMetricsOf(*printer, screenPixelsPerInch);
    const TLadderPrintLayout layout =
        LadderPrintLayout(metrics, source.PrintRowCount(), visible, source.PrintRowHeight());
    QPainter painter(printer.get());
    int onPage = 0;
    for (int slice = 0; slice < layout.Slices; ++slice) {
      // The picture is reused across slices; before the last it is cleared so nothing of the
      // previous slice stays where the last paints nothing.
      if (slice > 0 && slice == layout.Slices - 1) picture.fill(Qt::white);
      source.PaintRowsInto(picture, slice * layout.VisibleRows);
      if (onPage >= layout.SlicesPerPage) {
        printer->newPage();
        onPage = 0;
      }
      // drawImage scales the screen-pixel picture into this printer-pixel rectangle.
      const QRectF target(LadderSideMargin, LadderTopMargin + layout.SliceHeight * onPage, layout.SliceWidth,
                          layout.SliceHeight);
      painter.drawImage(target, picture);
      ++onPage;
    }
    painter.end();
  }
  // Reached whether or not a printer was chosen, so the grid is restored when the user cancels
  // too.
  source.FinishPrinting();
}

void PrintListingTo(IPrinterChooser &chooser, const TListingPrintJob &job, double screenPixelsPerInch) {
  if (job.Lines.isEmpty()) return;
  auto printer = chooser.ChoosePrinter();
  if (!printer) return;
  const TPrintMetrics metrics = PrintMetricsOf(*printer, screenPixelsPerInch);
  QPainter painter(printer.get());
  // The callback gives PrintListing its page breaks without exposing the printer to it.
  PrintListing(painter, metrics, job, [&] { printer->newPage(); });
  painter.end();
}
