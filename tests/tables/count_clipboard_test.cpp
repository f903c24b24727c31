#include "core/count_clipboard.h"

#include <gtest/gtest.h>

namespace qora {
namespace {

TEST(CountClipboardTest, BlockTextEndsEveryRowWithCrLf) {
  EXPECT_EQ(BlockClipboardText({{"1", "2", "*"}, {"40", "0", "6"}}), "1\t2\t*\r\n40\t0\t6\r\n");
  EXPECT_EQ(BlockClipboardText({{"7"}}), "7\r\n");
  EXPECT_EQ(CountCellText(-1), "*");
  EXPECT_EQ(CountCellText(123456789), "123456789");
}

struct PasteCase {
  const char* name;
  std::string text;
  int rows;
  int cols;
  bool allowStar;
  PasteProblem problem;
  std::vector<int32_t> counts;
};

class PasteTextTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteTextTest, ChecksInOrderAndParses) {
  const PasteCase& c = GetParam();
  const PasteParse parse = ParsePasteText(c.text, c.rows, c.cols, c.allowStar);
  EXPECT_EQ(parse.problem, c.problem);
  EXPECT_EQ(parse.counts, c.counts);
  switch (c.problem) {
    case PasteProblem::None:
      EXPECT_EQ(parse.message, "");
      break;
    case PasteProblem::NoText:
      EXPECT_EQ(parse.message, "There is no text on the Clipboard");
      EXPECT_TRUE(parse.information);
      break;
    case PasteProblem::BadCharacters:
    case PasteProblem::NotInteger:
      EXPECT_EQ(parse.message, "Scores to be pasted must be integers.");
      EXPECT_FALSE(parse.information);
      break;
    case PasteProblem::ShapeMismatch:
      EXPECT_EQ(parse.message, "Area seleted for paste must match items copied.");
      break;
    case PasteProblem::CountTooLarge:
      EXPECT_NE(parse.message.find("2147483647"), std::string::npos);
      break;
  }
}

const std::vector<int32_t> None{};

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteTextTest,
    testing::Values(
        PasteCase{"CopiedBlock", "1\t2\t3\r\n4\t5\t6\r\n", 2, 3, true, PasteProblem::None, {1, 2, 3, 4, 5, 6}},
        PasteCase{"IntoOneCell", "1\t2\t3\r\n4\t5\t6\r\n", 1, 1, true, PasteProblem::ShapeMismatch, None},
        PasteCase{"BareLineFeedsNoFinalEnd", "1\t2\t3\n4\t5\t6", 2, 3, true, PasteProblem::None, {1, 2, 3, 4, 5, 6}},
        PasteCase{"LineFeedCarriageReturn", "1\t2\n\r3\t4\n\r", 2, 2, true, PasteProblem::None, {1, 2, 3, 4}},
        PasteCase{"OnlyTotalsCompared", "1\t2\t3\r\n4\r\n", 2, 2, true, PasteProblem::None, {1, 2, 3, 4}},
        PasteCase{"Star", "*", 1, 1, true, PasteProblem::None, {-1}},
        PasteCase{"StarNotAllowed", "*", 1, 1, false, PasteProblem::BadCharacters, None},
        PasteCase{"LeadingBlanksAndZeros", "  007\t 2147483647", 1, 2, true, PasteProblem::None, {7, 2147483647}},
        PasteCase{"Empty", "", 1, 1, true, PasteProblem::NoText, None},
        PasteCase{"MinusSign", "-1", 1, 1, true, PasteProblem::BadCharacters, None},
        PasteCase{"Letter", "1\tx", 1, 2, true, PasteProblem::BadCharacters, None},
        PasteCase{"BadCharacterBeforeShape", "1\t2\t-3", 1, 1, true, PasteProblem::BadCharacters, None},
        PasteCase{"ShapeBeforeItems", "1,5\t\t", 1, 1, true, PasteProblem::ShapeMismatch, None},
        PasteCase{"EmptyItem", "1\t\t3", 1, 3, true, PasteProblem::NotInteger, None},
        PasteCase{"Comma", "1,5", 1, 1, true, PasteProblem::NotInteger, None},
        PasteCase{"TrailingBlank", "5 ", 1, 1, true, PasteProblem::NotInteger, None},
        PasteCase{"StarWithDigit", "5*", 1, 1, true, PasteProblem::NotInteger, None},
        PasteCase{"OnlyLineEnd", "\r\n", 1, 1, true, PasteProblem::NotInteger, None},
        PasteCase{"Beyond32Bits", "1\t2147483648", 1, 2, true, PasteProblem::CountTooLarge, None},
        PasteCase{"NotIntegerWinsOverTooLarge", "99999999999\t1,2", 1, 2, true, PasteProblem::NotInteger, None},
        PasteCase{"NoSelection", "1", 0, 0, true, PasteProblem::ShapeMismatch, None}),
    [](const testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qora
