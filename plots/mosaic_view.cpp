#include "plots/mosaic_view.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

#include "core/file_text.h"
#include "ui/dialogs.h"
#include "ui/grid_with_totals.h"

namespace qora {

namespace {

// A diverging scheme that colour-blind readers tell apart, whose two sides match in lightness
// class by class, so that in greyscale the strength still shows; the sign shows in the outline.
QColor ShadeColour(MosaicShade shade) {
  switch (shade) {
    case MosaicShade::StrongNegative: return {0xca, 0x00, 0x20};
    case MosaicShade::Negative: return {0xf4, 0xa5, 0x82};
    case MosaicShade::Neutral: return {0xf2, 0xf2, 0xf2};
    case MosaicShade::Positive: return {0x92, 0xc5, 0xde};
    case MosaicShade::StrongPositive: return {0x05, 0x71, 0xb0};
  }
  return Qt::white;
}

const QColor Ink(0x20, 0x20, 0x20);

QPen OutlinePen(bool positive) {
  QPen pen(Ink, 0, positive ? Qt::SolidLine : Qt::DashLine);
  pen.setCosmetic(true);
  return pen;
}

QPen StructuralZeroPen() {
  QPen pen(Ink, 0, Qt::DotLine);
  pen.setCosmetic(true);
  return pen;
}

QString Minus() { return QStringLiteral("\u2212"); }

struct LegendEntry {
  MosaicShade shade;
  bool positive;
  QString text;
};

std::array<LegendEntry, 5> LegendEntries() {
  return {LegendEntry{MosaicShade::StrongPositive, true, QStringLiteral("> 4")},
          LegendEntry{MosaicShade::Positive, true, QStringLiteral("2 to 4")},
          LegendEntry{MosaicShade::Neutral, true, Minus() + QStringLiteral("2 to 2")},
          LegendEntry{MosaicShade::Negative, false, Minus() + QStringLiteral("4 to ") + Minus() + QStringLiteral("2")},
          LegendEntry{MosaicShade::StrongNegative, false, QStringLiteral("< ") + Minus() + QStringLiteral("4")}};
}

QStringList LegendNotes() {
  return {QStringLiteral("structural zero"), QStringLiteral("outline: solid +,"), QStringLiteral("dashed ") + Minus()};
}

// The parts of the picture, all sized from the font.
struct Regions {
  QRectF title;
  QRectF colFactor;
  QRectF colLabels;
  QRectF rowFactor;
  QRectF rowLabels;
  QRectF legend;
  QRectF plot;
  double gap = 2;
  double labelWidth = 0;
};

Regions ComputeRegions(const MosaicTable& table, const QRectF& area, const QFontMetricsF& fm) {
  Regions regions;
  const double line = fm.height();
  const double margin = line / 2;
  regions.labelWidth = fm.averageCharWidth() * 12;

  double legendWidth = fm.horizontalAdvance(QString::fromStdString(ResidualKindName(table.Kind)));
  for (const auto& entry : LegendEntries()) legendWidth = std::max(legendWidth, 2 * line + fm.horizontalAdvance(entry.text));
  for (const auto& note : LegendNotes()) legendWidth = std::max(legendWidth, 2 * line + fm.horizontalAdvance(note));

  double rowLabelWidth = 0;
  for (const auto& level : table.RowLevels) {
    rowLabelWidth = std::max(rowLabelWidth, fm.horizontalAdvance(QString::fromStdString(level)));
  }
  rowLabelWidth = std::min(rowLabelWidth, std::max(regions.labelWidth, area.width() / 5)) + margin;

  const double left = area.left() + margin;
  const double right = area.right() - margin;
  double top = area.top() + margin;
  regions.title = QRectF(left, top, right - left, line * 1.2);
  top += regions.title.height() + margin / 2;
  regions.legend = QRectF(right - legendWidth, top, legendWidth, area.bottom() - margin - top);
  const double plotLeft = left + line + rowLabelWidth;
  const double plotRight = regions.legend.left() - 2 * margin;
  regions.colFactor = QRectF(plotLeft, top, plotRight - plotLeft, line);
  regions.colLabels = QRectF(plotLeft, top + line, plotRight - plotLeft, line);
  top += 2 * line + margin / 2;
  regions.plot = QRectF(plotLeft, top, std::max(plotRight - plotLeft, 1.0), std::max(area.bottom() - margin - top, 1.0));
  regions.rowFactor = QRectF(left, regions.plot.top(), line, regions.plot.height());
  regions.rowLabels = QRectF(left + line, regions.plot.top(), rowLabelWidth - margin / 2, regions.plot.height());
  regions.gap = std::max(2.0, line / 6);
  return regions;
}

MosaicFrame FrameOf(const MosaicTable& table, const Regions& regions) {
  return {regions.plot, LayoutMosaic(table, regions.plot.width(), regions.plot.height(), regions.gap)};
}

// Labels along an axis, leaving out those that would run into the one before.
void DrawColumnLabels(QPainter& painter, const MosaicTable& table, const MosaicFrame& frame, const Regions& regions,
                      const QFontMetricsF& fm) {
  double lastRight = -1e300;
  const double spacing = fm.averageCharWidth();
  for (int c = 0; c < table.NCols; ++c) {
    const auto col = static_cast<size_t>(c);
    const double centre = frame.Plot.left() + frame.Layout.ColumnLeft[col] + frame.Layout.ColumnWidth[col] / 2;
    const QString text = fm.elidedText(QString::fromStdString(table.ColLevels[col]), Qt::ElideRight, regions.labelWidth);
    const double width = fm.horizontalAdvance(text);
    const QRectF box(centre - width / 2, regions.colLabels.top(), width, regions.colLabels.height());
    if (box.left() < lastRight + spacing) continue;
    painter.drawText(box, Qt::AlignCenter, text);
    lastRight = box.right();
  }
}

void DrawRowLabels(QPainter& painter, const MosaicTable& table, const MosaicFrame& frame, const Regions& regions,
                   const QFontMetricsF& fm) {
  double lastBottom = -1e300;
  for (int r = 0; r < table.NRows; ++r) {
    const double centre = frame.Plot.top() + frame.Layout.RowCentre[static_cast<size_t>(r)];
    const QRectF box(regions.rowLabels.left(), centre - fm.height() / 2, regions.rowLabels.width(), fm.height());
    if (box.top() < lastBottom) continue;
    const QString text =
        fm.elidedText(QString::fromStdString(table.RowLevels[static_cast<size_t>(r)]), Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    lastBottom = box.bottom();
  }
}

void DrawFactorNames(QPainter& painter, const MosaicTable& table, const Regions& regions, const QFont& font) {
  QFont italic = font;
  italic.setItalic(true);
  painter.setFont(italic);
  const QFontMetricsF fm(italic, painter.device());
  painter.drawText(regions.colFactor, Qt::AlignCenter,
                   fm.elidedText(QString::fromStdString(table.ColFactor), Qt::ElideRight, regions.colFactor.width()));
  painter.save();
  painter.translate(regions.rowFactor.center());
  painter.rotate(-90);
  const QRectF turned(-regions.rowFactor.height() / 2, -regions.rowFactor.width() / 2, regions.rowFactor.height(),
                      regions.rowFactor.width());
  painter.drawText(turned, Qt::AlignCenter,
                   fm.elidedText(QString::fromStdString(table.RowFactor), Qt::ElideRight, turned.width()));
  painter.restore();
  painter.setFont(font);
}

void AddCross(QPainterPath& path, const QPointF& centre, double half) {
  path.moveTo(centre + QPointF(-half, -half));
  path.lineTo(centre + QPointF(half, half));
  path.moveTo(centre + QPointF(-half, half));
  path.lineTo(centre + QPointF(half, -half));
}

// Tiles with an area are drawn as rectangles grouped by their look, tiles without one as
// lines, so that ten thousand tiles take a few dozen painter calls.
void DrawTiles(QPainter& painter, const MosaicFrame& frame, double markSize) {
  constexpr size_t Shades = 5;
  std::array<std::vector<QRectF>, 2 * Shades> rects;
  std::array<std::vector<QLineF>, 2> lines;
  std::vector<QLineF> zeroLines;
  QPainterPath marks;
  const QPointF origin = frame.Plot.topLeft();
  for (const MosaicTile& tile : frame.Layout.Tiles) {
    const QRectF box(origin.x() + tile.X, origin.y() + tile.Y, tile.Width, tile.Height);
    if (tile.Width > 0 && tile.Height > 0) {
      rects[static_cast<size_t>(tile.Shade) * 2 + (tile.Positive ? 1 : 0)].push_back(box);
      continue;
    }
    const QLineF line = tile.Width > 0 ? QLineF(box.topLeft(), box.topRight()) : QLineF(box.topLeft(), box.bottomLeft());
    if (tile.StructuralZero) {
      zeroLines.push_back(line);
      AddCross(marks, line.center(), markSize);
    } else {
      lines[tile.Positive ? 1 : 0].push_back(line);
    }
  }
  for (size_t group = 0; group < rects.size(); ++group) {
    if (rects[group].empty()) continue;
    painter.setPen(OutlinePen(group % 2 == 1));
    painter.setBrush(ShadeColour(static_cast<MosaicShade>(group / 2)));
    painter.drawRects(rects[group].data(), static_cast<int>(rects[group].size()));
  }
  painter.setBrush(Qt::NoBrush);
  for (size_t sign = 0; sign < lines.size(); ++sign) {
    if (lines[sign].empty()) continue;
    painter.setPen(OutlinePen(sign == 1));
    painter.drawLines(lines[sign].data(), static_cast<int>(lines[sign].size()));
  }
  if (!zeroLines.empty()) {
    painter.setPen(StructuralZeroPen());
    painter.drawLines(zeroLines.data(), static_cast<int>(zeroLines.size()));
    QPen markPen(Ink, 0);
    markPen.setCosmetic(true);
    painter.setPen(markPen);
    painter.drawPath(marks);
  }
}

void DrawLegend(QPainter& painter, const MosaicTable& table, const Regions& regions, const QFontMetricsF& fm) {
  const double line = fm.height();
  double y = regions.legend.top();
  painter.setPen(Ink);
  painter.drawText(QRectF(regions.legend.left(), y, regions.legend.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(ResidualKindName(table.Kind)));
  y += line * 1.3;
  // Swatches are paths, not rectangles: in an SVG the rectangles are the tiles.
  for (const auto& entry : LegendEntries()) {
    QPainterPath swatch;
    swatch.addRect(QRectF(regions.legend.left(), y + line * 0.1, line * 1.4, line * 0.8));
    painter.setPen(OutlinePen(entry.positive));
    painter.setBrush(ShadeColour(entry.shade));
    painter.drawPath(swatch);
    painter.setPen(Ink);
    painter.drawText(QRectF(regions.legend.left() + line * 2, y, regions.legend.width() - line * 2, line),
                     Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    y += line * 1.2;
  }
  painter.setBrush(Qt::NoBrush);
  const QStringList notes = LegendNotes();
  y += line * 0.3;
  QPainterPath mark;
  AddCross(mark, QPointF(regions.legend.left() + line * 0.7, y + line / 2), line / 4);
  painter.drawPath(mark);
  for (const QString& note : notes) {
    painter.drawText(QRectF(regions.legend.left() + line * 2, y, regions.legend.width() - line * 2, line),
                     Qt::AlignLeft | Qt::AlignVCenter, note);
    y += line * 1.1;
  }
}

}  // namespace

MosaicFrame PaintMosaic(QPainter& painter, const MosaicTable& table, const QRectF& area, const QFont& font) {
  painter.save();
  QPainterPath ground;
  ground.addRect(area);
  painter.fillPath(ground, Qt::white);
  if (table.NRows < 1 || table.NCols < 1) {
    painter.restore();
    return {};
  }
  painter.setFont(font);
  const QFontMetricsF fm(font, painter.device());
  const Regions regions = ComputeRegions(table, area, fm);
  MosaicFrame frame = FrameOf(table, regions);

  QFont bold = font;
  bold.setBold(true);
  painter.setFont(bold);
  painter.setPen(Ink);
  const QFontMetricsF boldMetrics(bold, painter.device());
  painter.drawText(regions.title, Qt::AlignLeft | Qt::AlignVCenter,
                   boldMetrics.elidedText(QString::fromStdString(table.Title), Qt::ElideRight, regions.title.width()));
  DrawFactorNames(painter, table, regions, font);
  DrawColumnLabels(painter, table, frame, regions, fm);
  DrawRowLabels(painter, table, frame, regions, fm);
  DrawTiles(painter, frame, std::max(2.0, fm.height() / 5));
  DrawLegend(painter, table, regions, fm);
  if (frame.Layout.Total == 0) {
    painter.setPen(Ink);
    painter.drawText(frame.Plot, Qt::AlignCenter, QStringLiteral("No counts to draw."));
  }
  painter.restore();
  return frame;
}

QImage MosaicImage(const MosaicTable& table, const QSize& size, const QFont& font) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintMosaic(painter, table, QRectF(QPointF(0, 0), QSizeF(size)), font);
  return image;
}

QByteArray MosaicPng(const MosaicTable& table, const QSize& size, const QFont& font) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  MosaicImage(table, size, font).save(&buffer, "PNG");
  return bytes;
}

QByteArray MosaicSvg(const MosaicTable& table, const QSize& size, const QFont& font) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(QString::fromStdString(table.Title));
  generator.setDescription(QStringLiteral("Mosaic display shaded by ") +
                           QString::fromStdString(ResidualKindName(table.Kind)) + QStringLiteral("s"));
  QPainter painter(&generator);
  PaintMosaic(painter, table, QRectF(QPointF(0, 0), QSizeF(size)), font);
  painter.end();
  return bytes;
}

// ---- the view ----

MosaicView::MosaicView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MosaicView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void MosaicView::SetTable(MosaicTable table, int digitsRaw, int digitsAdj) {
  table_ = std::move(table);
  message_.clear();
  digitsRaw_ = digitsRaw;
  digitsAdj_ = digitsAdj;
  frameSize_ = QSize();
  update();
}

void MosaicView::ShowMessage(const QString& message) {
  table_ = MosaicTable{};
  message_ = message;
  frameSize_ = QSize();
  update();
}

const MosaicFrame& MosaicView::Frame() {
  if (frameSize_ != size()) {
    frame_ = hasTable() ? FrameOf(table_, ComputeRegions(table_, QRectF(rect()), QFontMetricsF(font(), this)))
                        : MosaicFrame{};
    frameSize_ = size();
  }
  return frame_;
}

QString MosaicView::TipAt(const QPoint& point) {
  if (!hasTable()) return {};
  const MosaicFrame& frame = Frame();
  const int cell = TileAt(frame.Layout, point.x() - frame.Plot.left(), point.y() - frame.Plot.top(), 3);
  if (cell < 0) return {};
  const MosaicTile& tile = frame.Layout.Tiles[static_cast<size_t>(cell)];
  return QString::fromStdString(MosaicTipText(table_, tile.Row, tile.Col, digitsRaw_, digitsAdj_));
}

QSize MosaicView::PictureSize() const {
  const QSize shown = size();
  return isVisible() && shown.width() >= 100 && shown.height() >= 100 ? shown : sizeHint();
}

QSize MosaicView::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.averageCharWidth() * 80, fm.height() * 26};
}

