#include "plots/mosaic_pages.h"

#include <QBoxLayout>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

#include "plots/mosaic_view.h"
#include "ui/grid_with_totals.h"
#include "ui/screen_fit.h"

namespace qora {

MosaicPages::MosaicPages(QBoxLayout* column, QWidget* gridPage, bool offerAdjusted, QWidget* window)
    : QObject(window), column_(column), gridPage_(gridPage), window_(window), offerAdjusted_(offerAdjusted) {
  toggle_ = new QToolButton(window);
  toggle_->setObjectName(QStringLiteral("ShowMosaic"));
  toggle_->setText(QStringLiteral("Mosaic"));
  toggle_->setCheckable(true);
  toggle_->setAutoRaise(true);
  toggle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  toggle_->setToolTip(QStringLiteral("Show the table as a mosaic display shaded by its residuals"));
  connect(toggle_, &QToolButton::toggled, this, &MosaicPages::SetShown);
}

void MosaicPages::SetShown(bool shown) {
  if (shown == (tabs_ != nullptr)) return;
  const int at = column_->indexOf(shown ? gridPage_ : static_cast<QWidget*>(tabs_));
  if (shown) {
    sizeWithoutPage_ = window_->size();
    gridStretch_ = column_->stretch(at);
    column_->removeWidget(gridPage_);
    tabs_ = new QTabWidget(window_);
    tabs_->setObjectName(QStringLiteral("MosaicPages"));
    tabs_->addTab(gridPage_, QStringLiteral("Table"));
    page_ = new MosaicPage(offerAdjusted_);
    page_->setFont(window_->font());
    connect(page_, &MosaicPage::residualKindChanged, this, &MosaicPages::residualKindChanged);
    connect(page_, &MosaicPage::pictureForResults, this, &MosaicPages::pictureForResults);
    tabs_->addTab(page_, QStringLiteral("Mosaic"));
    tabs_->setCurrentWidget(page_);
    column_->insertWidget(at, tabs_, 1);
    // Shown now rather than when the layout gets round to it, so that the size asked for
    // below counts the page.
    tabs_->show();
    // The commands go in rows no wider than the screen leaves the page, where one row would
    // make the window wider than the screen.
    const QSize room = ui::RoomOnScreen(window_);
    window_->layout()->activate();
    if (room.isValid() && window_->minimumSizeHint().width() > room.width()) {
      const int besidePages = window_->minimumSizeHint().width() - tabs_->minimumSizeHint().width();
      const int pageFrame = 2 * tabs_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs_) + 4;
      page_->StackCommands(room.width() - besidePages - pageFrame);
      window_->layout()->activate();
    }
    emit shownChanged(true);
    // Room for the picture, as far as the screen allows.
    QSize size = window_->size().expandedTo(window_->sizeHint());
    if (room.isValid()) size = size.boundedTo(room);
    window_->resize(size);
    ui::FitOnScreen(window_);
    return;
  }
  column_->removeWidget(tabs_);
  tabs_->removeTab(tabs_->indexOf(gridPage_));
  column_->insertWidget(at, gridPage_, gridStretch_);
  gridPage_->show();
  tabs_->deleteLater();
  tabs_ = nullptr;
  page_ = nullptr;
  emit shownChanged(false);
  window_->layout()->activate();
  window_->resize(sizeWithoutPage_);
}

}  // namespace qora
