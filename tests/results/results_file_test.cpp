#include "results/results_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/support/gui_test.h"

namespace qora {
namespace {

// Found by fuzzing: a UTF-16 file whose text starts with a second byte-order mark. The mark
// must not survive as text, or a save and reopen would change the results.
TEST(ResultsFileTest, RepeatedByteOrderMarkDoesNotChangeTheTextOnARoundTrip) {
  const ResultsFileText first = ReadResultsFile(QStringLiteral(QORA_FIXTURES_DIR "/results_double_bom.txt"));
  ASSERT_TRUE(first.error.isEmpty());
  EXPECT_EQ(first.text, QStringLiteral("Q\nQ"));

  QTemporaryDir folder;
  const QString copy = folder.filePath(QStringLiteral("copy.txt"));
  ASSERT_TRUE(WriteResultsFile(copy, first.text).isEmpty());
  EXPECT_EQ(ReadResultsFile(copy).text, first.text);
}

// Found by fuzzing: a UTF-32 mark followed by a broken code unit decoded to an unpaired
// surrogate, which a save turned into "?".
TEST(ResultsFileTest, BrokenWideTextReadsAsReplacementCharactersThatSurviveASave) {
  const ResultsFileText first = ReadResultsFile(QStringLiteral(QORA_FIXTURES_DIR "/results_lone_surrogate.txt"));
  ASSERT_TRUE(first.error.isEmpty());
  for (const QChar c : first.text) EXPECT_FALSE(c.isSurrogate());

  QTemporaryDir folder;
  const QString copy = folder.filePath(QStringLiteral("copy.txt"));
  ASSERT_TRUE(WriteResultsFile(copy, first.text).isEmpty());
  EXPECT_EQ(ReadResultsFile(copy).text, first.text);
}

}  // namespace
}  // namespace qora
