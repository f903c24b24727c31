#pragma once

#include <QString>
#include <QStringList>

namespace qora {

// What the command line asks of a start: run the program (with a file to open, or none),
// or only print a text and stop.
struct CommandLineRequest {
  enum class Kind { Run, PrintHelp, PrintVersion, Error };
  Kind kind = Kind::Run;
  // Run: the file to open, as an absolute path (empty for none). PrintHelp, PrintVersion:
  // the text for standard output. Error: the message for standard error.
  QString text;
  // The process's exit status when the program does not run.
  int exitCode() const { return kind == Kind::Error ? 1 : 0; }
};

// Reads `qora [FILE]`, --help and --version. `arguments` include the program name and no
// longer hold the options that QApplication took for itself. A relative FILE is read
// against `startFolder`, the folder the program was started in: the main window changes
// the current folder to the one stored from the last run before the file is opened.
CommandLineRequest ParseCommandLine(const QStringList& arguments, const QString& startFolder);

}  // namespace qora
