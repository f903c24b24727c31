#pragma once
// The "Mosaic" page of an analysis window: while its toggle is checked the window's grid
// becomes the "Table" page of a tab widget beside the mosaic; with the toggle off the window
// has its own layout, untouched.

#include <QByteArray>
#include <QObject>
#include <QSize>

class QBoxLayout;
class QToolButton;
class QTabWidget;
class QWidget;

namespace qora {

class MosaicPage;

class MosaicPages : public QObject {
  Q_OBJECT

 public:
  // `gridPage` is the widget in `column` that holds the window's grid; `offerAdjusted` shows
  // the choice of adjusted residuals on the page.
  MosaicPages(QBoxLayout* column, QWidget* gridPage, bool offerAdjusted, QWidget* window);

  // The checkable "Mosaic" button (objectName ShowMosaic) for the window to place: flat, so
  // that it sits beside a label like another label.
  QToolButton* toggle() const { return toggle_; }
  // The page while shown, else nullptr.
  MosaicPage* page() const { return page_; }

 signals:
  // The page was shown (fill it now) or taken away.
  void shownChanged(bool shown);
  void residualKindChanged();
  // "Add picture to results" on the page.
  void pictureForResults(const QString& title, const QByteArray& png, const QByteArray& svg);

 private:
  void SetShown(bool shown);

  QBoxLayout* column_;
  QWidget* gridPage_;
  QWidget* window_;
  bool offerAdjusted_;
  QToolButton* toggle_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  MosaicPage* page_ = nullptr;
  int gridStretch_ = 0;
  QSize sizeWithoutPage_;
};

}  // namespace qora
