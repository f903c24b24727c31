#pragma once
// The rows of factor controls that the define and modify dialogs share: per factor a caption,
// a name box, a level count with its up-down and a one-row grid of level names, above them the
// factor count, all on a panel that scrolls sideways when the level names do not fit.

#include "tables/table_ops.h"

#include <QFontMetrics>
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace qora {

struct FactorRowWidgets {
  QLabel* label = nullptr;            // Label1..7
  QLineEdit* factorName = nullptr;    // FactorName1..7
  QSpinBox* nLevels = nullptr;        // NLevels1..7, its box EditNLevels1..7
  QTableWidget* levelNames = nullptr; // LevelNameGrid1..7
};

class FactorRowsPanel : public QWidget {
 public:
  explicit FactorRowsPanel(QWidget* parent);

  QSpinBox* factorCount() const { return factorCount_; }  // NFactors1, its box EditNFactors
  const FactorRowWidgets& row(int i) const { return rows_[static_cast<size_t>(i)]; }

  // Rows 1 and 2 always show; rows 3..7 when their number is at most n. The controls are
  // placed for the names and level counts they show.
  void showFactorRows(int n);
  // The grid of row i gets `levels` columns and the width they need.
  void setLevelColumns(int i, int levels);
  // Widens the panel so the longest grid of rows 1..n can be scrolled into view.
  void fitWidth(int n);
  // The panel's width when no grid is wider than two level columns.
  int narrowestWidth() const;
  // The names of rows 1..7 as typed.
  TypedFactorRows typedRows() const;
  QString cellText(int i, int col) const;
  void setCellText(int i, int col, const QString& text);

 private:
  // Where the controls go: the design's pixels at the default font, more where the font
  // needs it.
  struct Metrics {
    int captionHeight = 21;
    int boxHeight = 22;
    int gridRowHeight = 21;
    int rowsTop = 60;
    int rowStep = 25;
    int nameLeft = 70;
    int nameWidth = 100;
    int levelsLeft = 175;
    int levelsWidth = 55;
    int gridLeft = 240;
  };
  void placeControls();
  // Column `col` of row i as wide as its name needs, at least the design's 80 pixels; the
  // grid widens or narrows with it.
  void fitColumn(int i, int col);
  void fitGridWidth(int i);
  int gridWidth(int levels) const;

  // An upper bound of a name's width from the advances of its letters, read once each, so
  // that the thousands of short names of a large factor need no text layout.
  int quickWidth(const QString& text);

  QFontMetrics textMetrics_;  // of the level names
  std::array<int, 256> letterAdvance_{};  // of Latin-1 letters, 0 until read
  bool fillingCells_ = false;  // names set by the dialog, not typed
  QSpinBox* factorCount_ = nullptr;
  QLabel* factorCountCaption_ = nullptr;
  std::array<QLabel*, 3> headings_{};
  std::array<FactorRowWidgets, MaxFactors + 1> rows_{};
  Metrics metrics_;
  int shownRows_ = 2;
};

// Height of a dialog's client area for n factors at the default font.
constexpr int FactorDialogHeight(int n) { return n * 25 + 155; }

}  // namespace qora
