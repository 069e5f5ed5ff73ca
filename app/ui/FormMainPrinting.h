#pragma once
// Printing of the two views of a program: the ladder diagram as pictures of the grid, sliced
// across pages, and the instruction listing as text with its instruction numbers. Positions and
// sizes are in the printer's pixels; the screen's pixels per inch scale the pictures and the
// wrapping width.
#include <QFont>
#include <QStringList>
#include <functional>
#include <memory>

class QImage;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// Asks for the printer: the print dialog, or a PDF file where no printer exists. Nothing when
// the user cancels.
class IPrinterChooser {
public:
  virtual ~IPrinterChooser() = default;
  virtual std::unique_ptr<QPrinter> ChoosePrinter() = 0;
};

// The print dialog for the printer over the parent: true when the user prints.
bool ExecPrintDialog(QPrinter &printer, QWidget *parent);

class TQtPrinterChooser final : public IPrinterChooser {
public:
  explicit TQtPrinterChooser(QWidget *parent) : Parent_(parent) {}
  std::unique_ptr<QPrinter> ChoosePrinter() override;

private:
  QWidget *Parent_;
};

// The device values the two printouts use.
struct TPrintMetrics {
  int HorzRes = 0;       // printable width in printer pixels
  int VertRes = 0;       // printable height in printer pixels
  double LogPixelsX = 0; // printer dots per inch
  double LogPixelsY = 0;
  double ScreenPixelsPerInch = 96;
};
TPrintMetrics PrintMetricsOf(const QPrinter &printer, double screenPixelsPerInch);

// Printer dots per screen pixel: a real ratio, never below 1, so that a device of lower
// resolution than the screen never divides by zero.
double PrinterScale(double printerDpi, double screenPixelsPerInch);

// The listing as it is printed: one line per listing line with its numbers text (" " where the
// numbers column has no line for it).
struct TListingPrintJob {
  QStringList Lines;
  QStringList Numbers;
  QFont Font;
};

// The text of one listing line before wrapping: the numbers text, a tab and the line, every
// pair of tabs made one.
QString ListingPrintText(const QString &numbers, const QString &line);
// The printed line split into the part written with its tabs expanded and the rest. The first
// printed line of an instruction (numbers text longer than two characters) expands up to its
// first "//", or whole when it has none; any other printed line is written as it stands.
struct TPrintedLineParts {
  QString Prefix;
  QString Rest;
};
TPrintedLineParts SplitPrintedLine(const QString &printed, bool firstOfInstruction);
// Word wrap at a width in pixels, at blanks as a multi-line edit does; a word wider than the
// width is broken where it no longer fits.
QStringList WrapText(const QString &text, const QFont &font, int width);

// Prints the listing onto an open painter of the printer; newPage starts the next page.
void PrintListing(QPainter &painter, const TPrintMetrics &metrics, const TListingPrintJob &job,
                  const std::function<void()> &newPage);

// What the ladder printout needs of the grid.
class ILadderPrintSource {
public:
  virtual ~ILadderPrintSource() = default;
  // Scroll bars off and zoom at its first step, before anything is measured.
  virtual void PreparePrinting() = 0;
  // Scroll bars back to automatic.
  virtual void FinishPrinting() = 0;
  virtual int PrintRowCount() const = 0;
  virtual int PrintVisibleRowCount() const = 0; // fully visible rows
  virtual int PrintRowHeight() const = 0;       // of row 0, screen pixels
  virtual int PrintGridWidth() const = 0;       // screen pixels
  // Scrolls the grid so that topRow is its first visible row (the grid stops at its last row)
  // and paints the visible part into the picture.
  virtual void PaintRowsInto(QImage &picture, int topRow) = 0;
};

// The ladder printout's layout: the slices and where each is drawn.
struct TLadderPrintLayout {
  int VisibleRows = 1;      // rows a slice shows, at least 1
  int Slices = 0;
  int SlicesPerPage = 1;    // at least 1: a slice taller than the page is scaled to fit it
  double SliceHeight = 0;   // on paper, printer pixels
  double SliceWidth = 0;     // the page between the side margins, unless scaled to fit
};
TLadderPrintLayout LadderPrintLayout(const TPrintMetrics &metrics, int rowCount, int visibleRows, int rowHeight);

// Prints the diagram: PreparePrinting, the printer, the slices, FinishPrinting. Nothing is
// printed when the chooser gives no printer.
void PrintLadder(ILadderPrintSource &source, IPrinterChooser &chooser, double screenPixelsPerInch);
// Prints the listing when it has a line and the chooser gives a printer.
void PrintListingTo(IPrinterChooser &chooser, const TListingPrintJob &job, double screenPixelsPerInch);
