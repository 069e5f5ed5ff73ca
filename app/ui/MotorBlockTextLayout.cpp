#include "MotorBlockTextLayout.h"

#include <QFontMetrics>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Room between a text and the left edge of the block (description, setting) or of its cell.
constexpr int TextMargin = 10;
// The least room between two lines.
constexpr int LineGap = 1;

// The three lines, top to bottom; their sizes are counted in half points.
enum TLine { DescriptionLine, SettingLine, CellTextLine, LineCount };
using TSizes = std::array<int, LineCount>;
using TTops = std::array<int, LineCount>;

QFont Sized(QFont font, int halfPoints) {
  font.setPointSizeF(halfPoints / 2.0);
  return font;
}

// The rows a line takes, counted from its top: its height, and the rows its letters take,
// which may reach below its descent (an underscore).
struct TLineMetrics {
  int Height = 0;
  bool Ink = false;
  int InkTop = 0;
  int InkBottom = 0;
  int First() const { return Ink ? std::min(0, InkTop) : 0; }
  int Last() const { return Ink ? std::max(Height - 1, InkBottom) : Height - 1; }
};

class TBlockMeasure {
public:
  TBlockMeasure(const TMotorBlockTexts &texts, const TMotorBlockGeometry &geometry, TTextMeasures &measures)
      : Texts_(texts), Geometry_(geometry), Measures_(measures) {}

  // Leaves out every text wider than its room at that size.
  void LeaveOutTooWide(int halfPoints) {
    const auto leave = [&](QString &text, int room) {
      if (!text.isEmpty() && Measures_.Width(text, halfPoints) > room) text.clear();
    };
    const int blockRoom = End(MotorBlockCells - 1) - Left(0);
    leave(Texts_.Description, blockRoom);
    leave(Texts_.Setting, blockRoom);
    for (size_t i = 0; i < MotorBlockCells; ++i) leave(Texts_.CellTexts[i], End(i) - Left(i));
  }
  void LeaveOut(TLine line) {
    if (line == DescriptionLine) Texts_.Description.clear();
    else if (line == SettingLine) Texts_.Setting.clear();
    else
      for (QString &text : Texts_.CellTexts) text.clear();
  }
  const TMotorBlockTexts &Texts() const { return Texts_; }

  bool Present(TLine line) const {
    if (line == DescriptionLine) return !Texts_.Description.isEmpty();
    if (line == SettingLine) return !Texts_.Setting.isEmpty();
    return std::any_of(Texts_.CellTexts.begin(), Texts_.CellTexts.end(), [](const QString &t) { return !t.isEmpty(); });
  }

  bool WidthFits(TLine line, int halfPoints) const {
    for (const auto &[text, room] : Pieces(line))
      if (!text->isEmpty() && Measures_.Width(*text, halfPoints) > room) return false;
    return true;
  }

  // The largest size from start down to smallest at which the line's texts fit their widths.
  int WidestFitting(TLine line, int start, int smallest) const {
    int halfPoints = start;
    while (halfPoints > smallest && !WidthFits(line, halfPoints)) --halfPoints;
    return halfPoints;
  }

  TLineMetrics LineMetrics(TLine line, int halfPoints) const {
    const QFontMetrics &metrics = Measures_.Metrics(halfPoints);
    TLineMetrics result;
    result.Height = metrics.height();
    for (const auto &piece : Pieces(line)) {
      if (piece.first->isEmpty()) continue;
      const QRect ink = Measures_.Tight(*piece.first, halfPoints);
      if (ink.isEmpty()) continue;
      const int top = metrics.ascent() + ink.top();
      const int bottom = metrics.ascent() + ink.bottom();
      result.InkTop = result.Ink ? std::min(result.InkTop, top) : top;
      result.InkBottom = result.Ink ? std::max(result.InkBottom, bottom) : bottom;
      result.Ink = true;
    }
    return result;
  }

  // Where a text of the line starts: the description and the setting start with the first
  // cell's text.
  int Left(size_t cell) const {
    const QRect &at = Geometry_.Cells[cell];
    return cell == 0 ? std::max(at.x() + TextMargin, Geometry_.Inside.left() + 1) : at.x() + TextMargin;
  }

private:
  // Where a text must end (the first column after it): before the right edge of its cell, and
  // a pixel clear of the box's right line in the last cell.
  int End(size_t cell) const {
    const QRect &at = Geometry_.Cells[cell];
    return cell + 1 == MotorBlockCells ? Geometry_.Inside.right() : at.x() + at.width();
  }

