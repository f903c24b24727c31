#include "ui/up_down_size.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace qora::ui {

QSize UpDownSize(const QSpinBox* spin, QSize wanted) {
  const QLineEdit* field = spin->findChild<QLineEdit*>();
  if (field == nullptr) return wanted;
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.rect = QRect(QPoint(0, 0), wanted);
  option.frame = spin->hasFrame();
  option.buttonSymbols = spin->buttonSymbols();
  option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  const QRect shown = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin);
  const QSize needed = field->minimumSizeHint();
  return wanted + QSize(std::max(0, needed.width() - shown.width()), std::max(0, needed.height() - shown.height()));
}

}  // namespace qora::ui
