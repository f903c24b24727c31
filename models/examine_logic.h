#pragma once
// The cell-by-cell view of one fitted model: statistics of a cell, slice stepping and the
// written blocks of the examine-model window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/contable.h"

namespace qora {

enum ExamineStat : int { JointFrequency = 0, ExpectedFrequency = 1, RawResidual = 2, StandardizedResidual = 3 };

extern const std::array<std::string, 4> ExamineStatCodes;
extern const std::array<std::string, 4> ExamineStatNames;

// The fitted counts (in the model table's order, factors reversed) in the order of the
// table's own cells; NCells + 1 entries, entry 0 unused.
std::vector<double> CopyExpected(const TConTableRec& copy, const TConTableRec& model, const std::vector<double>& modelExpected);

// The text of one statistic for a cell with count o and expected count e; "*" for a
// structural zero.
std::string ExamineStatText(int stat, int32_t o, double e, int digitsRaw, int digitsAdj);

// Texts as wide as the widest the grid shows for any slice in statistic `stat`, digits being
// equally wide: those of the statistic's least and greatest value, and, for the joint
// frequencies, the largest column total of any slice.
std::vector<std::string> WidestExamineTexts(const TConTableRec& table, const std::vector<double>& expected, int stat,
                                            int digitsRaw, int digitsAdj);

// Slice factors are 1..NFactors-2 of the table; the last of them varies fastest. Both return
// false (and change nothing) at the last or first slice.
bool NextSlice(const TConTableRec& table, integer7& levels);
bool PriorSlice(const TConTableRec& table, integer7& levels);

// Every slice with every checked statistic, as written to the results after the heading
// lines; `checked` lists statistics in check-box order.
std::vector<std::string> ExamineStatsLines(const TConTableRec& table, const std::vector<double>& expected,
                                           const std::vector<int>& checked, const std::string& modelBrackets,
                                           const std::string& fileName, int digitsRaw, int digitsAdj);

}  // namespace qora
