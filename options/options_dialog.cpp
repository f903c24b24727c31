#include "options/options_dialog.h"

namespace qora {

TQORAOptions::TQORAOptions(TQoraSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("QORAOptions"));
}

}  // namespace qora
