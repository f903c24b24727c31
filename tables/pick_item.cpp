/*
 * Runs a small pick dialog whose OK handler writes the selection straight into variables the
 * caller has pointed it at. The caller sets heading, entries, selection mode, tag and the pointer
 * that goes with that tag before showing the dialog. The tag alone decides how the answer is
 * stored, and a null pointer means that answer is skipped. The size is worked out when the dialog
 * is shown, so entries and heading have to be in place by then.
 */
#include "tables/pick_item.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/screen_fit.h"

namespace qora {

TPickItem::TPickItem(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PickItem"));
  setWindowTitle(QStringLiteral("Move/Copy"));
  if (parent != nullptr) setFont(parent->font());

  panelTop_ = new QLabel(QStringLiteral("Move/Copy..."), this);
  panelTop_->setObjectName(QStringLiteral("PanelTop"));
  panelTop_->setMinimumHeight(45);
  panelTop_->setAlignment(Qt::AlignCenter);
  panelTop_->setWordWrap(true);

  listBox_ = new QListWidget(this);
  listBox_->setObjectName(QStringLiteral("ListBox"));
  // setEntries clears the list first, so these rows last only until a caller supplies its own.
  setEntries({QStringLiteral("before item 1"), QStringLiteral("before irem 2"), QStringLiteral("before item 3"),
              QStringLiteral("etc."), QStringLiteral("to end")});

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ok, &QPushButton::clicked, this, &TPickItem::ButtonOKClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(20, 0, 20, 0);
  middle->addWidget(listBox_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panelTop_);
  layout->addLayout(middle, 1);
  layout->addLayout(buttons);
  resize(170, 266);
}

void TPickItem::showEvent(QShowEvent* event) {
  // The content size comes first, so that the screen limit is applied to the final size and not
  // overwritten by it.
  fitToContent();
  ui::FitOnScreen(this);
  QDialog::showEvent(event);
}

void TPickItem::fitToContent() {
  const QFontMetrics metrics = listBox_->fontMetrics();
  int widestEntry = 0;
  for (int i = 0; i < listBox_->count(); ++i) {
    widestEntry = std::max(widestEntry, metrics.horizontalAdvance(listBox_->item(i)->text()));
  }
  // The entry with the item's margins, the list's frame and a vertical scroll bar, which a
  // long list shows; then the side margins around the list.
  const int listWidth = widestEntry + 12 + 2 * listBox_->frameWidth() +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, listBox_);
  const QMargins margins = layout()->contentsMargins();
  // The 40 is the left and right margin of 20 each that the constructor puts around the list.
  const int width = std::max({170, listWidth + 40 + margins.left() + margins.right(), layout()->totalMinimumSize().width()});
  panelTop_->setMinimumHeight(std::max(45, panelTop_->heightForWidth(width - margins.left() - margins.right())));
  // A long list shows fifteen entries at a time.
  const int rows = std::min(listBox_->count(), 15);
  // For an empty list sizeHintForRow gives -1, and the font height takes its place.
  const int listHeight = rows * std::max(listBox_->sizeHintForRow(0), metrics.height()) + 2 * listBox_->frameWidth();
  // Takes the list's default height out of the layout's total and puts the height of the wanted
  // rows in, leaving heading and buttons as they are.
  const int height = std::max(266, layout()->totalSizeHint().height() - listBox_->sizeHint().height() + listHeight);
  resize(width, height);
}

void TPickItem::setHeading(const QString& heading) { panelTop_->setText(heading); }

void TPickItem::setEntries(const QStringList& entries) {
  listBox_->clear();
  listBox_->addItems(entries);
}

void TPickItem::setMultiSelect(bool several) {
  // In several-selection mode a click toggles one entry.
  listBox_->setSelectionMode(several ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
}

void TPickItem::ButtonOKClick() {
  const int count = listBox_->count();
  switch (tag_) {
    case PickOne:
      if (PickIndex != nullptr) {
        const auto selected = listBox_->selectedItems();
        *PickIndex = selected.isEmpty() ? 0 : listBox_->row(selected.constFirst()) + 1;
      }
      break;
    case PickSeveral:
      if (PickFlags != nullptr) {
        // Slot 0 is left alone and the array bound stops the loop after entry index 6. Flags
        // beyond the last entry keep the caller's values.
        for (int i = 0; i < count && i + 1 < static_cast<int>(PickFlags->size()); ++i) {
          (*PickFlags)[static_cast<size_t>(i) + 1] = listBox_->item(i)->isSelected();
        }
      }
      break;
    case PickCounted:
      if (TermSelected != nullptr) {
        // The vector grows when it is too short but is not cut down, so elements past the last
        // entry keep their old values.
        if (TermSelected->size() < static_cast<size_t>(count)) TermSelected->resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
          const bool selected = listBox_->item(i)->isSelected();
          (*TermSelected)[static_cast<size_t>(i)] = selected;
          // The counter is added to, not reset, so the caller sets its starting value: from 0,
          // three selected entries give 3.
          if (selected && NSelectedTerms != nullptr) ++*NSelectedTerms;
        }
      }
      break;
    default:
      break;
  }
  // OK closes as accepted even with nothing selected, so the caller has to look at the answer as
  // well as the dialog's result.
  accept();
}

}  // namespace qora
