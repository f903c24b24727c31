#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "models/examine_logic.h"
#include "models/ipf.h"
#include "models/model_workspace.h"
#include "tests/models/model_test_tables.h"

namespace qora {
namespace {

using test::MakeTable;

// A plain IPF written from the textbook description: every slice of every term visited
// through level tuples and cell numbers, measured, then rescaled.
IpfOutcome ReferenceIpf(const TConTableRec& t, const std::vector<FactorMask>& terms, double converge, int maxIter,
                        std::vector<double>& e) {
  const int n = t.NFactors;
  e.assign(static_cast<size_t>(t.NCells) + 1, 1.0);
  e[0] = 0;
  IpfOutcome out;
  for (;;) {
    ++out.passes;
    double d = 0;
    for (const FactorMask term : terms) {
      std::vector<double> s, f;
      std::vector<int> margin(static_cast<size_t>(t.NCells) + 1);
      for (int c = 1; c <= t.NCells; ++c) {
        // The cell's levels, then its margin cell number over the term's factors.
        int rest = c - 1, index = 0, stride = 1;
        for (int k = 1; k <= n; ++k) {
          const int level = rest % t.NLevels[k];
          rest /= t.NLevels[k];
          if ((term >> (k - 1)) & 1) {
            index += level * stride;
            stride *= t.NLevels[k];
          }
        }
        margin[static_cast<size_t>(c)] = index;
        if (s.size() < static_cast<size_t>(stride)) s.resize(static_cast<size_t>(stride)), f.resize(static_cast<size_t>(stride));
      }
      for (int c = 1; c <= t.NCells; ++c) {
        s[static_cast<size_t>(margin[static_cast<size_t>(c)])] += std::max(t.OBS[static_cast<size_t>(c)], 0);
        f[static_cast<size_t>(margin[static_cast<size_t>(c)])] += e[static_cast<size_t>(c)];
      }
      for (size_t m = 0; m < s.size(); ++m) d = std::max(d, std::fabs(s[m] - f[m]));
      for (int c = 1; c <= t.NCells; ++c) {
        const auto m = static_cast<size_t>(margin[static_cast<size_t>(c)]);
        if (t.OBS[static_cast<size_t>(c)] < 0) {
          e[static_cast<size_t>(c)] = 0;
        } else if (f[m] > 0) {
          e[static_cast<size_t>(c)] = s[m] * e[static_cast<size_t>(c)] / f[m];
        }
      }
    }
    out.lastDeviation = d;
    out.converged = d < converge;
    if (out.converged || out.passes > maxIter) return out;
  }
}

// Factor sets of the present terms of a workspace row, in term order.
std::vector<FactorMask> PresentTerms(const ModelWorkspace& ws, int r) {
  std::vector<FactorMask> terms;
  for (int t = 1; t <= ws.NTerms; ++t) {
    if (ws.Status(r + 1, t) <= 0) continue;
    FactorMask m = 0;
    for (const char d : ws.TermDigits[static_cast<size_t>(t)]) m |= FactorMask{1} << (d - '1');
    terms.push_back(m);
  }
  return terms;
}

uint32_t Lcg(uint32_t& x) { return x = static_cast<uint32_t>((16807ULL * x) % 2147483647ULL); }

// Counts below `below` drawn from the sequence that starts at `seed`, then `zeros` cells at
// random set to 0 and `structural` cells to structural zeros: the same table for the same seed.
TConTableRec RandomTable(const std::vector<int>& levels, uint32_t seed, uint32_t below, int zeros, int structural) {
  TConTableRec table = MakeTable(levels, {});
  uint32_t x = seed;
  for (int32_t k = 1; k <= table.NCells; ++k) table.OBS[static_cast<size_t>(k)] = static_cast<int32_t>(Lcg(x) % below);
  for (int k = 0; k < zeros; ++k) table.OBS[1 + Lcg(x) % static_cast<uint32_t>(table.NCells)] = 0;
  for (int k = 0; k < structural; ++k) table.OBS[1 + Lcg(x) % static_cast<uint32_t>(table.NCells)] = -1;
  return table;
}

struct Case {
  const char* name;
  std::vector<int> levels;
  int zeros;       // cells set to 0 at random
  int structural;  // cells set to -1 at random
};

class IpfAgainstReference : public ::testing::TestWithParam<Case> {};

// Holds the fit to vectors of a given width for a scope.
class VectorLimit {
 public:
  explicit VectorLimit(int doubles) : previous_(SetIpfVectorLimit(doubles)) {}
  ~VectorLimit() { SetIpfVectorLimit(previous_); }
  VectorLimit(const VectorLimit&) = delete;
  VectorLimit& operator=(const VectorLimit&) = delete;

