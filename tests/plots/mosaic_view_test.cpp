#include "plots/mosaic_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolTip>
#include <QXmlStreamReader>

#include <set>

#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

namespace qora {
namespace {

// Rows of counts with their independence residuals; a 3 x 3 table with a structural zero,
// an empty row and strong residuals both ways.
MosaicTable SampleTable() {
  MosaicTable table;
  table.Title = "Eye | Hair, independence";
  table.RowFactor = "Eye";
  table.ColFactor = "Hair";
  table.RowLevels = {"brown", "blue", "green"};
  table.ColLevels = {"black", "brown", "red"};
  table.NRows = 3;
  table.NCols = 3;
  table.Observed = {68, 20, -1, 0, 0, 0, 5, 15, 40};
  table.Expected = {30, 20, 0, 0, 0, 0, 30, 20, 20};
  for (size_t i = 0; i < table.Observed.size(); ++i) {
    table.Residual.push_back(PearsonResidual(table.Observed[i], table.Expected[i]));
  }
  return table;
}

struct SvgCount {
  bool wellFormed = false;
  int tiles = 0;
  QString title;
};

SvgCount CountTiles(const QByteArray& svg) {
  SvgCount count;
  QXmlStreamReader reader(svg);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    if (reader.name() == QLatin1String("rect") || reader.name() == QLatin1String("polyline")) ++count.tiles;
    if (reader.name() == QLatin1String("title")) count.title = reader.readElementText();
  }
  count.wellFormed = !reader.hasError();
  return count;
}

// Distinct colours of an image: a blank picture has one.
size_t ColourCount(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

TEST(MosaicExport, SvgParsesAndHoldsOneTileElementPerCell) {
  const MosaicTable table = SampleTable();
  const SvgCount svg = CountTiles(MosaicSvg(table, QSize(640, 420), QApplication::font()));
  EXPECT_TRUE(svg.wellFormed);
  EXPECT_EQ(svg.tiles, table.NRows * table.NCols);
  EXPECT_EQ(svg.title, QStringLiteral("Eye | Hair, independence"));

  MosaicTable big;
  big.NRows = 12;
  big.NCols = 9;
  for (int r = 0; r < big.NRows; ++r) big.RowLevels.push_back(std::string("r").append(std::to_string(r)));
  for (int c = 0; c < big.NCols; ++c) big.ColLevels.push_back(std::string("c").append(std::to_string(c)));
  for (int i = 0; i < big.NRows * big.NCols; ++i) {
    big.Observed.push_back(i % 7);
    big.Expected.push_back(3);
    big.Residual.push_back(PearsonResidual(i % 7, 3));
  }
  EXPECT_EQ(CountTiles(MosaicSvg(big, QSize(500, 400), QApplication::font())).tiles, 108);
}

TEST(MosaicExport, PngIsNotBlankAndShowsBothSigns) {
  const QImage image = QImage::fromData(MosaicPng(SampleTable(), QSize(640, 420), QApplication::font()), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(640, 420));
  EXPECT_GT(ColourCount(image), 5u);
  bool strongBlue = false;
  bool strongRed = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      strongBlue = strongBlue || image.pixel(x, y) == qRgb(0x05, 0x71, 0xb0);
      strongRed = strongRed || image.pixel(x, y) == qRgb(0xca, 0x00, 0x20);
    }
  }
  EXPECT_TRUE(strongBlue);
  EXPECT_TRUE(strongRed);
}

class MosaicPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page.view()->SetTable(SampleTable(), 1, 2);
    page.resize(700, 480);
    page.show();
    ASSERT_TRUE(folder.isValid());
  }
  MosaicPage page{true};
  QTemporaryDir folder;
};

TEST_F(MosaicPageTest, SavesPngAndSvgThroughTheFileDialog) {
  test::ScriptedDialogs script;
  const QString png = folder.filePath(QStringLiteral("eyes.png"));
  const QString svg = folder.filePath(QStringLiteral("eyes.svg"));
  script.expectSaveFile(png);
  script.expectSaveFile(svg);
  script.expectSaveFile({});
  EXPECT_TRUE(page.SavePicturePng());
  EXPECT_TRUE(page.SavePictureSvg());
  EXPECT_FALSE(page.SavePicturePng()) << "cancelled";

  QFile pngFile(png);
  ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
  const QImage image = QImage::fromData(pngFile.readAll(), "PNG");
  EXPECT_EQ(image.size(), page.view()->size());
  EXPECT_GT(ColourCount(image), 5u);
  QFile svgFile(svg);
  ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(CountTiles(svgFile.readAll()).tiles, 9);
  EXPECT_EQ(script.shown().at(0).request.defaultSuffix, QStringLiteral("png"));
  EXPECT_EQ(script.shown().at(1).request.defaultSuffix, QStringLiteral("svg"));
}

TEST_F(MosaicPageTest, RefusedSaveIsShownAndLeavesTheOldFile) {
  test::ScriptedDialogs script;
  const QString missing = folder.filePath(QStringLiteral("no such folder/eyes.png"));
  script.expectSaveFile(missing);
  script.expectMessage();
  EXPECT_FALSE(page.SavePicturePng());
  EXPECT_TRUE(script.lastText().contains(QStringLiteral("eyes.png"))) << script.lastText().toStdString();
  EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(MosaicPageTest, CopyPutsImageAndSvgOnTheClipboard) {
  page.CopyPicture();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasImage());
  EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), page.view()->size());
  EXPECT_EQ(CountTiles(data->data(QStringLiteral("image/svg+xml"))).tiles, 9);
}

TEST_F(MosaicPageTest, HoverNamesTheTileUnderTheMouse) {
  MosaicView* view = page.view();
  const MosaicFrame& frame = view->Frame();
  const MosaicTile& tile = frame.Layout.At(2, 2, 3);
  const QPoint centre = (frame.Plot.topLeft() + QPointF(tile.X + tile.Width / 2, tile.Y + tile.Height / 2)).toPoint();
  const QString expected = QStringLiteral("Eye = green, Hair = red\nobserved 40\nexpected 20.0\nPearson residual 4.47");
  EXPECT_EQ(view->TipAt(centre), expected);
  QHelpEvent help(QEvent::ToolTip, centre, view->mapToGlobal(centre));
  QApplication::sendEvent(view, &help);
  EXPECT_EQ(QToolTip::text(), expected);
  EXPECT_TRUE(view->TipAt(QPoint(1, 1)).isEmpty());
}

TEST_F(MosaicPageTest, ResidualChoiceIsOfferedOnlyWhereTheWindowHasBoth) {
  auto* choice = test::Find<QComboBox>(&page, QStringLiteral("MosaicResidualKind"));
  ASSERT_NE(choice, nullptr);
  int changes = 0;
  QObject::connect(&page, &MosaicPage::residualKindChanged, [&] { ++changes; });
  choice->setCurrentIndex(1);
  EXPECT_EQ(page.residualKind(), MosaicResidualKind::Adjusted);
  EXPECT_EQ(changes, 1);
  MosaicPage pearsonOnly(false);
  EXPECT_EQ(pearsonOnly.findChild<QComboBox*>(), nullptr);
  EXPECT_EQ(pearsonOnly.residualKind(), MosaicResidualKind::Pearson);
}

}  // namespace
}  // namespace qora