  // The line's texts, each with the width it may take.
  std::vector<std::pair<const QString *, int>> Pieces(TLine line) const {
    const int blockRoom = End(MotorBlockCells - 1) - Left(0);
    if (line == DescriptionLine) return {{&Texts_.Description, blockRoom}};
    if (line == SettingLine) return {{&Texts_.Setting, blockRoom}};
    std::vector<std::pair<const QString *, int>> pieces;
    for (size_t i = 0; i < MotorBlockCells; ++i) pieces.emplace_back(&Texts_.CellTexts[i], End(i) - Left(i));
    return pieces;
  }

  TMotorBlockTexts Texts_; // the texts that are written
  const TMotorBlockGeometry &Geometry_;
  TTextMeasures &Measures_;
};

// The tops of the lines that are present: each line whole inside the row, its letters inside
// the frame's rows, a gap between two lines, and the height left over shared out evenly above,
// between and below them. With fits false where the lines do not fit, stacked from the top.
struct TStack {
  TTops Tops{};
  bool Fits = false;
};

TStack StackLines(const TBlockMeasure &measure, const TSizes &sizes, const TMotorBlockGeometry &geometry) {
  const QRect &row = geometry.Cells.front();
  std::vector<TLine> lines;
  std::vector<TLineMetrics> metrics;
  for (int l = 0; l < LineCount; ++l) {
    const TLine line = static_cast<TLine>(l);
    if (!measure.Present(line)) continue;
    lines.push_back(line);
    metrics.push_back(measure.LineMetrics(line, sizes[line]));
  }
  const size_t n = lines.size();
  std::vector<int> lowest(n), highest(n);
  for (size_t i = 0; i < n; ++i) {
    const TLineMetrics &m = metrics[i];
    lowest[i] = row.y() - m.First();
    highest[i] = row.y() + row.height() - 1 - m.Last();
    if (m.Ink) {
      lowest[i] = std::max(lowest[i], geometry.Inside.top() - m.InkTop);
      highest[i] = std::min(highest[i], geometry.Inside.bottom() - m.InkBottom);
    }
  }
  // Each line as high up as it can go, and as far down; from one line's top to the next one's
  // there is the first line, the gap, and what the next one takes above its top.
  const auto step = [&](size_t i) { return metrics[i].Last() + 1 + LineGap - metrics[i + 1].First(); };
  std::vector<int> up(n), down(n);
  for (size_t i = 0; i < n; ++i) up[i] = i == 0 ? lowest[i] : std::max(lowest[i], up[i - 1] + step(i - 1));
  for (size_t i = n; i-- > 0;) down[i] = i + 1 == n ? highest[i] : std::min(highest[i], down[i + 1] - step(i));
  TStack stack;
  stack.Tops.fill(row.y());
  stack.Fits = true;
  for (size_t i = 0; i < n; ++i) stack.Fits = stack.Fits && up[i] <= down[i];
  for (size_t i = 0; i < n; ++i) {
    const int room = stack.Fits ? down[i] - up[i] : 0;
    stack.Tops[lines[i]] = up[i] + room * static_cast<int>(i + 1) / static_cast<int>(n + 1);
  }
  return stack;
}

// Half a point smaller: the description while it is larger than the other lines (or they
// cannot get smaller), else the largest of the other lines. False when every line is at the
// smallest size.
bool ShrinkOneStep(TSizes &sizes, const TBlockMeasure &measure, int smallest) {
  int others = 0;
  for (const TLine line : {SettingLine, CellTextLine})
    if (measure.Present(line)) others = std::max(others, sizes[line]);
  const bool othersShrink = others > smallest;
  if (measure.Present(DescriptionLine) && sizes[DescriptionLine] > smallest &&
      (sizes[DescriptionLine] > others || !othersShrink)) {
    --sizes[DescriptionLine];
    return true;
  }
  if (!othersShrink) return false;
  for (const TLine line : {SettingLine, CellTextLine})
    if (measure.Present(line) && sizes[line] == others) --sizes[line];
  return true;
}

} // namespace

TTextMeasures::TTextMeasures(const QFont &font, const QPaintDevice *device, int most)
    : Font_(device ? QFont(font, device) : font), Most_(most) {}
TTextMeasures::~TTextMeasures() = default;

const QFontMetrics &TTextMeasures::Metrics(int halfPoints) {
  auto &metrics = Metrics_[halfPoints];
  if (!metrics) metrics = std::make_unique<QFontMetrics>(Sized(Font_, halfPoints));
  return *metrics;
}

TTextMeasures::TMeasured &TTextMeasures::Measured(const QString &text, int halfPoints) {
  QHash<QString, TMeasured> &texts = Texts_[halfPoints];
  if (texts.size() >= Most_ && !texts.contains(text)) texts.clear();
  return texts[text];
}

