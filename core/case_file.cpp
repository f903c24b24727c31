#include "core/case_file.h"

#include "core/naming.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qora {

namespace {

constexpr int MinTabs = 3;
constexpr int MaxTabs = 8;
const std::string ErrorsFound = "Errors found, file not imported.";

// A results window cannot take millions of lines; past this many problems of one kind, a
// step only counts them.
constexpr size_t MaxListedProblems = 1000;

// Each kind is listed and cut off on its own, so that a flood of one kind never hides another.
enum class ProblemKind {
  TooFewTabs,
  TooManyTabs,
  OtherTabCount,
  BlankField,
  LongFactorName,
  SameFactorNames,
  CountNotInteger,
  CountOutOfRange,
  LongLevelName,
  SameLevelNames,
  TooFewLevels,
  CellTotal,
};

// The problems one check step found, in the order found. A kind's count of problems left
// unlisted follows its last listed one.
class StepReports {
 public:
  void Add(ProblemKind kind, std::string line) {
    Tally& tally = tallies_[static_cast<size_t>(kind)];
    if (tally.listed < MaxListedProblems) {
      ++tally.listed;
      lines_.push_back({std::move(line), kind, false});
      if (tally.listed == MaxListedProblems) lines_.push_back({{}, kind, true});
    } else {
      ++tally.unlisted;
    }
  }
  bool Any() const { return !lines_.empty(); }
  const std::string& First() const { return lines_.front().text; }
  void WriteTo(const ResultsSink& results) const {
    if (!results) return;
    for (const Line& line : lines_) {
      if (!line.unlistedCount) {
        results(line.text);
      } else if (const int64_t unlisted = tallies_[static_cast<size_t>(line.kind)].unlisted; unlisted > 0) {
        results(std::to_string(unlisted) + " more problems of this kind are not listed.");
      }
    }
  }

 private:
  struct Line {
    std::string text;
    ProblemKind kind;
    bool unlistedCount;  // stands for the count of the kind's unlisted problems
  };
  struct Tally {
    size_t listed = 0;
    int64_t unlisted = 0;
  };
  std::vector<Line> lines_;
  std::array<Tally, static_cast<size_t>(ProblemKind::CellTotal) + 1> tallies_{};
};

// The tab positions of a line; counting stops past the most a line may have.
struct TabPositions {
  std::array<size_t, MaxTabs + 1> at{};
  int count = 0;

  void Add(size_t position) {
    if (count <= MaxTabs) at[static_cast<size_t>(count++)] = position;
  }
};

// Each byte of the result has its top bit set where the byte of `word` is below 14, which
// takes in tab (9), LF (10) and CR (13). A byte just above a marked one may be marked too,
// when it is 14; the caller looks at every marked byte, so that costs nothing but a look.
constexpr uint64_t BytesBelowFourteen(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t tops = 0x8080808080808080ULL;
  return (word - ones * 14) & ~word & tops;
}

// Walks the lines of a text like LineCursor (CR LF, CR and LF end a line) and finds each
// line's tabs in the same sweep, eight bytes at a time: raw case files have millions of
// short lines.
class LineScanner {
 public:
  // `linesBefore`: how many lines of the file came before `text`.
  explicit LineScanner(std::string_view text, int64_t linesBefore = 0) : text_(text), number_(linesBefore) {}

  bool Next(std::string_view& line, TabPositions& tabs) {
    if (pos_ >= text_.size()) return false;
    tabs.count = 0;
    const char* base = text_.data();
    const size_t start = pos_;
    const size_t size = text_.size();
    size_t end = size;
    size_t i = start;
    bool found = false;
    if constexpr (std::endian::native == std::endian::little) {
      for (; !found && i + 8 <= size; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, base + i, 8);
        for (uint64_t hits = BytesBelowFourteen(word); hits != 0; hits &= hits - 1) {
          const size_t at = i + static_cast<size_t>(std::countr_zero(hits) >> 3);
          if (base[at] == '\t') {
            tabs.Add(at - start);
          } else if (base[at] == '\n' || base[at] == '\r') {
            end = at;
            found = true;
            break;
          }
        }
      }
    }
    for (; !found && i < size; ++i) {
      if (base[i] == '\n' || base[i] == '\r') {
        end = i;
        found = true;
      } else if (base[i] == '\t') {
        tabs.Add(i - start);
      }
    }
    line = text_.substr(start, end - start);
    pos_ = AfterLineEnd(text_, end);
    ++number_;
    return true;
  }

