#pragma once

#include <QDialog>

class QLabel;

namespace qora {

// The about box: program, version and a contact address that opens the mail program.
class TAboutQORA : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutQORA(QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* emailLabel_ = nullptr;
};

}  // namespace qora
