#pragma once

#include "results/results_file.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QPlainTextEdit;

namespace qora {

class TFindReplaceDialog;

// The one text window that collects all output, from start-up to the end of the run.
class TResults : public QMainWindow {
  Q_OBJECT

 public:
  explicit TResults(QWidget* parent = nullptr);

  // Appends `line` as a new last line; always returns false (validations record a
  // problem and its failure in one step).
  bool AddResultsLine(const QString& line);
  // Offers to save unsaved results; false means the user cancelled, or chose to save and
  // then did not (dialog cancelled or the save failed): nothing unsaved may be dropped then.
  bool SaveModifiedMemoOK();
  QString text() const;
  QFont textFont() const;
  void setTextFont(const QFont& font);

  bool isModified() const;
  QString resultsFileName() const { return resultsFileName_; }

  // The commands, as the menus run them.
  void FileOpenExecute();
  void FileSaveExecute();
  void FileSaveAsExecute();
  void ClearWindowExecute();
  void ChangeFontExecute();
  void FindExecute();
  void ReplaceExecute();

  // Opens `fileName` into the window after the offer to save; false when nothing changed.
  bool OpenResultsFile(const QString& fileName);

  // The 1-based position (line breaks counting as CR LF) of the next acceptable occurrence
  // after the caret or the selection.
  std::optional<std::size_t> LocateText(const QString& find, bool wholeWord) const;
  // Selects the next occurrence, or says it was not found; never wraps to the top.
  bool FindAndSelect(const QString& find, bool wholeWord);
  // Replaces the next occurrence, or with `all` every one up to the end, and reports it.
  int ReplaceDialog1Replace(const QString& find, const QString& replacement, bool wholeWord, bool all);

 signals:
  // The user confirmed "Exit QORA?": the main window should close.
  void exitRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* addCommand(const QString& name, const QString& caption, const QString& hint, const QKeySequence& key);
  void buildCommands();
  void placeWindow();
  void writeHeaderLine();
  bool saveAsWithDialog();
  bool writeTo(const QString& fileName);
  void setModified(bool modified);
  void toggleWordWrap();
  void selectControlRange(std::size_t from, std::size_t to);
  TFindReplaceDialog* findDialog(bool withReplace);

  QPlainTextEdit* memo_ = nullptr;
  QString resultsFileName_;
  MarkedEncoding marked_;  // of the file opened; a save writes it back in that encoding
  TFindReplaceDialog* findDialog_ = nullptr;
  TFindReplaceDialog* replaceDialog_ = nullptr;
};

}  // namespace qora
