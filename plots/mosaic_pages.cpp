#include "plots/mosaic_pages.h"

#include <QBoxLayout>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>

#include "plots/mosaic_view.h"

namespace qora {

MosaicPages::MosaicPages(QBoxLayout* column, QWidget* gridPage, bool offerAdjusted, QWidget* window)
    : QObject(window), column_(column), gridPage_(gridPage), window_(window), offerAdjusted_(offerAdjusted) {
  toggle_ = new QToolButton(window);
  toggle_->setObjectName(QStringLiteral("ShowMosaic"));
  toggle_->setText(QStringLiteral("Mosaic"));
  toggle_->setCheckable(true);
  toggle_->setAutoRaise(true);
  // It takes the height of the row it joins rather than making the row taller.
  toggle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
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
    tabs_->addTab(page_, QStringLiteral("Mosaic"));
    tabs_->setCurrentWidget(page_);
    column_->insertWidget(at, tabs_, 1);
    // Shown now rather than when the layout gets round to it, so that the size asked for
    // below counts the page.
    tabs_->show();
    emit shownChanged(true);
    // Room for the picture, as far as the screen allows.
    window_->layout()->activate();
    QSize size = window_->size().expandedTo(window_->sizeHint());
    if (const QScreen* screen = window_->screen()) {
      const QRect available = screen->availableGeometry();
      size = size.boundedTo(available.size());
      // A window grown past the screen's edge is moved back onto it.
      const QPoint topLeft = window_->pos();
      window_->move(std::min(topLeft.x(), available.right() + 1 - size.width()),
                    std::min(topLeft.y(), available.bottom() + 1 - size.height()));
    }
    window_->resize(size);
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