int TTextMeasures::Kept() const {
  qsizetype kept = 0;
  for (const auto &[halfPoints, texts] : Texts_) kept += texts.size();
  return static_cast<int>(kept);
}

int TTextMeasures::Width(const QString &text, int halfPoints) {
  TMeasured &measured = Measured(text, halfPoints);
  if (measured.Width < 0) {
    const QFontMetrics &metrics = Metrics(halfPoints);
    const QRect ink = metrics.boundingRect(text);
    measured.Width = std::max(metrics.horizontalAdvance(text), ink.x() + ink.width());
  }
  return measured.Width;
}

QRect TTextMeasures::Tight(const QString &text, int halfPoints) {
  TMeasured &measured = Measured(text, halfPoints);
  if (!measured.HasTight) {
    measured.Tight = Metrics(halfPoints).tightBoundingRect(text);
    measured.HasTight = true;
  }
  return measured.Tight;
}

TMotorBlockTextLayout LayoutMotorBlockTexts(const TMotorBlockTexts &texts, const TMotorBlockGeometry &geometry,
                                            const QFont &font, const TMotorBlockFontSizes &sizes,
                                            const QPaintDevice *device, const TMotorBlockSizes *most,
                                            TTextMeasures *measures) {
  std::unique_ptr<TTextMeasures> own;
  if (!measures) {
    own = std::make_unique<TTextMeasures>(font, device);
    measures = own.get();
  }
  TBlockMeasure measure(texts, geometry, *measures);
  const int smallest = 2 * sizes.Smallest;
  measure.LeaveOutTooWide(smallest);
  const TSizes start = {2 * sizes.Description, 2 * sizes.Setting, 2 * sizes.CellText};
  const auto largest = [&](TLine line) {
    const int from = most && (*most)[line] > 0 ? std::min(start[line], (*most)[line]) : start[line];
    return measure.WidestFitting(line, std::max(from, smallest), smallest);
  };
  TSizes halfPoints{};
  TStack stack;
  // The lines a user reads last are left out first while they do not fit the row.
  for (const TLine dropped : {LineCount, SettingLine, CellTextLine, DescriptionLine}) {
    if (dropped != LineCount) measure.LeaveOut(dropped);
    halfPoints = {largest(DescriptionLine), largest(SettingLine), largest(CellTextLine)};
    stack = StackLines(measure, halfPoints, geometry);
    while (!stack.Fits && ShrinkOneStep(halfPoints, measure, smallest)) stack = StackLines(measure, halfPoints, geometry);
    if (stack.Fits) break;
  }
  const TMotorBlockTexts &shown = measure.Texts();

  TMotorBlockTextLayout layout;
  const auto &cells = geometry.Cells;
  layout.Block = cells.front().united(cells.back());
  layout.Fits = stack.Fits && shown.Description.size() == texts.Description.size() &&
                shown.Setting.size() == texts.Setting.size();
  for (size_t i = 0; i < MotorBlockCells; ++i)
    layout.Fits = layout.Fits && shown.CellTexts[i].size() == texts.CellTexts[i].size();
  for (int l = 0; l < LineCount; ++l)
    layout.Sizes[static_cast<size_t>(l)] = measure.Present(static_cast<TLine>(l)) ? halfPoints[l] : 0;
  const auto place = [&](const QString &text, TLine line, int left) {
    TPlacedText placed;
    placed.Text = stack.Fits ? text : QString();
    placed.Font = Sized(font, halfPoints[line]);
    placed.Origin = QPoint(left, stack.Tops[line]);
    if (placed.Text.isEmpty()) return placed;
    const QFontMetrics &metrics = measures->Metrics(halfPoints[line]);
    placed.Box = QRect(left, stack.Tops[line], measures->Width(text, halfPoints[line]), metrics.height());
    const QRect ink = measures->Tight(text, halfPoints[line]);
    if (!ink.isEmpty()) {
      const int baseline = stack.Tops[line] + metrics.ascent();
      placed.Box.setTop(std::min(placed.Box.top(), baseline + ink.top()));
      placed.Box.setBottom(std::max(placed.Box.bottom(), baseline + ink.bottom()));
    }
    return placed;
  };
  layout.Description = place(shown.Description, DescriptionLine, measure.Left(0));
  layout.Setting = place(shown.Setting, SettingLine, measure.Left(0));
  for (size_t i = 0; i < MotorBlockCells; ++i)
    layout.CellTexts[i] = place(shown.CellTexts[i], CellTextLine, measure.Left(i));
  return layout;
}
