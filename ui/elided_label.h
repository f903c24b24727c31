#pragma once
// A one-line label that never holds its window wider than the window is: it asks for no more
// room than "…" takes, shows as much of its text as the room it gets holds, ending a longer
// one in "…", and its whole text is its tooltip. For lines that only inform (a status line).

#include <QLabel>

namespace qora::ui {

class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override { return minimumSizeHint(); }
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qora::ui
