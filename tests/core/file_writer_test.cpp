#include "core/file_text.h"
#include "tests/core/temp_folder.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qora {
namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;
using test::FileSizeLimit;

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save in a child process that the system ends half-way through its write, as a kill or a
// crash would: the file-size limit stops the write with its default signal.
int SaveKilledHalfWay(const std::string& file, const std::string& contents) {
  const pid_t child = fork();
  if (child == 0) {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    WriteFileAtomically(file, contents);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(FileWriterTest, AKilledSaveLeavesTheOldFileAndTheNextSaveClearsItsTemporary) {
  TempFolder folder;
  const std::string file = folder.File("vote.qdf");
  WriteBytes(file, "old");
  ASSERT_EQ(SaveKilledHalfWay(file, std::string(1 << 20, 'n')), SIGXFSZ);
  EXPECT_EQ(ReadBytes(file), "old");
  ASSERT_EQ(FolderEntries(folder.Path()).size(), 2U) << "the killed save's temporary is left";

  ASSERT_TRUE(WriteFileAtomically(file, "new").ok);
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"vote.qdf"});
}

TEST(FileWriterTest, ASaveRemovesOnlyStaleTemporariesOfItsOwnFile) {
  TempFolder folder;
  const std::string live = ".vote.qdf." + std::to_string(getppid()) + "-17.tmp";  // a process still running
  const std::vector<std::string> kept{live, ".other.qdf.123456.tmp", "vote.qdf", "vote.qdf.123456.tmp"};
  for (const std::string& name : kept) WriteBytes(folder.File(name), "x");
  // One of an older version (no process number) and one of this process, which is not saving.
  WriteBytes(folder.File(".vote.qdf.123456.tmp"), "x");
  WriteBytes(folder.File(".vote.qdf." + std::to_string(getpid()) + "-5.tmp"), "x");
  ASSERT_TRUE(WriteFileAtomically(folder.File("vote.qdf"), "new").ok);
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderEntries(folder.Path()), expected);
}

TEST(FileWriterTest, AppendAddsAtTheEndOrLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string log = folder.File("~QORAlog.txt");
  ASSERT_TRUE(AppendFileAtomically(log, "one\r\n").ok);
  ASSERT_TRUE(AppendFileAtomically(log, "two\r\n").ok);
  EXPECT_EQ(ReadBytes(log), "one\r\ntwo\r\n");
  FileOutcome outcome;
  {
    const FileSizeLimit limit(12);
    outcome = AppendFileAtomically(log, "three\r\n");
  }
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, "Cannot save ~QORAlog.txt in " + folder.Path().string() + ": File too large.");
  EXPECT_EQ(ReadBytes(log), "one\r\ntwo\r\n");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"~QORAlog.txt"});
}

}  // namespace
}  // namespace qora
