#pragma once
// Model terms and their notation: the table models are fitted on (factors reversed), the
// numbered term list, the model store's fixed bounds and the ways a model is written.

#include <array>
#include <cstdint>
#include <string>

#include "core/contable.h"

namespace qora {

// Number of non-empty terms, by number of factors (index 0 and 1 unused).
constexpr std::array<int, MaxFactors + 1> TermCountByFactors = {0, 1, 3, 7, 15, 31, 63, 127};

// Bounds of the model store: term indices 1..128 (127 terms and the "0" term), slots 0..129
// (scratch, base model and up to 128 grid rows).
constexpr int MaxTermIndex = 128;
constexpr int ModelSlotCount = 130;

// Status of a term in a model.
enum TermStatus : int32_t { Absent = 0, Generating = 1, Implied = 2, Marked = 3 };

// Index of the last term of size s when there are n factors (1 <= s <= n <= 7): the sum of
// C(n, k) for k = s..n. 0 outside that range.
int LevelLastTerm(int s, int n);

// The table with its factor order reversed: model factor i is factor NFactors + 1 - i of the
// copy, and every count moves to the cell of its reversed level tuple.
void BuildModelTable(const TConTableRec& copy, TConTableRec& model);

// Terms 1..NTerms: the non-empty factor sets, largest first, then in lexicographic order of
// their ascending factor numbers; term NTerms + 1 is the empty term "0". Both lists get
// NTerms + 2 entries (entry 0 empty).
void BuildTermList(const TConTableRec& model, int& NTerms, dynString& TermLetters, dynString& TermDigits);

// "CB CA " becomes "[CB][CA]"; "0" becomes "[0]".
std::string BracketNotation(const std::string& text);

}  // namespace qora
