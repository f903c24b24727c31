#pragma once
// Building a new table from typed names and restructuring a working copy of a table without
// losing a count. Every operation either succeeds, leaving the new table and the one results
// line it writes, or is refused with the text of a message box and leaves the table as it was.

#include "core/contable.h"
#include "core/settings.h"

#include <array>
#include <string>
#include <vector>

namespace qora {

// The names of one factor row as typed: the name box and the level-name cells in order.
struct TypedFactorRow {
  std::string factorName;
  std::vector<std::string> levelNames;  // level j at position j - 1
};
using TypedFactorRows = std::array<TypedFactorRow, MaxFactors + 1>;  // rows 1..7; 0 unused

// Removes leading and trailing blanks and control characters.
std::string TrimName(const std::string& typed);

// The message of a table refused for its size; it states the limit.
std::string TableTooLargeMessage();
// The message of an operation whose sums would leave the 32-bit range.
std::string CountTooLargeMessage();

enum class BuildOutcome { Built, NamesRefused, TooManyCells };

// Takes the names of factors 1..NFactors from `rows` into `table` (level counts from
// table.NLevels), trimmed. Writes one results line per missing or over-long name, in factor
// order and within a factor in level order. When every name is there and the product of the
// level counts is within MaxTableCells, assigns the factor identifiers, turns inner blanks
// into underscores and sets NCells; then two factors, or two levels of one factor, that
// share a name are refused with a line each, as a saved file could not tell them apart.
// The counts are not touched.
BuildOutcome TakeAndValidateNames(TConTableRec& table, const TypedFactorRows& rows, const ResultsSink& results);

// A table of `nFactors` factors with the level counts `nLevels`, built from the typed names,
// all counts 0. Names are checked and reported as by TakeAndValidateNames.
BuildOutcome BuildNewTable(int nFactors, const integer7& nLevels, const TypedFactorRows& rows,
                           const ResultsSink& results, TConTableRec& built);

// Outcome of one operation on a working copy.
struct TableOpResult {
  bool done = false;
  std::string refusal;      // the message box text when refused (empty: nothing to show)
  std::string resultsLine;  // the line written when done
};

// What the pick list offers for a move, and where each entry moves to.
struct MoveChoice {
  std::string caption;
  std::string heading;
  std::vector<std::string> entries;
  std::vector<int> targets;  // entry i moves before target i; NFactors or NLevels + 1 is the end
};

// Factor operations. k is the factor that was right-clicked.
TableOpResult DeleteFactor(TConTableRec& work, int k);
MoveChoice FactorMoveChoice(const TConTableRec& work, int k);
TableOpResult MoveFactor(TConTableRec& work, int k, int target);

// Level operations on factor f over the selected levels first..last (1-based).
enum class InsertPlace { Before, AtEnd };
TableOpResult InsertLevels(TConTableRec& work, int f, int first, int last, InsertPlace place);
TableOpResult LumpLevels(TConTableRec& work, int f, int first, int last);
// The refusal of a level delete, or empty when the question may be asked.
std::string LevelDeleteRefusal(const TConTableRec& work, int f, int first, int last);
TableOpResult DeleteLevels(TConTableRec& work, int f, int first, int last);
// The refusal of a level move, or empty when the pick list may open.
std::string LevelMoveRefusal(const TConTableRec& work, int f, int first, int last);
MoveChoice LevelMoveChoice(const TConTableRec& work, int f, int first, int last);
TableOpResult MoveLevels(TConTableRec& work, int f, int first, int last, int target);

// Copying level names first..last of factor f to the factors `targets` (in factor order).
struct CopiedLevelName {
  int factor;
  int level;
};
struct CopyNamesResult {
  std::vector<CopiedLevelName> copied;
  std::string resultsLine;  // empty when no name was copied
};
MoveChoice CopyLevelNamesChoice(const TConTableRec& work, int f, int first, int last);
// The factor numbers of the copy list's entries, in entry order.
std::vector<int> CopyLevelNamesTargets(const TConTableRec& work, int f);
CopyNamesResult CopyLevelNames(TConTableRec& work, int f, int first, int last, const std::vector<int>& targets);

}  // namespace qora