  int64_t Number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int64_t number_;
};

// Field f (0-based) of a line whose tabs are all known.
std::string_view Field(std::string_view line, const TabPositions& tabs, int f) {
  const size_t from = f == 0 ? 0 : tabs.at[static_cast<size_t>(f - 1)] + 1;
  const size_t to = f == tabs.count ? line.size() : tabs.at[static_cast<size_t>(f)];
  return line.substr(from, to - from);
}

bool HasBlankField(std::string_view line, const TabPositions& tabs) {
  for (int f = 0; f <= tabs.count; ++f) {
    if (Field(line, tabs, f).empty()) return true;
  }
  return false;
}

// The first eight bytes of a name as one word (fewer for a shorter name, the rest zero).
// Every text a name lies in is padded, so the load never leaves it.
inline uint64_t Head(std::string_view name) {
  uint64_t word = 0;
  std::memcpy(&word, name.data(), sizeof word);
  if (name.size() < sizeof word) {
    if constexpr (std::endian::native == std::endian::little) {
      word &= (uint64_t{1} << (8 * name.size())) - 1;
    } else {
      word &= ~((~uint64_t{0}) >> (8 * name.size()));
    }
  }
  return word;
}

// Copies of names that outlive the block they were read from, each followed by padding for
// Head. Names are kept in large blocks: a factor may have millions of levels.
class NameStore {
 public:
  std::string_view Keep(std::string_view name) {
    const size_t need = name.size() + TextPadding;
    if (blocks_.empty() || used_ + need > blockSize_) {
      blockSize_ = std::max(need, BlockBytes);
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, name.data(), name.size());
    std::memset(at + name.size(), 0, TextPadding);
    used_ += need;
    return {at, name.size()};
  }

 private:
  static constexpr size_t BlockBytes = size_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockSize_ = 0;
  size_t used_ = 0;
};

// The levels of one factor in the order of their first appearance. A name is first tried
// against the one level its head hashes to: a short name then costs one word comparison.
// Only a miss searches on, in a row for few levels and through a hash map for many.
class LevelList {
 public:
  LevelList() { guess_.fill(-1); }

  int32_t LevelNumber(std::string_view name) const {
    const uint64_t head = Head(name);
    const int32_t guess = guess_[GuessSlot(head, name.size())];
    if (guess >= 0 && Same(static_cast<size_t>(guess), head, name)) return guess;
    if (index_.empty()) {
      for (size_t l = 0; l < names_.size(); ++l) {
        if (Same(l, head, name)) return static_cast<int32_t>(l);
      }
      return -1;
    }
    const auto found = index_.find(name);
    return found == index_.end() ? -1 : found->second;
  }

  // `line` is where the name first appears; the list keeps a copy of the name.
  int32_t Add(std::string_view found, int64_t line) {
    const auto number = static_cast<int32_t>(names_.size());
    const std::string_view name = store_.Keep(found);
    names_.push_back(name);
    firstLines_.push_back(line);
    heads_.push_back(Head(name));
    int32_t& guess = guess_[GuessSlot(heads_.back(), name.size())];
    if (guess < 0) guess = number;
    if (!index_.empty()) {
      index_.emplace(name, number);
    } else if (names_.size() > RowSearchLimit) {
      for (size_t l = 0; l < names_.size(); ++l) index_.emplace(names_[l], static_cast<int32_t>(l));
    }
    return number;
  }

  int32_t Size() const { return static_cast<int32_t>(names_.size()); }
  const std::vector<std::string_view>& Names() const { return names_; }
  int64_t FirstLine(size_t level) const { return firstLines_[level]; }

 private:
  static constexpr size_t RowSearchLimit = 8;
  static constexpr int GuessBits = 8;

  static size_t GuessSlot(uint64_t head, size_t size) {
    return static_cast<size_t>(((head + size) * 0x9E3779B97F4A7C15ULL) >> (64 - GuessBits));
  }

  bool Same(size_t level, uint64_t head, std::string_view name) const {
    const std::string_view known = names_[level];
    return heads_[level] == head && known.size() == name.size() &&
           (name.size() <= sizeof head || known.substr(sizeof head) == name.substr(sizeof head));
  }

