#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace qora {

// The modeless find dialog, or with `withReplace` the replace dialog: find text, whole-word
// option, and the buttons that ask the results window to search or replace. The search always
// runs forward and is always case-sensitive, so neither choice is offered.
class TFindReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  TFindReplaceDialog(bool withReplace, QWidget* parent);

  QString findText() const;
  QString replaceText() const;
  bool wholeWord() const;
  void setFindText(const QString& text);

 signals:
  void findNextRequested();
  void replaceRequested(bool all);

 private:
  QLineEdit* findEdit_ = nullptr;
  QLineEdit* replaceEdit_ = nullptr;
  QCheckBox* wholeWordBox_ = nullptr;
};

}  // namespace qora
