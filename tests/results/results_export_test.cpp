#include "results/results_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/results_tables.h"

namespace qora {
namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(QORA_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

using Rows = std::vector<std::vector<std::string>>;

// Lines as the two-way, model, examine and import writers put them, with a picture's marker.
const char* const WrittenBlocks =
    "QORA4, Qorvane, 01/03/2025 10:15:00\n"
    "\n"
    "JNTF\tSmoker:\n"
    "Sex:\tyes\tno\tTotals\n"
    "male\t10\t5\t15\n"
    "female\t4\t*\t4\n"
    "\n"
    "Imported vote.csv\n"
    "Factors:\tsex\tvote\n"
    "Weight:\tw\n"
    "Cases read:\t4\n"
    "\n"
    "#\tG\u00B2\tdf\t~p\tDelete\t^G\u00B2\t^df\t~p\tModel - s.qdf\n"
    "1.\t0.00\t0\t1.00\t--\t\t\t\t[RSM]\n"
    "2.25S\t1.25\t1\t.264\t[RSM]\t1.25\t1\t<.001\t[RS][RM][SM]\n"
    "[Picture 2: Mosaic of Sex | Smoker]\n"
    "X\u00B2(1, N = 39) = 10.03, p=.002\n";

TEST(ResultsTablesTest, WrittenBlocksBecomeTablesWithTheirCaptionsHeadingsAndNumberColumns) {
  const std::vector<ResultsPiece> pieces = ParseResultsText(WrittenBlocks);
  ASSERT_EQ(pieces.size(), 6u);
  EXPECT_EQ(pieces[0].kind, ResultsPiece::Kind::Paragraph);

  const ResultsTable& twoWay = pieces[1].Table;
  EXPECT_EQ(twoWay.Caption, "JNTF Smoker:") << "the line that names the statistic captions its table";
  EXPECT_TRUE(twoWay.HasHeading);
  EXPECT_EQ(twoWay.Rows, (Rows{{"Sex:", "yes", "no", "Totals"}, {"male", "10", "5", "15"}, {"female", "4", "*", "4"}}));
  EXPECT_EQ(twoWay.NumberColumns, (std::vector<bool>{false, true, true, true}));

  const ResultsTable& imported = pieces[2].Table;
  EXPECT_EQ(imported.Caption, "Imported vote.csv");
  EXPECT_FALSE(imported.HasHeading);
  EXPECT_EQ(imported.Rows[1], (std::vector<std::string>{"Weight:", "w", ""})) << "short lines are filled out";

  const ResultsTable& models = pieces[3].Table;
  EXPECT_EQ(models.Caption, "");
  EXPECT_TRUE(models.HasHeading);
  EXPECT_EQ(models.NumberColumns,
            (std::vector<bool>{false, true, true, true, false, true, true, true, false}));

  EXPECT_EQ(pieces[4].kind, ResultsPiece::Kind::Picture);
  EXPECT_EQ(pieces[4].PictureId, 2);
  EXPECT_EQ(pieces[5].Text, "X\u00B2(1, N = 39) = 10.03, p=.002");
}

struct HeadingCase {
  const char* name;
  const char* lines;
  bool heading;
};

class HeadingTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(HeadingTest, FirstRowIsAHeadingOnlyWhereItNamesColumns) {
  const auto pieces = ParseResultsText(GetParam().lines);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].Table.HasHeading, GetParam().heading);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, HeadingTest,
    ::testing::Values(
        HeadingCase{"NumberedLevels", "JNTF\tVote:\nGrade:\t1\t2\nlow\t12\t30\nhigh\t8\t25\n", true},
        HeadingCase{"ExamineHead", "Model:\t[VG][VS]\nFile:\tvote.qdf\n", false},
        HeadingCase{"DatabaseImport", "Driver:\tQSQLITE\nDatabase:\tx.db\nCases read:\t12\n", false},
        HeadingCase{"PastedSheet", "Name\tAge\nAnn\t42\nBob\t37\n", true},
        HeadingCase{"NumbersOnTop", "1\t2\n3\t4\n", false},
        HeadingCase{"OneLine", "File:\tsurvey.qdf\n", false},
        HeadingCase{"KWay", "K-way effects are zero - d.qdf\nK\tdf\t^G\u00B2\t~p\n1\t3\t127.896\t<.01\n", true},
        HeadingCase{"Elimination",
                    "Criterion:\tremove while ~p is above .050\nStep\tModel\tEffect\t^G\u00B2\t^df\t~p\tRemoved\n"
                    "1\t[ADT]\tADT\t20.305\t1\t<.01\t\nFinal model:\t[ADT]\n",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsTablesTest, NumbersAreTheResultsOwnForms) {
  for (const char* number : {"12", "-0.53", ".047", "<.001", "3,25", "+1.0", "-.5", "3.167\u2020"}) {
    EXPECT_TRUE(IsNumberText(number)) << number;
  }
  for (const char* text : {"", "2.", "3.25SM", "*", "--", "1.2.3", "12a", "-", "<", "undef", "\u2020"}) {
    EXPECT_FALSE(IsNumberText(text)) << text;
  }
}

TEST(ResultsTablesTest, PictureMarkersRoundTripAndOtherBracketLinesAreText) {
  EXPECT_EQ(PictureMarkerLine(7, "Mosaic of A | B"), "[Picture 7: Mosaic of A | B]");
  EXPECT_EQ(PictureMarkerId("[Picture 7: Mosaic of A | B]"), 7);
  EXPECT_EQ(PictureMarkerId("[Picture 12]"), 12);
  for (const char* text : {"[Picture ]", "[Picture x: a]", "[Picture 3: a", "[Picture 3 a]", "[CB][CA]",
                           "[Picture 12345678901: a]"}) {
    EXPECT_FALSE(PictureMarkerId(text)) << text;
  }
}

TEST(ResultsTablesTest, PieceAroundALineIsItsTableWithCaptionOrTheLineItself) {
  const std::string text = "Header\n\nImported x\nA:\t1\nB:\t2\n\nX\u00B2 = 3\n";
  using Range = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(PieceAroundLine(text, 3), (Range{2, 4}));
  EXPECT_EQ(PieceAroundLine(text, 2), (Range{2, 4})) << "on the caption";
  EXPECT_EQ(PieceAroundLine(text, 6), (Range{6, 6}));
  EXPECT_EQ(PieceAroundLine(text, 0), (Range{0, 0}));
  EXPECT_FALSE(PieceAroundLine(text, 1)) << "an empty line holds nothing";
  EXPECT_FALSE(PieceAroundLine(text, 99));
}

TEST(ResultsExportTest, EachFormatEscapesItsOwnSpecialCharacters) {
  EXPECT_EQ(LatexEscaped("&%$#_{}~^\\<>|"),
            "\\&\\%\\$\\#\\_\\{\\}\\textasciitilde{}\\textasciicircum{}\\textbackslash{}$<$$>$$|$");
  EXPECT_EQ(LatexEscaped("\u03C7\u00B2 \u03B1 \u0394G\u00B2 \u03A7 -- \u00E9"),
            "$\\chi$\\textsuperscript{2} $\\alpha$ $\\Delta$G\\textsuperscript{2} X -{}- \u00E9");
  EXPECT_EQ(MarkdownEscaped("a|b *c* _d_ <e> [f] ~p ^G & $ # \\ \u03C7\u00B2"),
            "a\\|b \\*c\\* \\_d\\_ \\<e\\> \\[f\\] \\~p \\^G \\& \\$ \\# \\\\ \u03C7\u00B2");
  EXPECT_EQ(HtmlEscaped("<a & \"b\">\tc\x01"), "&lt;a &amp; &quot;b&quot;&gt; c");
}

TEST(ResultsExportTest, MarkdownParagraphsDoNotOpenListsRulesOrCode) {
  EXPECT_EQ(ResultsMarkdown("- a\n+ b\n---\n2. c\n    d\n"), "\\- a\r\n\r\n\\+ b\r\n\r\n\\---\r\n\r\n2\\. c\r\n\r\nd\r\n\r\n");
}

TEST(ResultsExportTest, ExportFormatFollowsTheExtension) {
  EXPECT_EQ(ExportFormatOfName("a/b.HTML"), ExportFormat::Html);
  EXPECT_EQ(ExportFormatOfName("b.htm"), ExportFormat::Html);
  EXPECT_EQ(ExportFormatOfName("b.odt"), ExportFormat::OpenDocument);
  EXPECT_EQ(ExportFormatOfName("b.md"), ExportFormat::Markdown);
  EXPECT_EQ(ExportFormatOfName("b.Tex"), ExportFormat::Latex);
  EXPECT_FALSE(ExportFormatOfName("b.txt"));
  EXPECT_FALSE(ExportFormatOfName("tex"));
}

// Lines the import, the two-way window (with the mosaic's marker, and again with residual p
// values and association measures), the models window, the examine-model window and the
// parameter estimates wrote for a table whose names hold special characters, and a note.
TEST(ResultsExportTest, EveryKindOfBlockExportsAsExpected) {
  const std::string text = ReadFixture("results_every_block.txt");
  EXPECT_EQ(ResultsMarkdown(text), ReadFixture("results_every_block.md"));
  EXPECT_EQ(ResultsLatex(text), ReadFixture("results_every_block.tex"));
}

}  // namespace
}  // namespace qora
