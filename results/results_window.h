#pragma once

#include <QMainWindow>

class QPlainTextEdit;

namespace qora {

// The one text window that collects all output, from start-up to the end of the run.
class TResults : public QMainWindow {
  Q_OBJECT

 public:
  explicit TResults(QWidget* parent = nullptr);

  // Appends `line` as a new last line; always returns false (validations record a
  // problem and its failure in one step).
  bool AddResultsLine(const QString& line);
  // Offers to save unsaved results; false means the user cancelled.
  bool SaveModifiedMemoOK();
  QString text() const;
  QFont textFont() const;
  void setTextFont(const QFont& font);

 signals:
  // The user confirmed "Exit QORA?": the main window should close.
  void exitRequested();

 private:
  QPlainTextEdit* memo_ = nullptr;
};

}  // namespace qora
