// Imports five of the 20 variables of an SPSS file of 1,000,000 cases, and lists all 20 (the
// listing counts every variable's distinct values). The file is written once, with ReadStat's
// writer, into a temporary folder: variables of 2 to 7 labelled codes with about 1% missing,
// a case number and a weight.

#include "imports/data_import.h"

#include <benchmark/benchmark.h>
#include <readstat.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr long CaseCount = 1'000'000;
constexpr int VariableCount = 20;

class SavFile {
 public:
  SavFile() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / ("qora-sav-bench-" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "survey.sav").string();
    Write();
  }
  ~SavFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  SavFile(const SavFile&) = delete;
  SavFile& operator=(const SavFile&) = delete;

  const std::string& Path() const { return path_; }
  double Megabytes() const { return static_cast<double>(std::filesystem::file_size(path_)) / 1e6; }

 private:
  void Write() {
    FILE* out = std::fopen(path_.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write the benchmark file");
    readstat_writer_t* writer = readstat_writer_init();
    readstat_set_data_writer(writer, [](const void* data, size_t length, void* context) -> ssize_t {
      return static_cast<ssize_t>(std::fwrite(data, 1, length, static_cast<FILE*>(context)));
    });
    std::vector<readstat_variable_t*> variables;
    std::vector<int> codes;
    for (int v = 0; v < VariableCount; ++v) {
      // Appended rather than "q" + ...: g++ 12 warns falsely (-Wrestrict) about that form in optimised builds.
      const std::string name = v == 0 ? "id" : v == VariableCount - 1 ? "weight" : std::string("q").append(std::to_string(v));
      readstat_variable_t* variable = readstat_add_variable(writer, name.c_str(), READSTAT_TYPE_DOUBLE, 0);
      const int levels = 2 + v % 6;
      if (v > 0 && v < VariableCount - 1) {
        readstat_label_set_t* set = readstat_add_label_set(writer, READSTAT_TYPE_DOUBLE, std::string("labels_").append(name).c_str());
        for (int code = 1; code <= levels; ++code) {
          readstat_label_double_value(set, code, std::string("answer ").append(std::to_string(code)).c_str());
        }
        readstat_variable_set_label_set(variable, set);
      }
      variables.push_back(variable);
      codes.push_back(levels);
    }
    readstat_begin_writing_sav(writer, out, CaseCount);
    std::mt19937 random(20261215);
    for (long c = 0; c < CaseCount; ++c) {
      readstat_begin_row(writer);
      for (int v = 0; v < VariableCount; ++v) {
        const uint32_t draw = random();
        if (v == 0) {
          readstat_insert_double_value(writer, variables[0], static_cast<double>(c + 1));
        } else if (v == VariableCount - 1) {
          readstat_insert_double_value(writer, variables[static_cast<size_t>(v)], 1.0 + draw % 3);
        } else if (draw % 100 == 0) {
          readstat_insert_missing_value(writer, variables[static_cast<size_t>(v)]);
        } else {
          readstat_insert_double_value(writer, variables[static_cast<size_t>(v)],
                                       1.0 + (draw >> 8) % static_cast<uint32_t>(codes[static_cast<size_t>(v)]));
        }
      }
      readstat_end_row(writer);
    }
    readstat_end_writing(writer);
    readstat_writer_free(writer);
    std::fclose(out);
  }

  std::filesystem::path folder_;
  std::string path_;
};

const SavFile& File() {
  static const SavFile file;
  return file;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// With a progress callback, as the import dialog passes one, or without.
void BM_ImportFiveOfTwentyVariables(benchmark::State& state) {
  const SavFile& file = File();
  qora::ImportListing listing;
  if (!qora::ListImportVariables(file.Path(), qora::DefaultDistinctLimit, listing, nullptr).ok) {
    state.SkipWithError("listing failed");
    return;
  }
  const qora::ImportChoice choice{{1, 2, 3, 4, 5}, VariableCount - 1};
  int64_t reports = 0;
  const qora::ImportProgress progress = [&reports](double) {
    ++reports;
    return true;
  };
  for (auto _ : state) {
    qora::TConTableRec table;
    if (!qora::ImportChosenVariables(listing, choice, table, nullptr, state.range(0) != 0 ? progress : nullptr).ok) {
      state.SkipWithError("import failed");
    }
    benchmark::DoNotOptimize(table.OBS.data());
  }
  state.counters["cases"] = static_cast<double>(CaseCount);
  state.counters["file_MB"] = file.Megabytes();
  state.counters["peak_RSS_MB"] = PeakMegabytes();
  state.counters["progress_reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ImportFiveOfTwentyVariables)->ArgName("progress")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListTwentyVariables(benchmark::State& state) {
  const SavFile& file = File();
  for (auto _ : state) {
    qora::ImportListing listing;
    if (!qora::ListImportVariables(file.Path(), qora::DefaultDistinctLimit, listing, nullptr).ok) {
      state.SkipWithError("listing failed");
    }
    benchmark::DoNotOptimize(listing.variables.data());
  }
  state.counters["peak_RSS_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ListTwentyVariables)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