 private:
  int previous_;
};

TEST_P(IpfAgainstReference, EveryGeneratedModelHasTheSameFittedCounts) {
  const Case& c = GetParam();
  const TConTableRec table = RandomTable(c.levels, 4711, 30, c.zeros, c.structural);

  ModelWorkspace ws;
  ws.ResetModels(table);
  ws.MakeModels(MakeMode::AllLevels, 1);
  for (const double converge : {0.01, 1e-10}) {
    const int step = std::max(1, ws.LastRow() / 12);  // a spread of the sequence on large tables
    for (int r = 2; r < ws.LastRow(); r += step) {
      const auto terms = PresentTerms(ws, r);
      std::vector<double> reference;
      const IpfOutcome ref = ReferenceIpf(ws.ModelTable, terms, converge, 200, reference);
      // Every vector width the fit can choose, as processors differ in what they have.
      for (const int width : {2, 4, 8}) {
        const VectorLimit limit(width);
        std::vector<double> fast;
        std::vector<int32_t> zeros;
        const IpfOutcome f = FitHierarchical(ws.ModelTable, terms, converge, 200, fast, zeros, nullptr);
        EXPECT_EQ(f.passes, ref.passes) << "row " << r << " width " << width;
        // Every term's misfit counts, whichever way the fit adjusts it.
        EXPECT_NEAR(f.lastDeviation, ref.lastDeviation, 1e-9 * std::max(1.0, ref.lastDeviation))
            << "row " << r << " width " << width;
        for (int32_t k = 1; k <= table.NCells; ++k) {
          const double a = fast[static_cast<size_t>(k)], b = reference[static_cast<size_t>(k)];
          EXPECT_NEAR(a, b, 1e-9 * std::max(1.0, std::fabs(b))) << "row " << r << " cell " << k << " width " << width;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, IpfAgainstReference,
                         ::testing::Values(Case{"TwoByThreeByFour", {2, 3, 4}, 2, 0},
                                           Case{"FourWayWithZeros", {3, 2, 3, 2}, 8, 0},
                                           Case{"FourWayWithStructuralZeros", {2, 3, 2, 3}, 3, 4},
                                           Case{"FiveWay", {2, 3, 2, 2, 3}, 5, 2},
                                           Case{"SevenWay", {2, 2, 3, 2, 2, 2, 2}, 10, 3},
                                           Case{"FiveAndSevenLevels", {5, 7, 2, 3}, 6, 3},
                                           // Lines of six and of five cells along the first factor of
                                           // the fit, eight lines to a vector of totals.
                                           Case{"SixLevelsLast", {2, 2, 2, 6}, 4, 2},
                                           Case{"FiveLevelsLast", {2, 4, 5}, 3, 1},
                                           Case{"FourLevelsLast", {2, 4, 2, 4}, 4, 1},
                                           // Two terms that each leave out one factor, adjusted in
                                           // one sweep: sides of 3 and 4 levels, equal and unequal
                                           // ([CB][CA][BA] on 3 x 4 x 4 has sides 3 and 4).
                                           Case{"PairSidesThreeAndFour", {3, 3, 4, 4, 2}, 6, 2},
                                           Case{"PairSidesUnequal", {3, 4, 4}, 3, 1},
                                           Case{"PairSidesFive", {5, 5, 2, 2}, 4, 2},
                                           Case{"PairSidesSix", {6, 6, 2, 2}, 5, 1},
                                           // 9 x 8 is too large a block to pair: the first three-factor
                                           // term is adjusted alone, and its adjustments are still
                                           // pending on the table when the next two are paired.
                                           Case{"PendingBeforeWholeTablePair", {9, 8, 2, 2}, 10, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds the fit to a number of threads for a scope.
class FitThreads {
 public:
  explicit FitThreads(int threads) : previous_(SetIpfThreads(threads)) {}
  ~FitThreads() { SetIpfThreads(previous_); }
  FitThreads(const FitThreads&) = delete;
  FitThreads& operator=(const FitThreads&) = delete;

 private:
  int previous_;
};

// Tables large enough for their whole-table sweeps to be shared among threads: six factors of
// six levels, and seven factors whose slowest one (five levels) splits into unequal slices.
TEST(IpfThreadsTest, PassesAndFittedCountsAreTheSameToTheLastBitOnAnyNumberOfThreads) {
  for (const std::vector<int>& levels : {std::vector<int>{6, 6, 6, 6, 6, 6}, std::vector<int>{3, 4, 5, 6, 5, 4, 5}}) {
    const TConTableRec table = RandomTable(levels, 977, 12, 0, 20);
    ModelWorkspace ws;
    ws.ResetModels(table);
    ws.MakeModels(MakeMode::AllLevels, 1);
    // The largest terms first: their pair and column sweeps run on the whole table.
    for (const int r : {2, 3, ws.LastRow() / 2}) {
      const auto terms = PresentTerms(ws, r);
      std::vector<double> alone;
      std::vector<int32_t> zeros;
      IpfOutcome one;
      {
        const FitThreads threads(1);
        one = FitHierarchical(ws.ModelTable, terms, 0.01, 50, alone, zeros, nullptr);
      }
      for (const int count : {2, 3}) {
        const FitThreads threads(count);
        std::vector<double> shared;
        const IpfOutcome many = FitHierarchical(ws.ModelTable, terms, 0.01, 50, shared, zeros, nullptr);
        EXPECT_EQ(many.passes, one.passes) << "row " << r << " threads " << count;
        EXPECT_EQ(many.lastDeviation, one.lastDeviation) << "row " << r << " threads " << count;
        EXPECT_EQ(shared, alone) << "row " << r << " threads " << count;
      }
    }
  }
}

// Fits one after the other in one storage, as a worker fits its rows: larger and smaller
// tables, and models whose margins and levels differ, each give the bits of a fit in fresh
// storage, whatever the fits before it left behind.
TEST(IpfTest, StorageLeftByEarlierFitsGivesTheSameBitsAsFreshStorage) {
  IpfScratch shared;
  for (const std::vector<int>& levels :
       {std::vector<int>{3, 4, 5, 6, 5}, std::vector<int>{2, 3, 4}, std::vector<int>{6, 5, 4, 3, 2, 2}}) {
    const TConTableRec table = RandomTable(levels, 31, 9, 0, 6);
    ModelWorkspace ws;
    ws.ResetModels(table);
    ws.MakeModels(MakeMode::AllLevels, 1);
    for (int r = 2; r < ws.LastRow(); ++r) {
      const auto terms = PresentTerms(ws, r);
      std::vector<double> fresh, reused;
      std::vector<int32_t> freshZeros, reusedZeros;
      std::vector<bool> freshInDf(static_cast<size_t>(table.NCells) + 1, true), reusedInDf = freshInDf;
      const IpfOutcome a = FitHierarchical(ws.ModelTable, terms, 0.01, 50, fresh, freshZeros, &freshInDf);
      const IpfOutcome b =
          FitHierarchical(ws.ModelTable, terms, 0.01, 50, reused, reusedZeros, &reusedInDf, shared);
      EXPECT_EQ(b.passes, a.passes) << "row " << r;
      EXPECT_EQ(b.lastDeviation, a.lastDeviation) << "row " << r;
      EXPECT_EQ(reused, fresh) << "row " << r;
      EXPECT_EQ(reusedZeros, freshZeros) << "row " << r;
      EXPECT_EQ(reusedInDf, freshInDf) << "row " << r;
    }
  }
}

TEST(IpfTest, ThreeTwoFactorTermsNeedThreePasses) {
  const TConTableRec table = MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10});
  ModelWorkspace ws;
  ws.ResetModels(table);
  ws.MakeModels(MakeMode::AllLevels, 1);
  for (const double converge : {0.01, 0.05, 0.10}) {
    TQoraSettings settings;
    settings.Converge = converge;
    const IpfOutcome outcome = ws.FitModel(2, settings);
    EXPECT_EQ(outcome.passes, 3);
    EXPECT_TRUE(outcome.converged);
    EXPECT_NEAR(outcome.lastDeviation, 0.006, 0.002);
  }
  const auto inCopyOrder = CopyExpected(ws.ModelsCopy, ws.ModelTable, ws.ModelExpected);
  const double fitted[] = {10.6, 14.4, 17.4, 20.6, 21.4, 15.6, 30.6, 19.4};
  for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(inCopyOrder[k + 1], fitted[k], 0.05) << k;
  EXPECT_NEAR(ws.ComputeG2(), 42.85, 0.01);
}

TEST(IpfTest, SaturatedEmptyAndIndependenceModels) {
  ModelWorkspace ws;
  ws.ResetModels(MakeTable({2, 2}, {10, 0, 5, -1}));
  ws.MakeModels(MakeMode::AllLevels, 1);  // rows: BA, B A, A, 0
  TQoraSettings settings;
  settings.MaxIterations = 10;
  IpfOutcome outcome = ws.FitModel(1, settings);
  EXPECT_EQ(outcome.passes, 0);
  EXPECT_EQ(ws.ModelExpected, (std::vector<double>{0, 10, 5, 0, -1})) << "model table order";

  // The model "0": the 15 cases over the three cells that can hold them, none in the structural zero.
  outcome = ws.FitModel(4, settings);
  EXPECT_EQ(ws.ModelExpected, (std::vector<double>{0, 5, 5, 5, 0}));

  ws.ResetModels(MakeTable({2, 2}, {10, 0, 5, 5}));
  ws.MakeModels(MakeMode::AllLevels, 1);
  ws.FitModel(4, settings);
  EXPECT_EQ(ws.ModelExpected, (std::vector<double>{0, 5, 5, 5, 5}));
  outcome = ws.FitModel(2, settings);
  EXPECT_EQ(outcome.passes, 2) << "exact after the first pass, confirmed by the second";
  EXPECT_TRUE(outcome.converged);
}

TEST(IpfTest, MaxIterationsZeroMakesOnePassAndReportsNonConvergence) {
  ModelWorkspace ws;
  ws.ResetModels(MakeTable({2, 2, 2}, {20, 5, 8, 30, 12, 25, 40, 10}));
  ws.MakeModels(MakeMode::AllLevels, 1);
  TQoraSettings settings;
  settings.MaxIterations = 0;
  const IpfOutcome outcome = ws.FitModel(2, settings);
  EXPECT_EQ(outcome.passes, 1);
  EXPECT_FALSE(outcome.converged);
  EXPECT_NEAR(outcome.lastDeviation, 48, 1e-9);
}

TEST(IpfTest, ZeroMarginsAndStructuralZeros) {
  // A has three levels, the third empty; one structural zero elsewhere.
  ModelWorkspace ws;
  ws.ResetModels(MakeTable({3, 2}, {10, -1, 0, 30, 40, 0}));
  ws.MakeModels(MakeMode::AllLevels, 1);  // row 2: [B][A] (model factors reversed)
  ws.TermZeroMargins.assign(4, 0);
  ws.CellInDf.assign(7, true);
  TQoraSettings settings;
  ws.FitModel(2, settings);
  // Model cells: B fastest. Copy cell (a, b) sits at model cell (b, a).
  EXPECT_EQ(ws.TermZeroMargins[3], 1);  // term A: its third level
  EXPECT_EQ(ws.TermZeroMargins[2], 0);
  EXPECT_EQ(ws.CellInDf, (dynBoolean{true, true, true, true, true, false, false}));
  EXPECT_EQ(ws.ModelExpected[5], 0);
  EXPECT_EQ(ws.ModelExpected[6], 0);
  EXPECT_EQ(ws.ModelExpected[3], 0) << "structural zero";
}

}  // namespace
}  // namespace qora