  NameStore store_;
  std::vector<std::string_view> names_;
  std::vector<int64_t> firstLines_;
  std::vector<uint64_t> heads_;
  std::array<int32_t, size_t{1} << GuessBits> guess_{};
  std::unordered_map<std::string_view, int32_t> index_;
};

// Totals by cell for the few cells a file names when its table is too large for a grid:
// open addressing over a power-of-two array, keys the grid's index of a cell.
class SparseTotals {
 public:
  void Add(uint64_t key, int64_t count) {
    if ((used_ + 1) * 2 > keys_.size()) Grow();
    const size_t slot = Slot(key);
    if (keys_[slot] == Empty) {
      keys_[slot] = key;
      ++used_;
    }
    values_[slot] += count;
  }

  template <typename Visit>
  void ForEach(const Visit& visit) const {
    for (size_t slot = 0; slot < keys_.size(); ++slot) {
      if (keys_[slot] != Empty) visit(keys_[slot], values_[slot]);
    }
  }

 private:
  static constexpr uint64_t Empty = ~uint64_t{0};

  size_t Slot(uint64_t key) const {
    const size_t mask = keys_.size() - 1;
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
    while (keys_[slot] != Empty && keys_[slot] != key) slot = (slot + 1) & mask;
    return slot;
  }

  void Grow() {
    std::vector<uint64_t> keys = std::move(keys_);
    std::vector<int64_t> values = std::move(values_);
    keys_.assign(std::max<size_t>(keys.size() * 2, 1024), Empty);
    values_.assign(keys_.size(), 0);
    for (size_t slot = 0; slot < keys.size(); ++slot) {
      if (keys[slot] != Empty) {
        const size_t to = Slot(keys[slot]);
        keys_[to] = keys[slot];
        values_[to] = values[slot];
      }
    }
  }

  std::vector<uint64_t> keys_;
  std::vector<int64_t> values_;
  size_t used_ = 0;
};

// The counts added up while the lines are checked, so that a file is read only once. A
// line's cell is not known before all levels are, so the totals sit in a provisional grid
// with a power-of-two room per factor that doubles as levels turn up. A grid that would grow
// past its limit gives way to totals of the cells named only, under the same index.
class ProvisionalTotals {
 public:
  // The grid never grows much beyond the file itself: a small file with many factors would
  // otherwise zero megabytes on every open for nothing.
  ProvisionalTotals(int factors, uintmax_t fileBytes)
      : maxBits_(std::clamp(static_cast<int>(std::bit_width(fileBytes)) + 1, 12, MaxGridBits)),
        bits_(static_cast<size_t>(factors), 1) {
    grid_.assign(size_t{1} << factors, 0);
  }

  // Factor f has just got its level number `level` (0-based).
  void LevelAdded(int f, int32_t level) {
    if (level < (int32_t{1} << bits_[static_cast<size_t>(f)])) return;
    std::vector<int> wider = bits_;
    ++wider[static_cast<size_t>(f)];
    int total = 0;
    for (const int b : wider) total += b;
    if (!sparse_ && total > maxBits_) {
      sparse_ = std::make_unique<SparseTotals>();
      for (size_t index = 0; index < grid_.size(); ++index) {
        if (grid_[index] != 0) sparse_->Add(Moved(index, wider), grid_[index]);
      }
      grid_ = {};
    } else if (sparse_) {
      auto moved = std::make_unique<SparseTotals>();
      sparse_->ForEach([&](uint64_t index, int64_t total) { moved->Add(Moved(index, wider), total); });
      sparse_ = std::move(moved);
    } else {
      std::vector<int64_t> grown(size_t{1} << total, 0);
      for (size_t index = 0; index < grid_.size(); ++index) {
        if (grid_[index] != 0) grown[Moved(index, wider)] = grid_[index];
      }
      grid_ = std::move(grown);
    }
    bits_ = std::move(wider);
  }

  void Add(const std::array<int32_t, MaxFactors>& levels, int32_t count) {
    uint64_t index = 0;
    int shift = 0;
    for (size_t i = 0; i < bits_.size(); ++i) {
      index |= static_cast<uint64_t>(levels[i]) << shift;
      shift += bits_[i];
    }
    if (sparse_) {
      sparse_->Add(index, count);
    } else {
      grid_[index] += count;
    }
  }

