// The SELECT a user types for a database import: one statement that reads, or a refusal.

#include "imports/select_text.h"

#include <gtest/gtest.h>

namespace qora {
namespace {

TEST(SelectText, OneSelectOrWithIsTakenWithoutItsFinalSemicolon) {
  EXPECT_EQ(TrimmedSelect("  SELECT a FROM t ;  \n"), "SELECT a FROM t");
  EXPECT_EQ(TrimmedSelect("SELECT a FROM t;;"), "SELECT a FROM t;");
  const char* accepted[] = {
      "SELECT a, b FROM t",
      "select * from t;",
      "WITH x AS (SELECT 1 AS a) SELECT a FROM x",
      "-- a comment first\n  /* and another */ SELECT a FROM t -- and one after\n",
      "SELECT\ta FROM t",
  };
  for (const char* text : accepted) EXPECT_EQ(WhyNotOneSelect(text), "") << text;
}

TEST(SelectText, AnythingElseIsRefusedWithTheReason) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "Type a SELECT statement."},
      {" ; ", "Type a SELECT statement."},
      {"-- only a comment", "Type a SELECT statement."},
      {"SELECT 1; DROP TABLE t", "Type one SELECT statement: a ';' may only end it, not stand inside it."},
      {"SELECT ';' AS a FROM t", "Type one SELECT statement: a ';' may only end it, not stand inside it."},
      {"DELETE FROM t", "The statement must begin with SELECT or WITH."},
      {"SELECTION FROM t", "The statement must begin with SELECT or WITH."},
      {"/* unclosed SELECT a FROM t", "Type a SELECT statement."},
  };
  for (const auto& c : cases) EXPECT_EQ(WhyNotOneSelect(c.text), c.why) << c.text;
  EXPECT_EQ(WhyNotOneSelect(std::string("SELECT a\0 FROM t", 16)), "The statement holds a NUL character.");
}

}  // namespace
}  // namespace qora
