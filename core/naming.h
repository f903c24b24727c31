#pragma once
// Naming rules: one-character factor identifiers and names without blanks.

#include "core/contable.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qora {

// Gives factors 1..n distinct one-character identifiers (whole UTF-8 characters).
bool AssignFactorIDs(int n, const string7& FactorNames, char07& FactorIDs);

// Every space becomes an underscore; tabs and other characters stay.
void BlanksToUnderscores(std::string& s);

// Applies BlanksToUnderscores to factor names 1..n and their level names 1..NLevels[i].
void NamesBlanksToUnderscores(int n, string7& FactorNames, const integer7& NLevels, string7dyn& LevelNames);

// The first whole UTF-8 character of s (empty for an empty string).
std::string FirstUtf8Char(const std::string& s);

// Names longer than this are refused wherever a table gets them: no grid or list can show
// them, and a name of megabytes would stall every window that does.
constexpr size_t MaxNameChars = 255;
bool NameTooLong(std::string_view name);

// Two names that are the same, by their positions in a list (counted from 0).
struct RepeatedName {
  size_t earlier;
  size_t later;
};
// Every name equal to an earlier one, paired with the first of them, in list order.
std::vector<RepeatedName> RepeatedNames(std::span<const std::string> names);

// A table whose factors, factor identifiers or levels within one factor share a name cannot
// be told apart in its grids, its model notation or its files: a case file would merge two
// such levels on the next open.
enum class ClashKind { FactorID, FactorName, LevelName };
struct NameClash {
  ClashKind kind;
  int factor;   // the later factor, or for level names the factor
  int earlier;  // the earlier factor, or for level names the earlier level
  int level;    // for level names the later level
  std::string name;
};
// Every clash of the table, factor by factor: identifiers, names, then level names.
std::vector<NameClash> NameClashes(const TConTableRec& table);

}  // namespace qora