  // Moves the totals into the cells of the finished table (1-based, factor 1 fastest).
  void CopyTo(std::vector<int64_t>& cells, const std::array<int64_t, MaxFactors>& stride) const {
    auto copy = [&](uint64_t index, int64_t total) {
      int64_t cell = 1;
      int from = 0;
      for (size_t i = 0; i < bits_.size(); ++i) {
        cell += static_cast<int64_t>((index >> from) & ((uint64_t{1} << bits_[i]) - 1)) * stride[i];
        from += bits_[i];
      }
      cells[static_cast<size_t>(cell)] += total;
    };
    if (sparse_) {
      sparse_->ForEach(copy);
      return;
    }
    for (size_t index = 0; index < grid_.size(); ++index) {
      if (grid_[index] != 0) copy(index, grid_[index]);
    }
  }

 private:
  static constexpr int MaxGridBits = 22;  // 4 Mi totals, 32 MB

  // Where a total at `index` goes when the rooms become `wider`.
  uint64_t Moved(uint64_t index, const std::vector<int>& wider) const {
    uint64_t moved = 0;
    int from = 0;
    int to = 0;
    for (size_t i = 0; i < bits_.size(); ++i) {
      const uint64_t level = (index >> from) & ((uint64_t{1} << bits_[i]) - 1);
      moved |= level << to;
      from += bits_[i];
      to += wider[i];
    }
    return moved;
  }

  int maxBits_;
  std::vector<int> bits_;
  std::vector<int64_t> grid_;
  std::unique_ptr<SparseTotals> sparse_;
};

class TabImport {
 public:
  // `encoding` is given when an earlier read of the file decided it; otherwise it is decided
  // on the way, block by block.
  TabImport(const std::string& fileName, const ResultsSink& results, size_t blockBytes,
            std::optional<EncodingDecision> encoding)
      : fileName_(fileName), results_(results), blockBytes_(blockBytes), scan_(encoding) {}

  // True when the read stopped because the file turned out not to be UTF-8 after text that
  // differs between the two encodings: it must be read again, with Encoding().
  bool MustReread() const { return scan_.MustReread(); }
  const EncodingDecision& Encoding() const { return scan_.Encoding(); }

  FileOutcome Run(TConTableRec& table) {
    LineBlocks blocks(fileName_, blockBytes_);
    if (!blocks.Opened().ok) return blocks.Opened();
    fileBytes_ = blocks.FileBytes();
    std::string_view run;
    int64_t linesBefore = 0;
    while (blocks.Next(run)) {
      if (!scan_.Look(run, linesBefore)) {
        if (scan_.NulLine() > 0) return Refused(FileProblem(fileName_, scan_.NulLine(), NulProblem).message);
        return {};
      }
      LineScanner lines(run, linesBefore);
      if (linesBefore == 0) {
        std::string_view header;
        TabPositions tabs;
        lines.Next(header, tabs);
        ReadHeader(header, tabs);
      }
      CheckLines(lines);
      linesBefore = lines.Number();
    }
    if (blocks.Failed()) return blocks.Failure();
    if (linesBefore < 2) return Refused("Import file has too few lines.");
    if (headerTabs_.count < MinTabs) return Refused("Increase # of tabs per line to 3 or more in line 1.");
    if (headerTabs_.count > MaxTabs) return Refused("Reduce # of tabs per line to 8 or fewer.");
    if (tabs_.Any()) return Failed(tabs_);
    if (blankFields_.Any()) return Failed(blankFields_);
    if (headerNames_.Any()) return Failed(headerNames_);
    CheckLevelNamesDiffer();
    for (int f = 0; f < factors_; ++f) {
      const int32_t found = levels_[static_cast<size_t>(f)].Size();
      if (found < 2) {
        collected_.Add(ProblemKind::TooFewLevels,
                       "More than " + std::to_string(found) + " levels needed for factor " + std::to_string(f + 1) + ".");
      }
    }
    if (collected_.Any()) return Failed(collected_);
    if (tooLarge_) {
      return Refused(BaseName(fileName_) + ": the levels found make a table of more than " +
                     std::to_string(MaxTableCells) + " cells, the most a table may have.");
    }
    return Build(table);
  }

 private:
  void Report(const std::string& line) const {
    if (results_) results_(line);
  }

  FileOutcome Refused(const std::string& problem) const {
    Report(problem);
    return Failed(problem);
  }

