#include "results/locate_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qora {
namespace {

struct LocateCase {
  const char* name;
  std::u16string lines;  // '\n' breaks, written as CR LF before the search
  std::u16string find;
  bool wholeWord;
  std::size_t start;
  std::optional<std::size_t> expected;
};

class LocateTextTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateTextTest, FindsTheExpectedPosition) {
  const LocateCase& c = GetParam();
  EXPECT_EQ(LocateText(WithCrLf(c.lines), c.find, c.wholeWord, c.start), c.expected);
}

const LocateCase kLocateCases[] = {
    {"FirstOccurrence", u"abc abc", u"abc", false, 1, 1},
    {"StartsAtTheGivenPosition", u"abc abc", u"abc", false, 2, 5},
    {"StartOnAnOccurrenceFindsIt", u"abc abc", u"abc", false, 5, 5},
    {"CaseSensitive", u"Abc abc", u"abc", false, 1, 5},
    {"CaseSensitiveNoMatch", u"abc", u"ABC", false, 1, std::nullopt},
    {"EmptyFindTextNeverFound", u"abc", u"", false, 1, std::nullopt},
    {"NoWrapAroundToTheTop", u"abc x", u"abc", false, 2, std::nullopt},
    {"StartPastTheEnd", u"abc", u"abc", false, 9, std::nullopt},
    {"LineBreakCountsAsTwo", u"ab\ncd", u"cd", false, 1, 5},
    {"LineBreaksBeforeStartCountAsTwo", u"ab\nab\nab", u"ab", false, 5, 5},
    {"StartInsideTheThirdLine", u"ab\nab\nab", u"ab", false, 6, 9},
    {"WholeWordHyphenIsABoundary", u"logs log-linear", u"log", true, 1, 6},
    {"WholeWordDigitIsABoundary", u"logs log2", u"log", true, 1, 6},
    {"WholeWordInsideALongerWordRejected", u"logs blog", u"log", true, 1, std::nullopt},
    {"WholeWordUnderscoreIsABoundary", u"_log_", u"log", true, 1, 2},
    {"WholeWordNonAsciiLetterIsABoundary", u"\u00e9log\u00e9", u"log", true, 1, 2},
    {"WholeWordLineBreaksAreBoundaries", u"ab\nlog\ncd", u"log", true, 1, 5},
    {"WholeWordWholeText", u"log", u"log", true, 1, 1},
    {"WithoutWholeWordInsideAWord", u"logs", u"log", false, 1, 1},
    // After a rejection the start steps on from the previous start by the find text's length,
    // which can step over an acceptable occurrence that overlaps the rejected one.
    {"RejectionStepsFromThePreviousStart", u"ba.a.a.a", u"a.a.a", true, 1, std::nullopt},
    {"RejectionFarAwayStillReachesTheNextWord", u"xxxxxxxxxx blog log", u"log", true, 1, 17},
};

INSTANTIATE_TEST_SUITE_P(Cases, LocateTextTest, ::testing::ValuesIn(kLocateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrLfOffsetsTest, MapBothWaysAndLandMidBreakOnTheLineEnd) {
  const std::u16string lines = u"ab\ncd\n\nx";
  EXPECT_EQ(WithCrLf(lines), u"ab\r\ncd\r\n\r\nx");
  EXPECT_EQ(WithoutCrLf(WithCrLf(lines)), lines);
  for (std::size_t i = 0; i <= lines.size(); ++i) EXPECT_EQ(LfOffset(lines, CrLfOffset(lines, i)), i) << i;
  EXPECT_EQ(CrLfOffset(lines, 3), 4u);  // 'c'
  EXPECT_EQ(LfOffset(lines, 3), 2u);    // between CR and LF: the end of "ab"
  EXPECT_EQ(LfOffset(lines, 99), lines.size());
}

TEST(ReplaceAllTextTest, EachSearchStartsAfterTheInsertedReplacement) {
  const ReplaceAllResult result = ReplaceAllText(u"a a a", u"a", u"aa", false, 1);
  EXPECT_EQ(result.text, u"aa aa aa");
  EXPECT_EQ(result.count, 3);
  EXPECT_EQ(result.caret, 8u);
}

TEST(ReplaceAllTextTest, StartsAtTheGivenPositionAndKeepsTheRest) {
  const ReplaceAllResult result = ReplaceAllText(WithCrLf(u"ab\nab\nab"), u"ab", u"X", false, 5);
  EXPECT_EQ(result.text, WithCrLf(u"ab\nX\nX"));
  EXPECT_EQ(result.count, 2);
  EXPECT_EQ(result.caret, 8u);
}

TEST(ReplaceAllTextTest, WholeWordLooksAtTheTextAsAlreadyChanged) {
  // After "," becomes "z", the next "," follows a letter and is no longer a whole word.
  const ReplaceAllResult result = ReplaceAllText(u" ,, ", u",", u"z", true, 1);
  EXPECT_EQ(result.text, u" z, ");
  EXPECT_EQ(result.count, 1);
}

TEST(ReplaceAllTextTest, NothingFoundLeavesTextAndCaret) {
  const ReplaceAllResult result = ReplaceAllText(u"abc", u"x", u"y", false, 2);
  EXPECT_EQ(result.text, u"abc");
  EXPECT_EQ(result.count, 0);
  EXPECT_EQ(result.caret, 1u);
}

}  // namespace
}  // namespace qora
