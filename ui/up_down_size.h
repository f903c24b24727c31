#pragma once
// A spin box's own size hint can leave its number field smaller than the field's text needs
// at a large font; sizes for it allow for the field.

#include <QSize>

class QSpinBox;

namespace qora::ui {

// A size at least `wanted`, larger by what the number field of `spin` would lack at that size.
QSize UpDownSize(const QSpinBox* spin, QSize wanted);

}  // namespace qora::ui