  FileOutcome Failed(const StepReports& reports) const {
    reports.WriteTo(results_);
    return Failed(reports.First());
  }

  // The box names the file and the first problem; the results list them all.
  FileOutcome Failed(const std::string& firstProblem) const {
    Report("***" + ErrorsFound);
    FileOutcome outcome;
    outcome.fileName = BaseName(fileName_);
    const std::string named = firstProblem.starts_with(outcome.fileName + ", line ") ||
                                      firstProblem.starts_with(outcome.fileName + ": ")
                                  ? firstProblem
                                  : outcome.fileName + ": " + firstProblem;
    outcome.message = ErrorsFound + "\n" + named + "\nThe results window lists the problems found.";
    return outcome;
  }

  std::string Problem(int64_t line, const std::string& problem) const {
    return FileProblem(fileName_, line, problem).message;
  }

  static std::string TooLongText(const std::string& what, const std::string& name) {
    return what + ", \"" + Excerpt(name) + "\", is longer than the " + std::to_string(MaxNameChars) +
           " characters a name may have.";
  }

  bool TooLong(std::string_view raw) const { return raw.size() > MaxNameChars && NameTooLong(NameText(raw)); }

  // A name as the table will hold it.
  std::string FinalName(std::string_view raw) const {
    std::string name = NameText(raw);
    BlanksToUnderscores(name);
    return name;
  }

  void ReadHeaderNames() {
    std::vector<std::string> names;
    for (int f = 1; f <= factors_; ++f) {
      const std::string_view raw = Field(header_, headerTabs_, f);
      if (TooLong(raw)) {
        headerNames_.Add(ProblemKind::LongFactorName, Problem(1, TooLongText("the name of factor " + std::to_string(f), NameText(raw))));
      }
      names.push_back(FinalName(raw));
    }
    for (const RepeatedName& r : RepeatedNames(names)) {
      headerNames_.Add(ProblemKind::SameFactorNames,
                       Problem(1, "factors " + std::to_string(r.earlier + 1) + " and " + std::to_string(r.later + 1) +
                                      " are both named " + Excerpt(names[r.later]) + "."));
    }
  }

  // Levels are told apart by their texts as found, but blanks become underscores afterwards:
  // two levels must not end up with one name, or a save would merge them.
  void CheckLevelNamesDiffer() {
    for (int f = 0; f < factors_; ++f) {
      const LevelList& list = levels_[static_cast<size_t>(f)];
      const auto& raw = list.Names();
      if (std::none_of(raw.begin(), raw.end(), [](std::string_view n) { return n.find(' ') != std::string_view::npos; })) {
        continue;
      }
      std::vector<std::string> names;
      names.reserve(raw.size());
      for (const std::string_view name : raw) names.push_back(FinalName(name));
      for (const RepeatedName& r : RepeatedNames(names)) {
        collected_.Add(ProblemKind::SameLevelNames,
                       Problem(list.FirstLine(r.later), std::string("\"").append(Excerpt(NameText(raw[r.later]))) + "\" and \"" +
                                                            Excerpt(NameText(raw[r.earlier])) + "\" (line " +
                                                            std::to_string(list.FirstLine(r.earlier)) +
                                                            ") would both be level " + Excerpt(names[r.later]) +
                                                            " of factor " + std::to_string(f + 1) + "."));
      }
    }
  }

  void ReadHeader(std::string_view header, const TabPositions& tabs) {
    header_.assign(header);
    headerTabs_ = tabs;
    if (tabs.count < MinTabs || tabs.count > MaxTabs) return;
    factors_ = tabs.count - 1;
    levels_.resize(static_cast<size_t>(factors_));
    totals_ = std::make_unique<ProvisionalTotals>(factors_, fileBytes_);
    if (HasBlankField(header_, headerTabs_)) {
      blankFields_.Add(ProblemKind::BlankField, BlankFieldsText(1));
    } else {
      ReadHeaderNames();
    }
  }

  static std::string BlankFieldsText(int64_t line) {
    return "Ensure that no items are blank in line " + std::to_string(line) + ".";
  }

