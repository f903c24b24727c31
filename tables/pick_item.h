#pragma once

#include <QDialog>

#include <array>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace qora {

// A small modal chooser of one or several entries that its caller prepares. The answer is
// written on OK into variables the caller owns; Cancel and Esc write nothing.
class TPickItem : public QDialog {
  Q_OBJECT

 public:
  enum Mode { PickOne = 1, PickSeveral = 2, PickCounted = 3 };

  explicit TPickItem(QWidget* parent = nullptr);

  void setHeading(const QString& heading);
  void setEntries(const QStringList& entries);
  void setMultiSelect(bool several);
  void setTag(int tag) { tag_ = tag; }
  int tag() const { return tag_; }

  // Answer targets, by mode: 1 PickIndex (1-based, 0 for none); 2 PickFlags (flag i + 1 for
  // entry i, at most seven entries); 3 TermSelected (entry i at i) and NSelectedTerms,
  // raised by one per selected entry.
  int* PickIndex = nullptr;
  std::array<bool, 8>* PickFlags = nullptr;
  std::vector<bool>* TermSelected = nullptr;
  int* NSelectedTerms = nullptr;

  QListWidget* listBox() const { return listBox_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ButtonOKClick();
  // As large as the design, or as the heading and the widest entry need at the dialog's font.
  void fitToContent();

  int tag_ = 0;
  QLabel* panelTop_ = nullptr;
  QListWidget* listBox_ = nullptr;
};

}  // namespace qora
