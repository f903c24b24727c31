/*
 * Checks the rules for stepping through slices, reading counts and keeping the recent files list,
 * using plain function calls without a window. The stepping functions and AddRecentFile change the
 * array they are given, so those tests compare the whole array after each call. The counting
 * functions return their outcome instead, and a table of cases covers the typed entries. No state
 * passes from one test to another.
 */
#include "mainwindow/table_view_logic.h"

#include <gtest/gtest.h>

#include <vector>

namespace qora {
namespace {

// Fills from index 1, as factors are numbered from 1. Element 0 and the unused places stay zero,
// so whole arrays can be compared.
integer7 Levels(std::initializer_list<int32_t> values) {
  integer7 result{};
  std::size_t i = 1;
  for (int32_t v : values) result[i++] = v;
  return result;
}

// Four factors of 2, 3, 2, 2 levels: the slices are the levels of factors 1 and 2, the
// second one stepping fastest.
TEST(SliceSteps, NextWalksEverySliceInOdometerOrderAndStopsAtTheLast) {
  const integer7 counts = Levels({2, 3, 2, 2});
  integer7 slice = Levels({1, 1, 1, 1});
  std::vector<std::pair<int, int>> visited{{1, 1}};
  while (NextSlice(slice, counts, 4)) visited.emplace_back(slice[1], slice[2]);
  // Two levels times three make six slices. After {1, 3} the second factor returns to 1 and the
  // first moves on to 2.
  const std::vector<std::pair<int, int>> expected{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(slice, Levels({2, 3, 1, 1})) << "a refused step leaves the levels alone";
}

TEST(SliceSteps, PriorBorrowsAndStopsAtTheFirst) {
  const integer7 counts = Levels({2, 3, 2, 2});
  integer7 slice = Levels({2, 1, 1, 1});
  ASSERT_TRUE(PriorSlice(slice, counts, 4));
  // Factor 2 is already at level 1, so it wraps to its highest level, 3, and factor 1 goes down by
  // one.
  EXPECT_EQ(slice, Levels({1, 3, 1, 1}));
  slice = Levels({1, 1, 1, 1});
  EXPECT_FALSE(PriorSlice(slice, counts, 4));
  EXPECT_EQ(slice, Levels({1, 1, 1, 1}));
}

TEST(SliceSteps, TwoFactorsHaveOneSlice) {
  integer7 slice = Levels({1, 1});
  EXPECT_FALSE(NextSlice(slice, Levels({3, 3}), 2));
  EXPECT_FALSE(PriorSlice(slice, Levels({3, 3}), 2));
}

struct TypedCase {
  const char* typed;
  bool accepted;
  int32_t count;
  const char* cellText;  // nullptr: the cell keeps what was typed
  const char* message;   // "" : no message
};

class TypedCountTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedCountTest, Reads) {
  const TypedCase& c = GetParam();
  const TypedCount entry = InterpretTypedCount(c.typed);
  EXPECT_EQ(entry.accepted, c.accepted);
  if (c.accepted) {
    EXPECT_EQ(entry.count, c.count);
  }
  if (c.cellText == nullptr) {
    EXPECT_FALSE(entry.cellText.has_value());
  } else {
    EXPECT_EQ(entry.cellText.value_or("<none>"), c.cellText);
  }
  // For a refused entry the message in the case is only a marker: the test asks for some text, not
  // for that wording.
  if (c.accepted || std::string(c.message).empty()) {
    EXPECT_EQ(entry.message, c.message);
  } else {
    EXPECT_FALSE(entry.message.empty());
  }
}

// An overlong number keeps its first six digits, so 1234567 becomes 123456. An asterisk anywhere
// in these entries makes the count -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedCountTest,
    ::testing::Values(TypedCase{"42", true, 42, nullptr, ""}, TypedCase{"0", true, 0, nullptr, ""},
                      TypedCase{"", true, 0, nullptr, ""}, TypedCase{"*", true, -1, nullptr, ""},
                      TypedCase{"5*", true, -1, "*", "5* set to *"},
                      TypedCase{"*12", true, -1, "*", "*12 set to *"},
                      TypedCase{"999999", true, 999999, nullptr, ""},
                      TypedCase{"1234567", true, 123456, "123456", "1234567 truncated to 6 digits"},
                      TypedCase{"12a", false, 0, nullptr, "refused"},
                      TypedCase{"-5", false, 0, nullptr, "refused"},
                      TypedCase{" 5", false, 0, nullptr, "refused"}));

TEST(ParseCount, AcceptsTheWhole32BitRangeAndNothingBeyond) {
  EXPECT_EQ(ParseCount("2147483647"), 2147483647);
  EXPECT_EQ(ParseCount("0000012"), 12);
  EXPECT_FALSE(ParseCount("2147483648"));
  EXPECT_FALSE(ParseCount("99999999999999999999"));
  EXPECT_FALSE(ParseCount("+1"));
  EXPECT_FALSE(ParseCount(""));
}

TEST(RecentFiles, NewestFirstRepeatsKeptFifthDropped) {
  RecentFiles files{};
  AddRecentFile(files, "a.qdf");
  AddRecentFile(files, "b.qdf");
  AddRecentFile(files, "a.qdf");
  EXPECT_EQ(files, (RecentFiles{"a.qdf", "b.qdf", "a.qdf", "", ""}));
  AddRecentFile(files, "a.qdf");
  EXPECT_EQ(files, (RecentFiles{"a.qdf", "b.qdf", "a.qdf", "", ""})) << "the newest again changes nothing";
  for (const char* name : {"c", "d", "e"}) AddRecentFile(files, name);
  // Three more names push the older ones back, and the oldest "a.qdf" falls off the end of the
  // five places.
  EXPECT_EQ(files, (RecentFiles{"e", "d", "c", "a.qdf", "b.qdf"}));
}

}  // namespace
}  // namespace qora
