#include "core/naming.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qora {
namespace {

struct IdCase {
  std::string names;  // separated by "; "
  std::string ids;    // separated by ", "
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.names; }

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t pos; (pos = text.find(by, start)) != std::string::npos; start = pos + by.size()) {
    parts.push_back(text.substr(start, pos - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

class AssignFactorIDsTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(AssignFactorIDsTest, GivesTheListedIdentifiers) {
  const auto names = Split(GetParam().names, "; ");
  const auto expected = Split(GetParam().ids, ", ");
  string7 factorNames{};
  for (size_t i = 0; i < names.size(); ++i) factorNames[i + 1] = names[i];
  char07 ids{};
  const int n = static_cast<int>(names.size());
  EXPECT_TRUE(AssignFactorIDs(n, factorNames, ids));
  for (int i = 1; i <= n; ++i) EXPECT_EQ(ids[i], expected[static_cast<size_t>(i - 1)]) << "factor " << i;
}

INSTANTIATE_TEST_SUITE_P(IdentifierTable, AssignFactorIDsTest,
                         ::testing::Values(IdCase{"Sex; Social class; Age", "S, B, A"},
                                           IdCase{"Age; Area; Answer", "A, B, C"},
                                           IdCase{"Arm; Bee; Cat; Ant", "A, B, C, D"},
                                           IdCase{"a; b", "a, b"},
                                           IdCase{"x1; y1", "1, B"},
                                           IdCase{"A; B; C; D; E; F; Apple", "A, B, C, D, E, F, G"},
                                           IdCase{"B; A; Ab", "B, A, C"},
                                           IdCase{"C; A; Bc", "C, A, B"},
                                           IdCase{"B; Bb", "B, Z"},
                                           // A name starting with a non-ASCII letter gets that whole letter.
                                           IdCase{"\xC3\xA9tat; \xC3\xA2ge", "\xC3\xA9, \xC3\xA2"},
                                           IdCase{"\xC3\xA9tat; \xC3\xA9poque", "\xC3\xA9, B"},
                                           // An imported name keeps its edges: a blank or control character
                                           // would be an identifier no data file can hold.
                                           IdCase{" sex; \x01" "age", "s, a"},
                                           IdCase{"  ; b", "A, b"}));

TEST(BlanksTest, BlanksBecomeUnderscoresAndTabsStay) {
  std::string s = "Social class";
  BlanksToUnderscores(s);
  EXPECT_EQ(s, "Social_class");
  s = "a b  c";
  BlanksToUnderscores(s);
  EXPECT_EQ(s, "a_b__c");
  s = " x\ty ";
  BlanksToUnderscores(s);
  EXPECT_EQ(s, "_x\ty_");
}

TEST(BlanksTest, NamesBlanksToUnderscoresCoversFactorsAndLevels) {
  string7 factors{};
  factors[1] = "Social class";
  factors[2] = "Age group";
  integer7 n{};
  n[1] = 2;
  n[2] = 2;
  string7dyn levels{};
  levels[1] = {"", "upper class", "lower class"};
  levels[2] = {"", "young adult", "old"};
  NamesBlanksToUnderscores(2, factors, n, levels);
  EXPECT_EQ(factors[1], "Social_class");
  EXPECT_EQ(factors[2], "Age_group");
  EXPECT_EQ(levels[1][2], "lower_class");
  EXPECT_EQ(levels[2][1], "young_adult");
}

TEST(NameLimitTest, CountsCharactersNotBytes) {
  EXPECT_FALSE(NameTooLong(std::string(MaxNameChars, 'x')));
  EXPECT_TRUE(NameTooLong(std::string(MaxNameChars + 1, 'x')));
  std::string accented;
  for (size_t i = 0; i < MaxNameChars; ++i) accented += "\xC3\xA9";
  EXPECT_FALSE(NameTooLong(accented));
  EXPECT_TRUE(NameTooLong(accented + "x"));
}

TEST(NameClashesTest, NamesEveryClashFactorByFactor) {
  TConTableRec t = MakeDefaultTable();  // A, B, C of two levels each
  t.FactorNames[3] = "A";
  t.FactorIDs[2] = "A";
  t.LevelNames[2] = {"", "x", "x"};
  const std::vector<NameClash> clashes = NameClashes(t);
  ASSERT_EQ(clashes.size(), 3U);
  EXPECT_EQ(clashes[0].kind, ClashKind::FactorID);
  EXPECT_EQ(clashes[0].factor, 2);
  EXPECT_EQ(clashes[0].earlier, 1);
  EXPECT_EQ(clashes[1].kind, ClashKind::LevelName);
  EXPECT_EQ(clashes[1].factor, 2);
  EXPECT_EQ(clashes[1].earlier, 1);
  EXPECT_EQ(clashes[1].level, 2);
  EXPECT_EQ(clashes[2].kind, ClashKind::FactorName);
  EXPECT_EQ(clashes[2].factor, 3);
  EXPECT_EQ(clashes[2].name, "A");
  EXPECT_TRUE(NameClashes(MakeDefaultTable()).empty());
}

}  // namespace
}  // namespace qora
