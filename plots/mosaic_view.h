#pragma once
// The mosaic picture on screen and in files: the painter shared by the view and the exports,
// the view with its hover tips, and the page that puts the view beside its commands.

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include "plots/mosaic.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QPainter;

namespace qora {

// Where the tiles of a painted mosaic ended up, for finding the tile under the mouse.
struct MosaicFrame {
  QRectF Plot;
  MosaicLayout Layout;
};

// Paints the whole picture (title, axis labels, tiles, legend) into `area` on a white ground,
// with every text sized from `font`. In an SVG each cell is exactly one rect or polyline
// element; everything else is a path or text, so that a reader can find the tiles.
MosaicFrame PaintMosaic(QPainter& painter, const MosaicTable& table, const QRectF& area, const QFont& font);

QImage MosaicImage(const MosaicTable& table, const QSize& size, const QFont& font);
QByteArray MosaicPng(const MosaicTable& table, const QSize& size, const QFont& font);
QByteArray MosaicSvg(const MosaicTable& table, const QSize& size, const QFont& font);

class MosaicView : public QWidget {
  Q_OBJECT

 public:
  explicit MosaicView(QWidget* parent = nullptr);

  void SetTable(MosaicTable table, int digitsRaw, int digitsAdj);
  // No picture, only this text (a table too large to draw).
  void ShowMessage(const QString& message);
  const QString& message() const { return message_; }
  const MosaicTable& table() const { return table_; }
  bool hasTable() const { return table_.NRows > 0; }

  // The hover text of the tile at a point of the view; empty off the tiles.
  QString TipAt(const QPoint& point);

  // Where the tiles stand at the view's present size.
  const MosaicFrame& Frame();

  // The size the picture is exported at: the view's own, or its preferred size while hidden.
  QSize PictureSize() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  MosaicTable table_;
  QString message_;
  int digitsRaw_ = 0;
  int digitsAdj_ = 2;
  MosaicFrame frame_;
  QSize frameSize_;
};

// The "Mosaic" page: the view below a row with the residual choice and the picture commands
// Copy picture, Save picture as PNG and as SVG, Add picture to results (also on the view's
// pop-up menu).
class MosaicPage : public QWidget {
  Q_OBJECT

 public:
  // `offerAdjusted` shows the choice between Pearson and adjusted residuals.
  explicit MosaicPage(bool offerAdjusted, QWidget* parent = nullptr);

  MosaicView* view() const { return view_; }
  MosaicResidualKind residualKind() const;

  // The commands above the picture in as many rows no wider than `width` as they need, for a
  // window too narrow for one row.
  void StackCommands(int width);

  void CopyPicture();
  // Both ask for a file name and write the picture through the atomic writer; false when
  // cancelled or refused (the refusal is shown).
  bool SavePicturePng();
  bool SavePictureSvg();
  // Hands the picture as the view shows it, in PNG and SVG, to whoever keeps the results.
  void AddPictureToResults();

 signals:
  void residualKindChanged();
  void pictureForResults(const QString& title, const QByteArray& png, const QByteArray& svg);

 private:
  bool SavePicture(const QString& title, const QString& filter, const QString& suffix, const QByteArray& bytes);

  MosaicView* view_ = nullptr;
  QComboBox* residualKind_ = nullptr;
  QHBoxLayout* commands_ = nullptr;
  QWidgetList commandWidgets_;
};

}  // namespace qora
