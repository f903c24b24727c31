#include "mainwindow/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

namespace qora {

CommandLineRequest ParseCommandLine(const QStringList& arguments, const QString& startFolder) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Log-linear analysis of multiway contingency tables.\n"
                     "FILE is a QORA data file (.qdf) or a tab-delimited case file, opened at start-up."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The table to open."),
                               QStringLiteral("[FILE]"));

  using Kind = CommandLineRequest::Kind;
  if (!parser.parse(arguments)) return {Kind::Error, parser.errorText()};
  if (parser.isSet(help)) return {Kind::PrintHelp, parser.helpText()};
  if (parser.isSet(version)) {
    return {Kind::PrintVersion, QCoreApplication::applicationName() + QLatin1Char(' ') +
                                    QCoreApplication::applicationVersion() + QLatin1Char('\n')};
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    return {Kind::Error, QStringLiteral("Only one file can be opened at start-up; %1 were given.").arg(files.size())};
  }
  if (files.isEmpty()) return {Kind::Run, QString()};
  return {Kind::Run, QDir::cleanPath(QDir(startFolder).absoluteFilePath(files.first()))};
}

}  // namespace qora
