/*
 * Checks typed names for a new table and restructures an existing one, carrying its counts into
 * the new cells. The operations that change the shape or order fill a copy called next while
 * reading the unchanged table through old, set its level counts and cell number, then let
 * WalkCells move the counts. Done replaces the caller's table at the very end, so a refused
 * operation leaves it as it was. Copying level names touches no counts and edits the table in
 * place. Factors, levels and cells are numbered from 1, and slot 0 of their arrays is filler.
 */
#include "tables/table_ops.h"

#include "core/naming.h"

#include <cstdio>
#include <limits>
#include <utility>

namespace qora {

namespace {

constexpr int32_t MaxCount = std::numeric_limits<int32_t>::max();

size_t At(int i) { return static_cast<size_t>(i); }

// A format with one placeholder simply ignores b. Text beyond 95 characters is cut off, so names
// of free length are appended outside this helper.
std::string Formatted(const char* format, int a, int b = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// How a walked count enters its new cell.
enum class Transfer { Store, Accumulate };

// Rebuilds next.OBS from old.OBS. `map` turns an old level tuple into a new one, or returns
// false for a cell that is dropped. Old cell numbers and tuples advance together, factor 1
// fastest. False when an accumulated count would leave the 32-bit range.
template <typename Map>
bool WalkCells(const TConTableRec& old, TConTableRec& next, Transfer transfer, Map map) {
  // NLevels, NFactors and NCells of next must already describe the new shape. Cells that no old
  // cell maps to keep the zero set here.
  next.OBS.assign(At(next.NCells) + 1, 0);
  integer7 oldLevels{};
  integer7 newLevels{};
  for (int i = 1; i <= old.NFactors; ++i) oldLevels[At(i)] = 1;
  int position = 1;
  for (int32_t oldCell = 1; oldCell <= old.NCells; ++oldCell) {
    if (map(oldLevels, newLevels)) {
      // The cell number is computed with the new level counts, because the same tuple can have
      // another number in the old shape.
      const int32_t newCell = CellIndex(newLevels, next.NLevels, next.NFactors);
      const int32_t count = old.OBS[At(oldCell)];
      int32_t& target = next.OBS[At(newCell)];
      if (transfer == Transfer::Store) {
        target = count;
      } else if (target < 0 || count < 0) {
        // A negative value is a mark, not a quantity, so it must not enter the sum. One marked
        // cell turns the whole merged cell into a structural zero.
        target = StructuralZero;
      } else {
        // The sum is formed in 64 bits so that it can be compared before it is narrowed:
        // 2147483647 + 1 gives 2147483648 and is refused. next is then only partly filled and has
        // to be discarded.
        const int64_t sum = static_cast<int64_t>(target) + count;
        if (sum > MaxCount) return false;
        target = static_cast<int32_t>(sum);
      }
    }
    // This step also runs for dropped cells; otherwise the tuple would fall behind oldCell and
    // later counts would land in wrong cells.
    StepLevels(position, oldLevels, old.NLevels, old.NFactors);
  }
  return true;
}

// Sets NCells from the level counts; false when the table would be too large.
bool SetCellCount(TConTableRec& table) {
  // The product is held in 64 bits and checked before it is narrowed. On refusal NCells keeps its
  // previous value.
  const int64_t cells = CellCountOf(table.NLevels, table.NFactors);
  if (cells < 0 || cells > MaxTableCells) return false;
  table.NCells = static_cast<int32_t>(cells);
  return true;
}

// An empty message is used where the arguments are out of range, as opposed to a request the user
// can be told about.
TableOpResult Refused(std::string message) { return TableOpResult{false, std::move(message), {}}; }

// Callers build the line from old, which refers to the same object as work. The line therefore has
// to be a finished string before the assignment here replaces those names.
TableOpResult Done(TConTableRec& work, TConTableRec&& next, std::string line) {
  work = std::move(next);
  return TableOpResult{true, {}, std::move(line)};
}

const std::string& LevelName(const TConTableRec& table, int f, int level) { return table.LevelNames[At(f)][At(level)]; }

// "A2" or "A2-A4": the names of a selected block of levels.
std::string BlockName(const TConTableRec& table, int f, int first, int last) {
  std::string name = LevelName(table, f, first);
  if (first < last) name += "-" + LevelName(table, f, last);
  return name;
}

bool ValidLevelRange(const TConTableRec& work, int f, int first, int last) {
  return f >= 1 && f <= work.NFactors && first >= 1 && first <= last && last <= work.NLevels[At(f)];
}

// Makes `table`'s level names of factor f the names of `old` at old levels order[1..].
void ReorderLevelNames(TConTableRec& table, const TConTableRec& old, int f, const std::vector<int>& order) {
  // Slot 0 of order is filler, so names gets the same 1-based layout as the table. With order 0,
  // 2, 1 the first two names change places.
  dynString names(order.size());
  for (size_t q = 1; q < order.size(); ++q) names[q] = LevelName(old, f, order[q]);
  table.LevelNames[At(f)] = std::move(names);
}

}  // namespace

std::string TrimName(const std::string& typed) {
  // Control characters such as tabs count as blank too. The unsigned cast keeps bytes above 127,
  // as in UTF-8 text, from comparing as negative and being trimmed away.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t begin = 0;
  size_t end = typed.size();
  while (begin < end && blank(typed[begin])) ++begin;
  while (end > begin && blank(typed[end - 1])) --end;
  return typed.substr(begin, end - begin);
}

std::string TableTooLargeMessage() {
  return "Table too large: a table may have at most " + std::to_string(MaxTableCells) + " cells.";
}

std::string CountTooLargeMessage() {
  return "A count would exceed " + std::to_string(MaxCount) + ", the largest count a table can hold.";
}

// Expects NFactors and NLevels to be set, and fills in names, cell count and factor IDs. Empty and
// overlong names are reported one by one instead of stopping at the first, so the user sees them
// together. The table is written to even when the names are refused, so callers should pass one
// they can throw away.
BuildOutcome TakeAndValidateNames(TConTableRec& table, const TypedFactorRows& rows, const ResultsSink& results) {
  bool namesOK = true;
  const std::string limit = std::to_string(MaxNameChars);
  for (int i = 1; i <= table.NFactors; ++i) {
    const TypedFactorRow& row = rows[At(i)];
    table.FactorNames[At(i)] = TrimName(row.factorName);
    if (table.FactorNames[At(i)].empty()) {
      results(Formatted("Provide factor name, factor #%d", i));
      namesOK = false;
    } else if (NameTooLong(table.FactorNames[At(i)])) {
      results("Shorten factor name to " + limit + Formatted(" characters, factor #%d", i));
      namesOK = false;
    }
    dynString& levels = table.LevelNames[At(i)];
    levels.assign(At(table.NLevels[At(i)]) + 1, std::string());
    for (int j = 1; j <= table.NLevels[At(i)]; ++j) {
      // Typed names are 0-based and table names 1-based. If fewer names were typed than there are
      // levels, the rest stay empty and are reported just below.
      if (At(j - 1) < row.levelNames.size()) levels[At(j)] = TrimName(row.levelNames[At(j - 1)]);
      if (levels[At(j)].empty()) {
        results(Formatted("Provide level name, factor #%d, level #%d", i, j));
        namesOK = false;
      } else if (NameTooLong(levels[At(j)])) {
        results("Shorten level name to " + limit + Formatted(" characters, factor #%d, level #%d", i, j));
        namesOK = false;
      }
    }
  }
  // Name faults are returned ahead of the size check, so a table with both kinds of fault is
  // reported as NamesRefused.
  if (!namesOK) return BuildOutcome::NamesRefused;
  if (!SetCellCount(table)) return BuildOutcome::TooManyCells;
  AssignFactorIDs(table.NFactors, table.FactorNames, table.FactorIDs);
  NamesBlanksToUnderscores(table.NFactors, table.FactorNames, table.NLevels, table.LevelNames);
  // Only once blanks are underscores do the names read as they will be saved.
  const std::vector<NameClash> clashes = NameClashes(table);
  for (const NameClash& clash : clashes) {
    if (clash.kind == ClashKind::FactorName) {
      results(Formatted("Factor names must differ, factors #%d and #%d", clash.earlier, clash.factor));
    } else if (clash.kind == ClashKind::LevelName) {
      results(Formatted("Level names must differ, factor #%d, levels #%d", clash.factor, clash.earlier) +
              Formatted(" and #%d", clash.level));
    }
  }
  return clashes.empty() ? BuildOutcome::Built : BuildOutcome::NamesRefused;
}

BuildOutcome BuildNewTable(int nFactors, const integer7& nLevels, const TypedFactorRows& rows,
                           const ResultsSink& results, TConTableRec& built) {
  // The table is assembled in a local, so built keeps its former content unless everything
  // succeeds.
  TConTableRec table;
  table.NFactors = nFactors;
  for (int i = 1; i <= nFactors; ++i) table.NLevels[At(i)] = nLevels[At(i)];
  const BuildOutcome outcome = TakeAndValidateNames(table, rows, results);
  if (outcome != BuildOutcome::Built) return outcome;
  // Counts are allocated only once the size is known to be within the limit.
  table.OBS.assign(At(table.NCells) + 1, 0);
  built = std::move(table);
  return outcome;
}

// ---- Factor operations ----

TableOpResult DeleteFactor(TConTableRec& work, int k) {
  if (work.NFactors <= 2) return Refused("Leave at least two factors");
  if (k < 1 || k > work.NFactors) return Refused({});
  const TConTableRec& old = work;
  TConTableRec next = work;
  next.NFactors = old.NFactors - 1;
  // q counts the factors kept and falls one behind i after k. Deleting factor 2 of 3 copies 1 to 1
  // and 3 to 2.
  for (int i = 1, q = 1; i <= old.NFactors; ++i) {
    if (i == k) continue;
    next.FactorNames[At(q)] = old.FactorNames[At(i)];
    next.FactorIDs[At(q)] = old.FactorIDs[At(i)];
    next.NLevels[At(q)] = old.NLevels[At(i)];
    next.LevelNames[At(q)] = old.LevelNames[At(i)];
    ++q;
  }
  SetCellCount(next);  // smaller than the old table, so always within the limit
  // Old cells that differ only in the level of factor k get the same new tuple, so their counts
  // add up. Deleting the middle factor of a 2 x 3 x 2 table turns 12 cells into 4, each the sum of
  // three.
  const bool fits = WalkCells(old, next, Transfer::Accumulate, [&](const integer7& from, integer7& to) {
    for (int i = 1, q = 1; i <= old.NFactors; ++i) {
      if (i != k) to[At(q++)] = from[At(i)];
    }
    return true;
  });
  if (!fits) return Refused(CountTooLargeMessage());
  return Done(work, std::move(next), "Delete factor " + old.FactorNames[At(k)]);
}

// Reads factor k without a range check, so k must be valid. Entries and targets are filled in
// step, so that a position in one fits the other.
MoveChoice FactorMoveChoice(const TConTableRec& work, int k) {
  MoveChoice choice;
  choice.caption = "Move Factor";
  choice.heading = "Move " + work.FactorNames[At(k)];
  for (int i = 1; i <= work.NFactors; ++i) {
    // Placing factor k before itself or before its right neighbour would change nothing. With four
    // factors and k = 2 the targets are 1, 4 and 5, where 5 means the end.
    if (i == k || i == k + 1) continue;
    choice.entries.push_back("before " + work.FactorNames[At(i)]);
    choice.targets.push_back(i);
  }
  if (k != work.NFactors) {
    choice.entries.emplace_back("to end");
    choice.targets.push_back(work.NFactors + 1);
  }
  return choice;
}

TableOpResult MoveFactor(TConTableRec& work, int k, int target) {
  const int n = work.NFactors;
  if (k < 1 || k > n || target < 1 || target > n + 1) return Refused({});
  std::vector<int> order{0};  // new factor q is old factor order[q]
  // Running to n + 1 lets the end be treated as one more place to insert before. With n = 4, k = 1
  // and target 4 the order becomes 2, 3, 1, 4.
  for (int f = 1; f <= n + 1; ++f) {
    if (f == target) order.push_back(k);
    if (f != k && f <= n) order.push_back(f);
  }
  const TConTableRec& old = work;
  TConTableRec next = work;
  for (int q = 1; q <= n; ++q) {
    const size_t from = At(order[At(q)]);
    next.FactorNames[At(q)] = old.FactorNames[from];
    next.FactorIDs[At(q)] = old.FactorIDs[from];
    next.NLevels[At(q)] = old.NLevels[from];
    next.LevelNames[At(q)] = old.LevelNames[from];
  }
  // Reordering gives each old cell a new cell of its own, so counts are stored rather than added
  // and the result, which reports overflow, can be ignored.
  WalkCells(old, next, Transfer::Store, [&](const integer7& from, integer7& to) {
    for (int q = 1; q <= n; ++q) to[At(q)] = from[At(order[At(q)])];
    return true;
  });
  std::string line = "Move factor " + old.FactorNames[At(k)];
  line += target > n ? std::string(" to the end") : " before factor " + old.FactorNames[At(target)];
  return Done(work, std::move(next), std::move(line));
}

// ---- Level operations ----

TableOpResult InsertLevels(TConTableRec& work, int f, int first, int last, InsertPlace place) {
  if (!ValidLevelRange(work, f, first, last)) return Refused({});
  const TConTableRec& old = work;
  // As many levels are inserted as are selected.
  const int n = last - first + 1;
  const int oldCount = old.NLevels[At(f)];
  TConTableRec next = work;
  next.NLevels[At(f)] = oldCount + n;
  if (!SetCellCount(next)) return Refused(TableTooLargeMessage());

  // Insertion at the end ignores where the selection lies and takes just its length.
  const int firstNew = place == InsertPlace::Before ? first : oldCount + 1;
  dynString names(At(oldCount + n) + 1);
  // With three levels and 2 to 3 selected, inserting before moves old levels 2 and 3 to 4 and 5,
  // which frees 2 and 3 for the new ones.
  for (int v = 1; v <= oldCount; ++v) names[At(v < firstNew ? v : v + n)] = LevelName(old, f, v);
  // The number in a generated name is the level's new position. The f - 1 is needed because the
  // default names are indexed from 0.
  for (int v = firstNew; v < firstNew + n; ++v) names[At(v)] = "~" + DefaultFactorNames[At(f - 1)] + std::to_string(v);
  next.LevelNames[At(f)] = std::move(names);

  // No old tuple maps to an inserted level, so the new cells keep the zero that WalkCells starts
  // with.
  WalkCells(old, next, Transfer::Store, [&](const integer7& from, integer7& to) {
    to = from;
    if (from[At(f)] >= firstNew) to[At(f)] = from[At(f)] + n;
    return true;
  });
  const std::string line = place == InsertPlace::Before
                               ? "Insert new level before " + LevelName(old, f, first)
                               : std::string("Insert new level at end");
  return Done(work, std::move(next), line + " for factor " + old.FactorNames[At(f)]);
}

TableOpResult LumpLevels(TConTableRec& work, int f, int first, int last) {
  if (!ValidLevelRange(work, f, first, last)) return Refused({});
  if (first == last) return Refused("Select more than one level for lump");
  const TConTableRec& old = work;
  const int n = last - first + 1;
  const int oldCount = old.NLevels[At(f)];
  // Lumping everything would leave the factor with a single level.
  if (n == oldCount) return Refused("Cannot lump all levels (delete factor instead?)");
  TConTableRec next = work;
  next.NLevels[At(f)] = oldCount - n + 1;
  SetCellCount(next);

  // The block collapses onto its first level and later levels close the gap. With five levels and
  // 2 to 4 lumped, n is 3, levels 2, 3 and 4 become 2, and level 5 becomes 3.
  auto newLevel = [&](int L) { return L < first ? L : (L <= last ? first : L - n + 1); };
  dynString names(At(next.NLevels[At(f)]) + 1);
  for (int v = 1; v <= oldCount; ++v) names[At(newLevel(v))] = LevelName(old, f, v);
  // Has to follow the loop, which writes the name of each lumped level into this same slot.
  names[At(first)] = "~lumped";
  next.LevelNames[At(f)] = std::move(names);

  // The lumped levels share their target cells, so this walk adds counts and can fail on a sum
  // that is too large.
  const bool fits = WalkCells(old, next, Transfer::Accumulate, [&](const integer7& from, integer7& to) {
    to = from;
    to[At(f)] = newLevel(from[At(f)]);
    return true;
  });
  if (!fits) return Refused(CountTooLargeMessage());
  return Done(work, std::move(next),
              "Lump level " + LevelName(old, f, first) + " to " + LevelName(old, f, last) + " for factor " +
                  old.FactorNames[At(f)]);
}

std::string LevelDeleteRefusal(const TConTableRec& work, int f, int first, int last) {
  // Of four levels two may go, since 2 remain; deleting three would leave 1 and is refused. An
  // empty string means the deletion is allowed.
  if (work.NLevels[At(f)] - (last - first + 1) > 1) return {};
  return "A factor needs to leave at least 2 levels. If you want to delete the factor, follow instructions below.";
}

TableOpResult DeleteLevels(TConTableRec& work, int f, int first, int last) {
  if (!ValidLevelRange(work, f, first, last)) return Refused({});
  if (std::string refusal = LevelDeleteRefusal(work, f, first, last); !refusal.empty()) return Refused(refusal);
  const TConTableRec& old = work;
  const int n = last - first + 1;
  const int oldCount = old.NLevels[At(f)];
  TConTableRec next = work;
  next.NLevels[At(f)] = oldCount - n;
  SetCellCount(next);

  dynString names(At(oldCount - n) + 1);
  // Names inside the block match neither test and drop out; those after it move down by n.
  for (int v = 1; v <= oldCount; ++v) {
    if (v < first) names[At(v)] = LevelName(old, f, v);
    if (v > last) names[At(v - n)] = LevelName(old, f, v);
  }
  next.LevelNames[At(f)] = std::move(names);

  WalkCells(old, next, Transfer::Store, [&](const integer7& from, integer7& to) {
    const int L = from[At(f)];
    // The counts of deleted levels are dropped, not added to a neighbour, so the table's total can
    // shrink, unlike with a lump.
    if (L >= first && L <= last) return false;
    to = from;
    if (L > last) to[At(f)] = L - n;
    return true;
  });
  return Done(work, std::move(next),
              "Delete level " + LevelName(old, f, first) + " to " + LevelName(old, f, last) + " for factor " +
                  old.FactorNames[At(f)]);
}

std::string LevelMoveRefusal(const TConTableRec& work, int f, int first, int last) {
  // A block that covers the whole factor has no other level to be moved past.
  if (last - first + 1 >= work.NLevels[At(f)]) return "Can't move all levels.";
  return {};
}

MoveChoice LevelMoveChoice(const TConTableRec& work, int f, int first, int last) {
  MoveChoice choice;
  choice.caption = "Move Level";
  choice.heading = "Move " + BlockName(work, f, first, last);
  const int count = work.NLevels[At(f)];
  for (int l = 1; l <= count; ++l) {
    // Skips the block itself and the level right after it, since the block already stands before
    // that one. With five levels and 2 to 3 selected the targets are 1, 5 and 6, where 6 means the
    // end.
    if (l >= first && l <= last + 1) continue;
    choice.entries.push_back("before " + LevelName(work, f, l));
    choice.targets.push_back(l);
  }
  if (last < count) {
    choice.entries.emplace_back("to end");
    choice.targets.push_back(count + 1);
  }
  return choice;
}

TableOpResult MoveLevels(TConTableRec& work, int f, int first, int last, int target) {
  if (!ValidLevelRange(work, f, first, last)) return Refused({});
  if (std::string refusal = LevelMoveRefusal(work, f, first, last); !refusal.empty()) return Refused(refusal);
  const TConTableRec& old = work;
  const int count = old.NLevels[At(f)];
  if (target < 1 || target > count + 1) return Refused({});
  std::vector<int> order{0};  // new level q is old level order[q]
  // The block goes in whole when l reaches the target, and its own levels are skipped elsewhere.
  // Moving 2 to 3 before 5 gives the order 1, 4, 2, 3, 5. A target inside the block leaves the
  // order unchanged.
  for (int l = 1; l <= count + 1; ++l) {
    if (l == target) {
      for (int v = first; v <= last; ++v) order.push_back(v);
    }
    if ((l < first || l > last) && l <= count) order.push_back(l);
  }
  // The names need the old level for a new position, while the cell walk needs the reverse, so the
  // order is inverted. For 1, 4, 2, 3, 5 old level 4 becomes 2, and old levels 2 and 3 become 3
  // and 4.
  std::vector<int> newLevelOf(order.size());
  for (size_t q = 1; q < order.size(); ++q) newLevelOf[At(order[q])] = static_cast<int>(q);

  // Level counts and the number of cells stay as copied, because a move only permutes the levels
  // of one factor.
  TConTableRec next = work;
  ReorderLevelNames(next, old, f, order);
  WalkCells(old, next, Transfer::Store, [&](const integer7& from, integer7& to) {
    to = from;
    to[At(f)] = newLevelOf[At(from[At(f)])];
    return true;
  });
  std::string line = "Move " + BlockName(old, f, first, last);
  line += target <= count ? " before " + LevelName(old, f, target)
                          : " to the end for factor " + old.FactorNames[At(f)];
  return Done(work, std::move(next), std::move(line));
}

MoveChoice CopyLevelNamesChoice(const TConTableRec& work, int f, int first, int last) {
  MoveChoice choice;
  choice.caption = "Copy Level Names";
  choice.heading = "Copy " + BlockName(work, f, first, last) + " from " + work.FactorNames[At(f)];
  // Uses the same target list that CopyLevelNamesTargets gives other callers, so the entries keep
  // its order.
  for (const int i : CopyLevelNamesTargets(work, f)) {
    choice.entries.push_back("to factor " + work.FactorNames[At(i)]);
    choice.targets.push_back(i);
  }
  return choice;
}

std::vector<int> CopyLevelNamesTargets(const TConTableRec& work, int f) {
  std::vector<int> targets;
  for (int i = 1; i <= work.NFactors; ++i) {
    if (i != f) targets.push_back(i);
  }
  return targets;
}

// Works on the table directly, as neither shape nor counts change. An invalid level range returns
// an empty result and leaves the names alone.
CopyNamesResult CopyLevelNames(TConTableRec& work, int f, int first, int last, const std::vector<int>& targets) {
  CopyNamesResult result;
  if (!ValidLevelRange(work, f, first, last)) return result;
  for (const int j : targets) {
    if (j < 1 || j > work.NFactors || j == f) continue;
    // Names go to the same level numbers in the target, as far as it has them. Copying levels 2 to
    // 4 into a factor with three levels fills just 2 and 3.
    for (int k = first; k <= last && k <= work.NLevels[At(j)]; ++k) {
      work.LevelNames[At(j)][At(k)] = LevelName(work, f, k);
      result.copied.push_back({j, k});
    }
  }
  // With nothing copied the results line stays empty, for instance when the targets have fewer
  // levels than first.
  if (result.copied.empty()) return result;
  std::string line = first == last ? "Copy level name " + LevelName(work, f, first)
                                   : "Copy level names " + BlockName(work, f, first, last);
  line += " from factor " + work.FactorNames[At(f)] + " to ";
  for (const int j : targets) line += work.FactorNames[At(j)] + ", ";
  result.resultsLine = std::move(line);
  return result;
}

}  // namespace qora
