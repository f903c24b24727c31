#include "core/stat_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace qora {
namespace {

// Keeps the process-wide separator as each test found it.
class SeparatorGuard {
 public:
  explicit SeparatorGuard(char separator) : saved_(DecimalSeparator()) { SetDecimalSeparator(separator); }
  ~SeparatorGuard() { SetDecimalSeparator(saved_); }
  SeparatorGuard(const SeparatorGuard&) = delete;
  SeparatorGuard& operator=(const SeparatorGuard&) = delete;

 private:
  char saved_;
};

struct ProbCase {
  double x;
  double df;
  double expected;
  double tolerance;
};

void PrintTo(const ProbCase& c, std::ostream* os) { *os << "X=" << c.x << " df=" << c.df; }

class ChiSquareProbTest : public ::testing::TestWithParam<ProbCase> {};

TEST_P(ChiSquareProbTest, MatchesTheDocumentedApproximation) {
  const ProbCase& c = GetParam();
  EXPECT_NEAR(ChiSquareProb(c.x, c.df), c.expected, c.tolerance) << "X=" << c.x << " df=" << c.df;
}

// Values of the program's Wilson-Hilferty approximation, to the digits it documents.
INSTANTIATE_TEST_SUITE_P(DocumentedValues, ChiSquareProbTest,
                         ::testing::Values(ProbCase{3.84, 1, 0.04727, 5e-6}, ProbCase{3.841459, 1, 0.04722, 5e-6},
                                           ProbCase{1, 1, 0.3187, 5e-5}, ProbCase{5.99, 2, 0.04869, 5e-6},
                                           ProbCase{9.49, 4, 0.04931, 5e-6}, ProbCase{10, 4, 0.03995, 5e-6},
                                           ProbCase{50, 10, 4.51e-7, 5e-10}, ProbCase{0.5, 3, 0.9162, 5e-5},
                                           ProbCase{0, 1, 0.9505, 5e-5}, ProbCase{0, 4, 0.99997, 5e-6},
                                           ProbCase{7, 0, 1.0, 0}, ProbCase{-1, 3, 1.0, 0},
                                           ProbCase{1000000, 1, 0.0, 0}));

TEST(ChiSquareProbTest, ZeroDeviateGivesAlmostOneHalf) {
  // z = 0 when (X/DF)^0.33333333 = 1 - 2/(9 DF); the tail is then 1 - 1.00000003/2.
  const double df = 3;
  const double x = df * std::pow(1 - 2 / (9 * df), 1 / 0.33333333);
  EXPECT_NEAR(ChiSquareProb(x, df), 0.499999985, 1e-9);
  EXPECT_NEAR(NormalTwoTailProb(0), 1.00000003, 1e-8);
  EXPECT_EQ(NormalTwoTailProb(-1.5), NormalTwoTailProb(1.5));
  EXPECT_EQ(NormalTwoTailProb(1e6), 0.0);
}

struct TextCase {
  double value;
  int decimals;
  const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.value << " with " << c.decimals << " decimals"; }

class FixedTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FixedTextTest, RoundsToSevenDigitsThenFixes) {
  const SeparatorGuard period('.');
  EXPECT_EQ(FixedText(GetParam().value, GetParam().decimals), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, FixedTextTest,
                         ::testing::Values(TextCase{123456.789, 2, "123456.80"}, TextCase{0.047, 3, "0.047"},
                                           TextCase{4.5, 2, "4.50"}, TextCase{4.5, 0, "5"},
                                           TextCase{0, 2, "0.00"}, TextCase{0, 0, "0"},
                                           TextCase{-0.5, 2, "-0.50"}, TextCase{-0.001, 2, "0.00"},
                                           TextCase{-0.0, 1, "0.0"}, TextCase{9.996, 2, "10.00"},
                                           TextCase{0.99999999, 3, "1.000"}, TextCase{1e-9, 5, "0.00000"},
                                           TextCase{4.51e-7, 5, "0.00000"}, TextCase{1234567, 1, "1234567.0"},
                                           TextCase{9999999.7, 0, "1.000000E+07"},
                                           TextCase{12345678, 2, "1.234568E+07"},
                                           TextCase{-45.64, 2, "-45.64"}, TextCase{10.0, 2, "10.00"},
                                           TextCase{0.82352941, 2, "0.82"}, TextCase{0.0325, 3, "0.033"}));

TEST(FixedTextTest, FollowsTheProgramSeparatorNotTheCLocale) {
  const SeparatorGuard comma(',');
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  const std::string savedLocale = saved != nullptr ? saved : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; the text must not care either way
  EXPECT_EQ(FixedText(3.25, 2), "3,25");
  EXPECT_EQ(FixedText(12345678, 1), "1,234568E+07");
  std::setlocale(LC_NUMERIC, savedLocale.c_str());
}

TEST(PValueTextTest, DropsZeroAndBoundsAllZeroTexts) {
  const SeparatorGuard period('.');
  EXPECT_EQ(PValueOf(3.84, 1, 3), ".047");
  EXPECT_EQ(PValueOf(1000000, 1, 3), "<.001");
  EXPECT_EQ(PValueOf(1000000, 1, 0), "<.01");
  EXPECT_EQ(PValueText("1.000", 3), "1.000");
  EXPECT_EQ(PValueText("0.050", 3), ".050");
  EXPECT_EQ(PValueText(FixedText(0.000004, 5), 5), "<.00001");
  EXPECT_EQ(PValueText(FixedText(0.000006, 5), 5), ".00001");
  EXPECT_EQ(PValueText("0.00", 7), ".00");  // no comparison outside 0..5
  EXPECT_EQ(DropLeadingZero("-0.50"), "-.50");
  EXPECT_EQ(DropLeadingZero("0"), "0");
  EXPECT_EQ(DropLeadingZero("10.05"), "1.05") << "the first 0 followed by the separator goes";
}

TEST(PValueTextTest, CommaSeparator) {
  const SeparatorGuard comma(',');
  EXPECT_EQ(PValueText(FixedText(0.047, 3), 3), ",047");
  EXPECT_EQ(PValueOf(1000000, 1, 4), "<,0001");
}

}  // namespace
}  // namespace qora
