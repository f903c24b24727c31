// The main window on the largest table it shows: two factors of 2,500 and 4,000 levels, ten
// million counts. Measured: opening the data file until the window has painted, repainting
// the count grid after scrolling it by a page, and building and showing the window at
// start-up. The counters give the memory: the process's resident size before the open
// (the program's base) and its peak, against the 40 MB the counts take.
//
// Runs on Qt's offscreen platform with throw-away settings. The data file is written by a
// child process, so that writing it adds nothing to this process's peak.

#include "core/contable.h"
#include "core/data_file.h"
#include "mainwindow/qora_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int32_t RowLevels = 2'500;
constexpr int32_t ColLevels = 4'000;

std::string& DataFilePath() {
  static std::string path;
  return path;
}

void WriteLargeTable(const std::string& path) {
  qora::TConTableRec table;
  table.NFactors = 2;
  table.NLevels = {0, RowLevels, ColLevels};
  for (int f = 1; f <= 2; ++f) {
    const std::string name = f == 1 ? "Row" : "Col";
    table.FactorNames[static_cast<size_t>(f)] = name;
    table.FactorIDs[static_cast<size_t>(f)] = name.substr(0, 1);
    auto& levels = table.LevelNames[static_cast<size_t>(f)];
    levels.assign(1, std::string());
    for (int l = 1; l <= table.NLevels[static_cast<size_t>(f)]; ++l) levels.push_back(name + std::to_string(l));
  }
  table.NCells = RowLevels * ColLevels;
  table.OBS.assign(static_cast<size_t>(table.NCells) + 1, 0);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int32_t> count(0, 99);
  for (size_t k = 1; k < table.OBS.size(); ++k) table.OBS[k] = count(random);
  if (!qora::WriteDataFile(table, path, "1/1/2024 10:00:00").ok) std::_Exit(1);
}

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1e3;
}

QTableView* CountGrid(qora::TQORAMain& window) { return window.findChild<QTableView*>(QStringLiteral("TableGrid")); }

void BM_OpenLargeTable(benchmark::State& state) {
  qora::TQORAMain window;
  window.show();
  QApplication::processEvents();
  window.repaint();
  const double base = ResidentMegabytes();
  for (auto _ : state) {
    window.OpenDataFile(QString::fromStdString(DataFilePath()));
    QApplication::processEvents();
    window.repaint();
  }
  state.counters["base_MB"] = base;
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["counts_MB"] = static_cast<double>(RowLevels) * ColLevels * sizeof(int32_t) / 1e6;
}
BENCHMARK(BM_OpenLargeTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollCountGridByAPage(benchmark::State& state) {
  qora::TQORAMain window;
  window.show();
  window.OpenDataFile(QString::fromStdString(DataFilePath()));
  QApplication::processEvents();
  QTableView* grid = CountGrid(window);
  QScrollBar* down = grid->verticalScrollBar();
  for (auto _ : state) {
    down->setValue(down->value() + down->pageStep() > down->maximum() ? 0 : down->value() + down->pageStep());
    grid->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollCountGridByAPage)->Unit(benchmark::kMillisecond);

void BM_StartUpWindow(benchmark::State& state) {
  for (auto _ : state) {
    auto window = std::make_unique<qora::TQORAMain>();
    window->show();
    QApplication::processEvents();
    window->repaint();
  }
}
BENCHMARK(BM_StartUpWindow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  DataFilePath() = folder.filePath(QStringLiteral("large.qdf")).toStdString();
  const pid_t writer = fork();
  if (writer == 0) {
    WriteLargeTable(DataFilePath());
    std::_Exit(0);
  }
  int status = 0;
  if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the large data file could not be written\n");
    return 1;
  }

  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const QString settings = folder.filePath(QStringLiteral("config"));
  setenv("XDG_CONFIG_HOME", settings.toLocal8Bit().constData(), 1);
  const QString runtime = folder.filePath(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
