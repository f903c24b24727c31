// The command line: `qora [FILE]`, --help and --version.

#include "mainwindow/command_line.h"

#include "tests/support/gui_test.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <ostream>
#include <string>

namespace qora::test {
namespace {

using Kind = CommandLineRequest::Kind;

// One row of the table. The arguments go to ParseCommandLine behind a program name, and kind
// decides how text is checked: in full for Run, as a contained piece for the others.
struct CommandLineCase {
  const char* name;
  QStringList arguments;  // after the program name
  Kind kind;
  QString text;  // the file to open, or a piece of the text to print
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  // The version rows expect "qora 4.0", so the name and version are fixed here before each case
  // instead of being whatever the test program carries.
  void SetUp() override {
    QCoreApplication::setApplicationName(QStringLiteral("qora"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0"));
  }
};

TEST_P(CommandLineTest, ReadsTheRequest) {
  const CommandLineCase& c = GetParam();
  // The list starts with the program name, as argv does. The second argument is the folder that
  // relative names start from: "../old/vote cases.txt" taken from /home/ann/tables gives
  // /home/ann/old/vote cases.txt.
  const CommandLineRequest request =
      ParseCommandLine(QStringList{QStringLiteral("qora")} + c.arguments, QStringLiteral("/home/ann/tables"));
  EXPECT_EQ(request.kind, c.kind);
  // A Run text is a path and has to match exactly. The Nothing row expects an empty text, and
  // contains() would accept that for whatever came back.
  if (c.kind == Kind::Run) {
    EXPECT_EQ(request.text, c.text);
  } else {
    EXPECT_TRUE(request.text.contains(c.text)) << request.text.toStdString();
  }
  EXPECT_EQ(request.exitCode(), c.kind == Kind::Error ? 1 : 0);
}

// The last argument turns the row's name into the test's name, so a new row needs a unique name
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, Kind::Run, QString()},
        // A relative name is the start folder's, not the folder the last run stored.
        CommandLineCase{"RelativeFile", {QStringLiteral("vote.qdf")}, Kind::Run, QStringLiteral("/home/ann/tables/vote.qdf")},
        CommandLineCase{"RelativeFileUpAndWithBlanks", {QStringLiteral("../old/vote cases.txt")}, Kind::Run,
                        QStringLiteral("/home/ann/old/vote cases.txt")},
        CommandLineCase{"AbsoluteFile", {QStringLiteral("/srv/data/berkeley.txt")}, Kind::Run, QStringLiteral("/srv/data/berkeley.txt")},
        // After "--" a name that starts with a dash is a file.
        CommandLineCase{"DashFileAfterDoubleDash", {QStringLiteral("--"), QStringLiteral("-x.qdf")}, Kind::Run,
                        QStringLiteral("/home/ann/tables/-x.qdf")},
        CommandLineCase{"Version", {QStringLiteral("--version")}, Kind::PrintVersion, QStringLiteral("qora 4.0\n")},
        CommandLineCase{"ShortVersion", {QStringLiteral("-v")}, Kind::PrintVersion, QStringLiteral("qora 4.0\n")},
        CommandLineCase{"Help", {QStringLiteral("--help")}, Kind::PrintHelp, QStringLiteral("[FILE]")},
        CommandLineCase{"HelpAfterAFile", {QStringLiteral("vote.qdf"), QStringLiteral("-h")}, Kind::PrintHelp, QStringLiteral("--version")},
        CommandLineCase{"UnknownOption", {QStringLiteral("--frobnicate")}, Kind::Error, QStringLiteral("frobnicate")},
        CommandLineCase{"TwoFiles", {QStringLiteral("a.qdf"), QStringLiteral("b.qdf")}, Kind::Error,
                        QStringLiteral("Only one file")}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qora::test
