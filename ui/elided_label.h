#pragma once
// A one-line label that never holds its window wider than the window is: a text longer than
// the room it gets ends in "…", and its whole text is its tooltip.

#include <QLabel>

namespace qora::ui {

class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qora::ui
