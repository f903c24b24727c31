// Exporting a results text of 10,000 lines, every kind of written block repeated (two-way
// tables and statistics, the model grid, examine-model slices, import lines and paragraphs),
// to each format: HTML, Markdown and LaTeX (logic) and OpenDocument text (Qt's writer).
// The goal is under 0.5 s for each.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "results/results_export.h"
#include "results/results_odt.h"

namespace {

constexpr int ResultsLines = 10'000;

std::string ResultsText() {
  const std::string blocks =
      "\n"
      "Imported vote_2024.csv\n"
      "Factors:\tsex\tvote\n"
      "Weight:\tweight\n"
      "Cases read:\t1204\n"
      "Cases left out:\t3\n"
      "Total count:\t5310\n"
      "\n"
      "File:\tsurvey_2024.qdf\n"
      "\n"
      "Region=North\n"
      "\n"
      "JNTF\tSmoker:\n"
      "Sex:\tyes & daily\tno\tTotals\n"
      "male\t10\t5\t15\n"
      "female\t4\t20\t24\n"
      "Totals\t14\t25\t39\n"
      "\n"
      "ADJR\tSmoker:\n"
      "Sex:\tyes & daily\tno\n"
      "male\t3.167\t-3.167\n"
      "female\t-3.167\t3.167\n"
      "\n"
      "X\u00B2(1, N = 39) = 10.03, p=.002\n"
      "G\u00B2(1, N = 39) = 10.20, p=.002\n"
      "\n"
      "#\tG\u00B2\tdf\t~p\tDelete\t^G\u00B2\t^df\t~p\tModel - survey_2024.qdf\n"
      "1.\t0.00\t0\t1.000\t--\t\t\t\t[MSR]\n"
      "2.13\t2.85\t1\t.087\tMSR \t2.85\t1\t.087\t[MS][MR][SR]\n"
      "3.\t10.28\t2\t.006\tMS \t7.43\t1\t.006\t[MR][SR]\n"
      "4.\t35.91\t7\t<.001\tR \t18.34\t1\t<.001\t[0]\n"
      "\n"
      "Model:\t[MS][MR][SR]\n"
      "File:\tsurvey_2024.qdf\n"
      "\n"
      "Region:North\n"
      "\n"
      "STDR\tSmoker:\n"
      "Sex:\tyes & daily\tno\n"
      "male\t0.350\t-0.426\n"
      "female\t-0.466\t0.241\n";
  std::string text = "QORA4, Qorvane, 01/03/2025 10:15:00\n";
  int lines = 1;
  while (lines < ResultsLines) {
    for (const char c : blocks) {
      text += c;
      if (c == '\n' && ++lines == ResultsLines) break;
    }
  }
  return text;
}

void BM_ExportHtml(benchmark::State& state) {
  const std::string text = ResultsText();
  for (auto _ : state) benchmark::DoNotOptimize(qora::ResultsHtml(text, {}, "QORA results"));
}
BENCHMARK(BM_ExportHtml)->Unit(benchmark::kMillisecond);

void BM_ExportMarkdown(benchmark::State& state) {
  const std::string text = ResultsText();
  for (auto _ : state) benchmark::DoNotOptimize(qora::ResultsMarkdown(text));
}
BENCHMARK(BM_ExportMarkdown)->Unit(benchmark::kMillisecond);

void BM_ExportLatex(benchmark::State& state) {
  const std::string text = ResultsText();
  for (auto _ : state) benchmark::DoNotOptimize(qora::ResultsLatex(text));
}
BENCHMARK(BM_ExportLatex)->Unit(benchmark::kMillisecond);

void BM_ExportOpenDocument(benchmark::State& state) {
  const QString text = QString::fromStdString(ResultsText());
  for (auto _ : state) benchmark::DoNotOptimize(qora::ResultsOdt(text, {}));
}
BENCHMARK(BM_ExportOpenDocument)->Unit(benchmark::kMillisecond);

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