QSize MosaicView::minimumSizeHint() const {
  // Small enough for the page, with its commands in two rows, to fit a small screen in a large
  // font beside the window's controls.
  const QFontMetrics fm(font());
  return {fm.averageCharWidth() * 20, fm.height() * 4};
}

void MosaicView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  frame_ = PaintMosaic(painter, table_, QRectF(rect()), font());
  frameSize_ = size();
  if (!message_.isEmpty()) {
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
  }
}

bool MosaicView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = TipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}

// ---- the page ----

MosaicPage::MosaicPage(bool offerAdjusted, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MosaicPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  commands_ = new QHBoxLayout;
  QHBoxLayout* commands = commands_;
  if (offerAdjusted) {
    auto* label = new QLabel(QStringLiteral("Shade by"), this);
    residualKind_ = new QComboBox(this);
    residualKind_->setObjectName(QStringLiteral("MosaicResidualKind"));
    residualKind_->addItems({QStringLiteral("Pearson residuals"), QStringLiteral("adjusted residuals")});
    label->setBuddy(residualKind_);
    connect(residualKind_, &QComboBox::currentIndexChanged, this, &MosaicPage::residualKindChanged);
    commands->addWidget(label);
    commands->addWidget(residualKind_);
    commandWidgets_ << label << residualKind_;
  }
  view_ = new MosaicView(this);
  view_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto addCommand = [&](const char* name, const QString& text, auto handler) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    view_->addAction(action);
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    commands->addWidget(button);
    commandWidgets_ << button;
  };
  addCommand("ActCopyMosaic", QStringLiteral("Copy picture"), [this] { CopyPicture(); });
  addCommand("ActAddMosaicToResults", QStringLiteral("Add picture to results"), [this] { AddPictureToResults(); });
  addCommand("ActSaveMosaicPng", QStringLiteral("Save picture as PNG..."), [this] { SavePicturePng(); });
  addCommand("ActSaveMosaicSvg", QStringLiteral("Save picture as SVG..."), [this] { SavePictureSvg(); });
  commands->addStretch();
  column->addLayout(commands);
  column->addWidget(view_, 1);
}

