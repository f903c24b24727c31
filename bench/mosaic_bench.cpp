// Drawing a mosaic of 100 x 100 tiles, the largest a two-way table shows at a useful size:
// the layout alone, and the whole picture painted into an image the size of a window page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "plots/mosaic_view.h"

namespace {

qora::MosaicTable HundredByHundred() {
  qora::MosaicTable table;
  table.Title = std::string("A | B, independence, G\u00B2 = 1234.5, df = 9801");
  table.RowFactor = std::string(1, 'A');
  table.ColFactor = std::string(1, 'B');
  table.NRows = 100;
  table.NCols = 100;
  for (int k = 0; k < 100; ++k) {
    table.RowLevels.push_back(std::string("a").append(std::to_string(k + 1)));
    table.ColLevels.push_back(std::string("b").append(std::to_string(k + 1)));
  }
  for (int r = 0; r < 100; ++r) {
    for (int c = 0; c < 100; ++c) {
      // Every shade and both signs, some empty cells and structural zeros.
      const int64_t observed = (r * 37 + c * 11) % 23 == 0 ? -1 : (r * 7 + c * 13) % 17 + (r == c ? 30 : 0);
      table.Observed.push_back(observed);
      table.Expected.push_back(10);
      table.Residual.push_back(qora::PearsonResidual(observed, 10));
    }
  }
  return table;
}

void BM_LayoutMosaic(benchmark::State& state) {
  const qora::MosaicTable table = HundredByHundred();
  for (auto _ : state) benchmark::DoNotOptimize(qora::LayoutMosaic(table, 800, 600, 2));
}
BENCHMARK(BM_LayoutMosaic)->Unit(benchmark::kMillisecond);

void BM_PaintMosaic(benchmark::State& state) {
  const qora::MosaicTable table = HundredByHundred();
  QImage image(1000, 700, QImage::Format_RGB32);
  const QFont font = QApplication::font();
  for (auto _ : state) {
    QPainter painter(&image);
    benchmark::DoNotOptimize(qora::PaintMosaic(painter, table, QRectF(0, 0, 1000, 700), font));
  }
}
BENCHMARK(BM_PaintMosaic)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
