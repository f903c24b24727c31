#include "twoway/association.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/stat_text.h"
#include "tests/twoway/table_maker.h"

namespace qora {
namespace {

using test::PooledRows;

struct Expected {
  TMeasure TAssociation::*measure;
  const char* name;
  double value;
  double ase;
};

// Every value and standard error below comes from tests/twoway/reference/association_reference.py:
// each measure from its definition, its standard error by the delta method differentiated
// numerically at 30 digits (no closed form). Agresti (2002, Categorical Data Analysis, 2nd ed.,
// Section 2.4) publishes gamma = 0.221 with ASE 0.117 for the job-satisfaction table, which the
// reference matches.
const Expected JobSatisfaction[] = {
    {&TAssociation::Phi, "phi", 0.249280518626, 0.092010272291},
    {&TAssociation::CramersV, "V", 0.143922174532, 0.053122155475},
    {&TAssociation::Contingency, "C", 0.241878517662, 0.084054930326},
    {&TAssociation::Gamma, "gamma", 0.221100917431, 0.117162829395},
    {&TAssociation::TauB, "tau-b", 0.152352151347, 0.081836065714},
    {&TAssociation::TauC, "tau-c", 0.139467592593, 0.075328148217},
    {&TAssociation::SomersRowsOnColumns, "d R|C", 0.163778457356, 0.087802794136},
    {&TAssociation::SomersColumnsOnRows, "d C|R", 0.141723022640, 0.076395112936},
    {&TAssociation::SomersSymmetric, "d sym", 0.151954602774, 0.081638987725},
    {&TAssociation::LambdaRowsOnColumns, "lambda R|C", 0.015873015873, 0.027273799777},
    {&TAssociation::LambdaColumnsOnRows, "lambda C|R", 0.037735849057, 0.082772539828},
    {&TAssociation::LambdaSymmetric, "lambda sym", 0.025862068966, 0.040705251221},
    {&TAssociation::UncertaintyRowsOnColumns, "U R|C", 0.025828802052, 0.016681740833},
    {&TAssociation::UncertaintyColumnsOnRows, "U C|R", 0.031156503211, 0.019735085103},
    {&TAssociation::UncertaintySymmetric, "U sym", 0.028243602464, 0.018066292377},
};

// A 3 x 4 table with strong association and unique row and column maxima, where lambda's
// standard errors are not small beside the value.
const Expected ThreeByFour[] = {
    {&TAssociation::Phi, "phi", 0.793042897362, 0.087401450482},
    {&TAssociation::CramersV, "V", 0.560766010496, 0.061802158321},
    {&TAssociation::Contingency, "C", 0.621365586866, 0.042040724484},
    {&TAssociation::Gamma, "gamma", 0.674395412615, 0.081074279080},
    {&TAssociation::TauB, "tau-b", 0.518787211226, 0.070513494871},
    {&TAssociation::TauC, "tau-c", 0.536387071188, 0.073675466472},
    {&TAssociation::SomersRowsOnColumns, "d R|C", 0.488531695864, 0.067346432829},
    {&TAssociation::SomersColumnsOnRows, "d C|R", 0.550916496945, 0.074376963111},
    {&TAssociation::SomersSymmetric, "d sym", 0.517852014933, 0.070431774779},
    {&TAssociation::LambdaRowsOnColumns, "lambda R|C", 0.485714285714, 0.076665187800},
    {&TAssociation::LambdaColumnsOnRows, "lambda C|R", 0.428571428571, 0.066130007127},
    {&TAssociation::LambdaSymmetric, "lambda sym", 0.454545454545, 0.068588843203},
    {&TAssociation::UncertaintyRowsOnColumns, "U R|C", 0.266055403496, 0.059258361212},
    {&TAssociation::UncertaintyColumnsOnRows, "U C|R", 0.211552148493, 0.047571346268},
    {&TAssociation::UncertaintySymmetric, "U sym", 0.235693895514, 0.052701456487},
};

void ExpectMeasures(const TAssociation& a, const Expected* begin, const Expected* end) {
  ASSERT_EQ(a.Status, AssociationStatus::Ok);
  for (const Expected* e = begin; e != end; ++e) {
    EXPECT_NEAR((a.*(e->measure)).Value, e->value, 1e-9) << e->name;
    EXPECT_NEAR((a.*(e->measure)).ASE, e->ase, 1e-7) << e->name;
  }
}

TEST(AssociationTest, JobSatisfactionMeasuresAndStandardErrors) {
  const TAssociation a = ComputeAssociation(PooledRows({{1, 3, 10, 6}, {2, 3, 10, 7}, {1, 6, 14, 12}, {0, 1, 9, 11}}));
  ExpectMeasures(a, std::begin(JobSatisfaction), std::end(JobSatisfaction));
  // M² on the level numbers, (N - 1) r², by the same reference script.
  EXPECT_NEAR(a.M2, 2.982988120693, 1e-9);
}

TEST(AssociationTest, StrongAssociationMeasuresAndStandardErrors) {
  const TAssociation a = ComputeAssociation(PooledRows({{20, 5, 3, 2}, {4, 25, 6, 5}, {3, 8, 30, 12}}));
  ExpectMeasures(a, std::begin(ThreeByFour), std::end(ThreeByFour));
  EXPECT_NEAR(a.M2, 38.051847603880, 1e-8);
}

TEST(AssociationTest, EmptyRowsAndColumnsTakeNoPart) {
  // The 3 x 4 table with an empty row and an empty column slipped in: nothing changes, not even
  // V and tau-c, which count the filled rows and columns; M² does, as its level numbers move.
  const TAssociation a =
      ComputeAssociation(PooledRows({{20, 0, 5, 3, 2}, {0, 0, 0, 0, 0}, {4, 0, 25, 6, 5}, {3, 0, 8, 30, 12}}));
  ExpectMeasures(a, std::begin(ThreeByFour), std::end(ThreeByFour));
}

TEST(AssociationTest, EdgeCases) {
  TQoraSettings settings;
  {
    SCOPED_TRACE("2 x 2 with a zero cell: gamma is 1 and phi keeps the sign of ad - bc");
    const TAssociation a = ComputeAssociation(PooledRows({{10, 0}, {5, 8}}));
    EXPECT_DOUBLE_EQ(a.Gamma.Value, 1.0);
    EXPECT_DOUBLE_EQ(a.Gamma.ASE, 0.0);
    // phi = (10*8 - 0*5) / sqrt(10 * 13 * 15 * 8)
    EXPECT_NEAR(a.Phi.Value, 80 / std::sqrt(15600.0), 1e-12);
    EXPECT_LT(ComputeAssociation(PooledRows({{0, 10}, {8, 5}})).Phi.Value, 0);
  }
  {
    SCOPED_TRACE("independence: the measures are 0, and phi's error is undefined");
    const TAssociation a = ComputeAssociation(PooledRows({{10, 20}, {30, 60}}));
    EXPECT_NEAR(a.Phi.Value, 0, 1e-12);
    EXPECT_EQ(MeasureText("phi", a.Phi, settings), "phi = .00 (ASE undefined)");
    EXPECT_NEAR(a.M2, 0, 1e-12);
  }
  {
    SCOPED_TRACE("one filled row: no pairs untied on rows, no measure");
    const TAssociation a = ComputeAssociation(PooledRows({{3, 4}, {0, 0}}));
    EXPECT_TRUE(std::isnan(a.Gamma.Value));
    EXPECT_TRUE(std::isnan(a.CramersV.Value));
    EXPECT_TRUE(std::isnan(a.M2));
    EXPECT_EQ(MeasureText("gamma", a.Gamma, settings), "gamma = undefined");
    EXPECT_EQ(AssociationLines(a, settings).back(), "M\u00B2(1, N = 7) = undefined");
  }
  EXPECT_EQ(MeasureText("gamma", {0.818, 0.128}, settings), "gamma = .82 (ASE .13) [.57, 1.00]") << "kept within -1 .. 1";
  EXPECT_EQ(AssociationLines(ComputeAssociation(PooledRows({{0, 0}, {0, 0}})), settings),
            std::vector<std::string>{"Association measures (ASE) [95% interval]: no cases"});
  EXPECT_EQ(AssociationLines(ComputeAssociation(PooledRows({{-1, 4}, {5, 6}})), settings),
            std::vector<std::string>{"Association measures (ASE) [95% interval]: not for tables with structural zeros"});
}

TEST(AssociationTest, WrittenLines) {
  TQoraSettings settings;
  settings.DigitsAdj = 3;
  settings.DigitsG2 = 2;
  const auto lines =
      AssociationLines(ComputeAssociation(PooledRows({{1, 3, 10, 6}, {2, 3, 10, 7}, {1, 6, 14, 12}, {0, 1, 9, 11}})), settings);
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0], "Association measures (ASE) [95% interval]:");
  // gamma .2211 ± 1.96 × .1172
  EXPECT_EQ(lines[4], "gamma = .221 (ASE .117) [-.009, .451]");
  EXPECT_EQ(lines[2], "Cram\u00E9r's V = .144 (ASE .053) [.040, .248]");
  // .028 - 1.96 x .018 is below 0, where no uncertainty coefficient goes: the interval stops at 0.
  EXPECT_EQ(lines[15], "uncertainty coefficient symmetric = .028 (ASE .018) [.000, .064]");
  // M² 2.983 with 1 df: Wilson-Hilferty p unless exact p values are asked for (.0842 from the
  // chi-square distribution, mpmath).
  EXPECT_EQ(lines[16], "M\u00B2(1, N = 96) = 2.98, p=" + PValueOf(2.982988120693, 1, 3));
  settings.ExactPValues = true;
  EXPECT_EQ(AssociationLines(ComputeAssociation(PooledRows({{1, 3, 10, 6}, {2, 3, 10, 7}, {1, 6, 14, 12}, {0, 1, 9, 11}})),
                             settings)
                .back(),
            "M\u00B2(1, N = 96) = 2.98, p=.084");
}

}  // namespace
}  // namespace qora
