#pragma once
// The layouts of the motor-command blocks' texts, each worked out once for the geometry of the
// block's cells and kept: a diagram's blocks are laid out again only when their texts change
// or the zoom gives their cells another size, not at every paint nor at every change elsewhere.
// A block's texts are known by a number; its layout stands with the block's first cell at
// (0, 0) and is moved to where the block is painted (a layout does not depend on where its
// cells are, only on their sizes).
#include <QFont>
#include <array>
#include <compare>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "MotorBlockTextLayout.h"

class QPaintDevice;

// The sizes of a block's cells: the row's height, the widths of the block's three columns and
// the resolution of the device the block is painted on.
struct TMotorBlockGeometryKey {
  int Height = 0;
  int Dpi = 0;
  std::array<int, MotorBlockCells> Widths{};
  auto operator<=>(const TMotorBlockGeometryKey &) const = default;
};

class TMotorBlockLayouts {
public:
  // How many layouts (and sizes of blocks laid out on their own) are kept, and texts measured
  // at each size on each device: past these they start again rather than grow.
  struct TBounds {
    std::size_t Layouts = 100000;
    int MeasuredTexts = 100000;
  };
  // The texts in font's family, starting at the sizes given and getting no smaller than their
  // smallest.
  TMotorBlockLayouts(QFont font, TMotorBlockFontSizes sizes, TBounds bounds);
  ~TMotorBlockLayouts();
  TMotorBlockLayouts(const TMotorBlockLayouts &) = delete;
  TMotorBlockLayouts &operator=(const TMotorBlockLayouts &) = delete;

  // The number of a block's texts: the same texts always have the same number, as long as the
  // numbers are kept.
  int Intern(const std::string &description, const std::string &setting,
             const std::array<std::string, MotorBlockCells> &cellTexts);
  int Count() const { return static_cast<int>(Texts_.size()); }
  // The layouts and sizes kept, and the texts measured and kept.
  std::size_t KeptLayouts() const { return Own_.size() + Layouts_.size(); }
  int KeptMeasures() const;
  // Every number and layout given up.
  void Clear();

  // The geometry of cells of those sizes on that device; the device's resolution is known
  // from then on, so that layouts for it need the device no more.
  TMotorBlockGeometryKey Geometry(int height, const std::array<int, MotorBlockCells> &widths, const QPaintDevice *device);
  // The sizes the block's lines take laid out on their own in cells of that geometry.
  TMotorBlockSizes OwnSizes(int texts, const TMotorBlockGeometryKey &geometry);
  // The block's layout with no line larger than most.
  const TMotorBlockTextLayout &Layout(int texts, const TMotorBlockGeometryKey &geometry, const TMotorBlockSizes &most);

private:
  struct TKeyHash {
    std::size_t operator()(const std::pair<int, int> &key) const noexcept {
      return std::hash<long long>()((static_cast<long long>(key.first) << 32) ^ static_cast<unsigned>(key.second));
    }
  };
  struct TKept {
    TMotorBlockSizes Most{};
    TMotorBlockTextLayout Layout;
  };
  TMotorBlockTextLayout LayOut(int texts, const TMotorBlockGeometryKey &geometry, const TMotorBlockSizes *most);
  int GeometryId(const TMotorBlockGeometryKey &geometry);
  void KeepFew();

  QFont Font_;
  TMotorBlockFontSizes Sizes_;
  TBounds Bounds_;
  std::vector<TMotorBlockTexts> Texts_;
  std::unordered_map<std::string, int> Ids_;
  std::map<TMotorBlockGeometryKey, int> Geometries_;
  std::map<int, std::unique_ptr<TTextMeasures>> Measures_; // by resolution
  std::unordered_map<std::pair<int, int>, TMotorBlockSizes, TKeyHash> Own_; // by texts, geometry
  std::unordered_map<std::pair<int, int>, TKept, TKeyHash> Layouts_;
};

// The layout moved by (dx, dy).
TMotorBlockTextLayout Moved(TMotorBlockTextLayout layout, int dx, int dy);
