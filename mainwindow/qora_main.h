#pragma once

#include <QMainWindow>

namespace qora {

// The program's first and last window.
class TQORAMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TQORAMain(QWidget* parent = nullptr);
};

}  // namespace qora