void MosaicPage::StackCommands(int width) {
  if (commands_ == nullptr) return;
  auto* column = static_cast<QVBoxLayout*>(layout());
  auto* rows = new QVBoxLayout;
  QHBoxLayout* row = nullptr;
  int used = 0;
  // The shading choice keeps its label beside it.
  const int firstButton = residualKind_ != nullptr ? 2 : 0;
  for (int i = 0; i < commandWidgets_.size();) {
    const int count = i < firstButton ? firstButton : 1;
    int unit = 0;
    for (int k = i; k < i + count; ++k) unit += commandWidgets_[k]->sizeHint().width() + commands_->spacing();
    if (row == nullptr || used + unit > width) {
      if (row != nullptr) row->addStretch();
      row = new QHBoxLayout;
      rows->addLayout(row);
      used = 0;
    }
    for (int k = i; k < i + count; ++k) {
      commands_->removeWidget(commandWidgets_[k]);
      row->addWidget(commandWidgets_[k]);
    }
    used += unit;
    i += count;
  }
  if (row != nullptr) row->addStretch();
  column->removeItem(commands_);
  delete commands_;
  commands_ = nullptr;
  column->insertLayout(0, rows);
  ui::RemeasureUpToWindow(view_);
}

MosaicResidualKind MosaicPage::residualKind() const {
  return residualKind_ != nullptr && residualKind_->currentIndex() == 1 ? MosaicResidualKind::Adjusted
                                                                        : MosaicResidualKind::Pearson;
}

