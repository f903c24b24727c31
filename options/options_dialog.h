#pragma once

#include <QDialog>

#include "core/settings.h"

namespace qora {

// The options dialog: edits the settings, which take effect (with the process-wide
// decimal separator) only on OK.
class TQORAOptions : public QDialog {
  Q_OBJECT

 public:
  TQORAOptions(TQoraSettings& settings, QWidget* parent = nullptr);

 private:
  TQoraSettings& settings_;
};

}  // namespace qora
