#pragma once

#include "results/results_export.h"
#include "results/results_file.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QMenu;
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

  // Keeps a picture beside the results and appends its marker line; the HTML and OpenDocument
  // exports show the picture in its place. Pictures are kept until Open or Clear replaces the
  // text. Returns the picture's number.
  int AddResultsPicture(const QString& title, const QByteArray& png, const QByteArray& svg);
  const ResultsPictures& pictures() const { return pictures_; }

  // The commands, as the menus run them.
  void FileOpenExecute();
  void FileSaveExecute();
  void FileSaveAsExecute();
  void ClearWindowExecute();
  void ChangeFontExecute();
  void FindExecute();
  void ReplaceExecute();
  void ExportAsExecute();
  // The selected lines, or the table or paragraph under the caret, to the clipboard as HTML and
  // as tab-separated text together.
  void CopyAsTableExecute();

  // Writes the text to `fileName` in the format its extension names, through the atomic
  // writer; a refusal or failure is shown and gives false. The results' own file, caption and
  // modified flag stay as they were.
  bool ExportResults(const QString& fileName);

  // The text's pop-up menu at `pos` of the text (the caller deletes it).
  QMenu* PopupMenu(const QPoint& pos);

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
  // The whole text as a document of `format`; empty when it could not be made.
  QByteArray exportedDocument(ExportFormat format) const;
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
  QAction* copyAsTable_ = nullptr;
  ResultsPictures pictures_;
  int lastPictureId_ = 0;
  QString exportSuffix_ = QStringLiteral("html");  // of the last export, which the next one offers
};

}  // namespace qora