void MosaicPage::CopyPicture() {
  if (!view_->hasTable()) return;
  const QSize size = view_->PictureSize();
  auto* data = new QMimeData;
  data->setImageData(MosaicImage(view_->table(), size, view_->font()));
  data->setData(QStringLiteral("image/svg+xml"), MosaicSvg(view_->table(), size, view_->font()));
  QApplication::clipboard()->setMimeData(data);
}

void MosaicPage::AddPictureToResults() {
  if (!view_->hasTable()) return;
  const QSize size = view_->PictureSize();
  emit pictureForResults(QStringLiteral("Mosaic of ") + ui::qs(view_->table().Title), MosaicPng(view_->table(), size, view_->font()),
                         MosaicSvg(view_->table(), size, view_->font()));
}

bool MosaicPage::SavePicturePng() {
  if (!view_->hasTable()) return false;
  return SavePicture(QStringLiteral("Save picture as PNG"), QStringLiteral("PNG picture (*.png)"),
                     QStringLiteral("png"), MosaicPng(view_->table(), view_->PictureSize(), view_->font()));
}

bool MosaicPage::SavePictureSvg() {
  if (!view_->hasTable()) return false;
  return SavePicture(QStringLiteral("Save picture as SVG"), QStringLiteral("SVG picture (*.svg)"),
                     QStringLiteral("svg"), MosaicSvg(view_->table(), view_->PictureSize(), view_->font()));
}

bool MosaicPage::SavePicture(const QString& title, const QString& filter, const QString& suffix,
                             const QByteArray& bytes) {
  const QString initial = QDir::current().filePath(QStringLiteral("mosaic.") + suffix);
  const QString fileName = ui::dialogs().saveFileName(this, {title, initial, filter, suffix});
  if (fileName.isEmpty()) return false;
  const FileOutcome outcome =
      WriteFileAtomically(ui::ss(fileName), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!outcome.ok) {
    ui::showError(this, outcome.message.empty()
                            ? QStringLiteral("%1 could not be saved.").arg(QDir::toNativeSeparators(fileName))
                            : ui::qs(outcome.message));
    return false;
  }
  return true;
}

}  // namespace qora