  // The tab, blank-field and level checks in one walk over the lines. A step's problems only
  // count when every step before it passed, so once a step has found one, the later steps'
  // work is skipped.
  void CheckLines(LineScanner& lines) {
    const int headerTabs = headerTabs_.count;
    std::string_view line;
    TabPositions tabs;
    if (factors_ == 0) {
      // The header alone refuses the file; the lines are only counted.
      while (lines.Next(line, tabs)) {
      }
      return;
    }
    while (lines.Next(line, tabs)) {
      if (line.empty()) continue;
      const int64_t number = lines.Number();
      if (tabs.count != headerTabs) {
        CheckLineTabs(tabs.count, number);
        continue;
      }
      if (tabs_.Any()) continue;
      if (HasBlankField(line, tabs)) {
        blankFields_.Add(ProblemKind::BlankField, BlankFieldsText(number));
        continue;
      }
      if (blankFields_.Any() || headerNames_.Any()) continue;
      CollectLevels(line, tabs, number);
    }
  }

  void CheckLineTabs(int count, int64_t number) {
    if (count < MinTabs) {
      tabs_.Add(ProblemKind::TooFewTabs, "Increase # of tabs per line to 3 or more in line " + std::to_string(number) + ".");
    } else if (count > MaxTabs) {
      tabs_.Add(ProblemKind::TooManyTabs, "Reduce # of tabs per line to 8 or fewer.");
    } else {
      tabs_.Add(ProblemKind::OtherTabCount, "Line " + std::to_string(number) + " should have " + std::to_string(headerTabs_.count) + " tabs.");
    }
  }

  void CollectLevels(std::string_view line, const TabPositions& tabs, int64_t number) {
    std::array<int32_t, MaxFactors> levels{};
    bool known = true;
    for (int f = 0; f < factors_; ++f) {
      const std::string_view name = Field(line, tabs, f + 1);
      int32_t level = levels_[static_cast<size_t>(f)].LevelNumber(name);
      if (level < 0) {
        if (TooLong(name)) {
          collected_.Add(ProblemKind::LongLevelName,
                         Problem(number, TooLongText("the level of factor " + std::to_string(f + 1), NameText(name))));
        }
        level = AddLevel(f, name, number);
      }
      levels[static_cast<size_t>(f)] = level;
      known = known && level >= 0;
    }
    const std::string_view countText = Field(line, tabs, tabs.count);
    int32_t count = 0;
    switch (ParseInt32(countText, count)) {
      case NumberText::Ok:
        if (known) totals_->Add(levels, count);
        break;
      case NumberText::NotInteger:
        collected_.Add(ProblemKind::CountNotInteger,
                       ShownText(countText) + " on line " + std::to_string(number) + " should be an integer.");
        break;
      case NumberText::OutOfRange:
        collected_.Add(ProblemKind::CountOutOfRange, ShownText(countText) + " on line " + std::to_string(number) +
                                                         " is outside the range of counts (-2147483648 to 2147483647).");
        break;
    }
  }

  // Once the levels found make too large a table the file is refused anyway, so no more
  // names are kept (a column of case numbers would otherwise fill the memory); a factor
  // short of two levels still gets them, as its own check depends on it. Returns the new
  // level's number, or -1 when it was not kept.
  int32_t AddLevel(int f, std::string_view name, int64_t line) {
    LevelList& list = levels_[static_cast<size_t>(f)];
    if (list.Size() >= 2) {
      int64_t cells = 1;
      for (int i = 0; i < factors_; ++i) {
        cells *= std::max<int64_t>(levels_[static_cast<size_t>(i)].Size() + (i == f ? 1 : 0), 2);
      }
      if (cells > MaxTableCells) {
        tooLarge_ = true;
        return -1;
      }
    }
    const int32_t level = list.Add(name, line);
    totals_->LevelAdded(f, level);
    return level;
  }

  std::string ShownText(std::string_view text) const { return Excerpt(NameText(text)); }

  std::string NameText(std::string_view text) const { return InEncoding(text, scan_.Encoding().encoding); }

