/*
 * Makes icons whose engine calls a loader only when the icon is first painted, sized or named. The
 * result sits in state shared by every clone of the engine, so copies of the QIcon load once.
 * StandardPictureOnFirstUse defers a style's standard icon, optionally behind a theme name, and
 * TStandardPictures keeps one such icon per standard picture.
 */
#include "PictureOnFirstUse.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QWidget>
#include <memory>
#include <optional>

namespace {

// Loads the icon it stands for when it is first asked for a picture or a size; until then it
// is an icon that is not null. Its copies (clones) share what was loaded.
class TOnFirstUseEngine final : public QIconEngine {
public:
  struct TShared {
    std::function<QIcon()> Load;
    std::optional<QIcon> Loaded;
  };
  explicit TOnFirstUseEngine(std::shared_ptr<TShared> shared) : Shared_(std::move(shared)) {}

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // The scale is handed on as the device pixel ratio of the pixmap.
    return Icon().pixmap(size, scale, mode, state);
  }
  QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QString iconName() override { return Icon().name(); }
  // Asking whether the icon is null does not load it: it reports null only after a load gave a
  // null icon.
  bool isNull() override { return Shared_->Loaded && Shared_->Loaded->isNull(); }
  QString key() const override { return QStringLiteral("TOnFirstUseEngine"); }
  QIconEngine *clone() const override { return new TOnFirstUseEngine(Shared_); }

private:
  const QIcon &Icon() {
    // An empty loader stores a null icon, so loading is not tried again.
    if (!Shared_->Loaded) Shared_->Loaded = Shared_->Load ? Shared_->Load() : QIcon();
    return *Shared_->Loaded;
  }

  std::shared_ptr<TShared> Shared_;
};

} // namespace

QIcon PictureOnFirstUse(std::function<QIcon()> load) {
  auto shared = std::make_shared<TOnFirstUseEngine::TShared>();
  shared->Load = std::move(load);
  return QIcon(new TOnFirstUseEngine(std::move(shared)));
}

QIcon StandardPictureOnFirstUse(const QWidget &owner, QStyle::StandardPixmap picture, const QString &themeName) {
  // QPointer lets the loader find the owner gone by first use and fall back to the application
  // style.
  return PictureOnFirstUse([owner = QPointer<const QWidget>(&owner), picture, themeName] {
    const QStyle *style = owner ? owner->style() : QApplication::style();
    // With a theme name, the style's icon is what is used when the theme lacks that name.
    return themeName.isEmpty() ? style->standardIcon(picture) : QIcon::fromTheme(themeName, style->standardIcon(picture));
  });
}

QIcon TStandardPictures::Get(QStyle::StandardPixmap picture) {
  auto found = Icons_.find(picture);
  if (found != Icons_.end()) return found->second;
  // With no owner, a null icon is stored and returned for that picture from then on.
  return Icons_.emplace(picture, Owner_ ? StandardPictureOnFirstUse(*Owner_, picture) : QIcon()).first->second;
}
