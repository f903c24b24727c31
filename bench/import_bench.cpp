// Imports a case file of 5,000,000 raw cases (one line per observation, count 1): a case
// number, then five factors of 4, 2, 5, 3 and 3 levels. The file (about 190 MB) is written
// once into a temporary folder; every import runs all of its checks. peak_rss_MB shows that
// the import's memory does not grow with the file: with QORA_BENCH_HUGE_IMPORT=1 in the
// environment a file of 50,000,000 cases (about 1.9 GB) is imported too.

#include "core/case_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

class CaseFile {
 public:
  explicit CaseFile(int cases) : cases_(cases) {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / ("qora-import-bench-" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "cases.txt").string();
    Write();
  }
  ~CaseFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CaseFile(const CaseFile&) = delete;
  CaseFile& operator=(const CaseFile&) = delete;

  const std::string& Path() const { return path_; }
  double Megabytes() const { return static_cast<double>(std::filesystem::file_size(path_)) / 1e6; }

 private:
  void Write() const {
    const std::vector<std::vector<std::string>> levels = {
        {"north", "south", "east", "west"},
        {"male", "female"},
        {"age18", "age30", "age45", "age60", "age75"},
        {"low", "middle", "high"},
        {"yes", "no", "maybe"}};
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write the case file");
    std::string chunk = "ID\tRegion\tSex\tAge\tIncome\tVote\tcount\r\n";
    std::mt19937 generator(20181214);
    for (int id = 1; id <= cases_; ++id) {
      chunk += std::to_string(id);
      for (const auto& names : levels) {
        chunk += '\t';
        chunk += names[generator() % names.size()];
      }
      chunk += "\t1\r\n";
      if (chunk.size() > (1 << 20)) {
        std::fwrite(chunk.data(), 1, chunk.size(), file);
        chunk.clear();
      }
    }
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fclose(file);
  }

  int cases_;
  std::filesystem::path folder_;
  std::string path_;
};

void Import(benchmark::State& state, const CaseFile& file) {
  int64_t total = 0;
  for (auto _ : state) {
    qora::TConTableRec table;
    const qora::FileOutcome outcome =
        qora::ImportTabFile(table, file.Path(), [](const std::string&) { return false; });
    if (!outcome.ok) state.SkipWithError(outcome.message.c_str());
    total = 0;
    for (size_t k = 1; k < table.OBS.size(); ++k) total += table.OBS[k];
    benchmark::DoNotOptimize(total);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["file_MB"] = file.Megabytes();
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["cases_counted"] = static_cast<double>(total);
}

void ImportRawCases(benchmark::State& state) {
  static const CaseFile file(5'000'000);
  Import(state, file);
}

BENCHMARK(ImportRawCases)->Unit(benchmark::kMillisecond)->Iterations(5);

void ImportHugeRawCases(benchmark::State& state) {
  static const CaseFile file(50'000'000);
  Import(state, file);
}

const bool hugeRegistered = [] {
  const char* wanted = std::getenv("QORA_BENCH_HUGE_IMPORT");
  if (wanted == nullptr || std::string(wanted) != "1") return false;
  benchmark::RegisterBenchmark("ImportHugeRawCases", ImportHugeRawCases)->Unit(benchmark::kMillisecond)->Iterations(2);
  return true;
}();

}  // namespace