  FileOutcome Build(TConTableRec& table) {
    TConTableRec built;
    built.NFactors = factors_;
    std::array<int64_t, MaxFactors> stride{};
    int64_t cells = 1;
    for (int i = 1; i <= factors_; ++i) {
      const LevelList& list = levels_[static_cast<size_t>(i - 1)];
      built.FactorNames[i] = NameText(Field(header_, headerTabs_, i));
      built.NLevels[i] = list.Size();
      built.LevelNames[i].assign(1, std::string());
      for (const std::string_view name : list.Names()) built.LevelNames[i].push_back(NameText(name));
      stride[static_cast<size_t>(i - 1)] = cells;
      cells *= list.Size();
    }
    built.NCells = static_cast<int32_t>(cells);

    std::vector<int64_t> totals(static_cast<size_t>(cells) + 1, 0);
    totals_->CopyTo(totals, stride);
    totals_.reset();
    if (!CheckTotals(built, totals)) return Failed(cellTotals_);
    built.OBS.assign(totals.begin(), totals.end());

    AssignFactorIDs(built.NFactors, built.FactorNames, built.FactorIDs);
    NamesBlanksToUnderscores(built.NFactors, built.FactorNames, built.NLevels, built.LevelNames);
    table = std::move(built);
    if (Encoding().encoding != TextEncoding::Utf8) Report(EncodingNote(fileName_, Encoding()));
    FileOutcome outcome;
    outcome.ok = true;
    outcome.fileName = BaseName(fileName_);
    return outcome;
  }

  // A cell holds a 32-bit count of 0 or more, or -1 for a structural zero.
  bool CheckTotals(const TConTableRec& built, const std::vector<int64_t>& totals) {
    integer7 levels{};
    levels.fill(1);
    int position = 1;
    for (size_t k = 1; k < totals.size(); ++k, StepLevels(position, levels, built.NLevels, built.NFactors)) {
      const int64_t total = totals[k];
      if (total >= StructuralZero && total <= std::numeric_limits<int32_t>::max()) continue;
      std::string cell;
      for (int i = 1; i <= built.NFactors; ++i) {
        cell += (i > 1 ? ", " : "") + Excerpt(built.FactorNames[i]) + "=" +
                Excerpt(built.LevelNames[i][static_cast<size_t>(levels[i])]);
      }
      cellTotals_.Add(ProblemKind::CellTotal, BaseName(fileName_) + ": the counts of cell " + cell + " add up to " + std::to_string(total) +
                      (total < 0 ? "; a cell holds 0 or more, or -1 for a structural zero."
                                 : ", more than a cell can hold (2147483647)."));
    }
    return !cellTotals_.Any();
  }

  std::string fileName_;
  const ResultsSink& results_;
  size_t blockBytes_;
  uintmax_t fileBytes_ = 0;
  std::string header_;
  TabPositions headerTabs_;
  int factors_ = 0;
  std::vector<LevelList> levels_;
  std::unique_ptr<ProvisionalTotals> totals_;
  bool tooLarge_ = false;
  TextScan scan_;
  StepReports tabs_;
  StepReports blankFields_;
  StepReports headerNames_;
  StepReports collected_;
  StepReports cellTotals_;
};

}  // namespace

FileOutcome ImportTabFile(TConTableRec& table, const std::string& fileName, const ResultsSink& results) {
  return ImportTabFileInBlocks(table, fileName, results, LineBlocks::DefaultBlockBytes);
}

FileOutcome ImportTabFileInBlocks(TConTableRec& table, const std::string& fileName, const ResultsSink& results,
                                  size_t blockBytes) {
  TabImport firstRead(fileName, results, blockBytes, std::nullopt);
  FileOutcome outcome = firstRead.Run(table);
  if (!firstRead.MustReread()) return outcome;
  return TabImport(fileName, results, blockBytes, firstRead.Encoding()).Run(table);
}

std::string TabFileText(const TConTableRec& table) {
  const std::string lineEnd = "\r\n";
  std::string text = "ID";
  for (int i = 1; i <= table.NFactors; ++i) text += '\t' + table.FactorNames[i];
  text += "\tcount" + lineEnd;
  integer7 levels{};
  levels.fill(1);
  int position = 1;
  for (int32_t k = 1; k <= table.NCells; ++k, StepLevels(position, levels, table.NLevels, table.NFactors)) {
    text += std::to_string(k);
    for (int i = 1; i <= table.NFactors; ++i) {
      text += '\t';
      text += table.LevelNames[i][static_cast<size_t>(levels[i])];
    }
    text += '\t' + std::to_string(table.OBS[static_cast<size_t>(k)]) + lineEnd;
  }
  return text;
}

FileOutcome WriteTabFile(const TConTableRec& table, const std::string& fileName) {
  return WriteFileAtomically(fileName, TabFileText(table));
}

}  // namespace qora
