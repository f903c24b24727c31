/*
 * Builds the common body of a table dialog and later sizes it to its content. The rows panel sits
 * in a scroll area above the help lines, and two buttons below trigger the two actions handed back
 * in the frame. Connecting those actions to handlers is left to the caller. The fitting step reads
 * the dialog's layout, so the frame has to be built before it runs.
 */
#include "tables/table_dialog_frame.h"

#include "tables/factor_rows.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/fit_when_shown.h"
#include "ui/screen_fit.h"

namespace qora {

namespace {

QAction* Action(QDialog* dialog, const char* name, const char* caption, const char* hint) {
  auto* action = new QAction(QString::fromLatin1(caption), dialog);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(QString::fromLatin1(hint));
  action->setStatusTip(QString::fromLatin1(hint));
  dialog->addAction(action);
  return action;
}

// The button forwards its click to the action, so one handler on the action serves both. Caption
// and hint are copied once here and do not follow later changes to the action.
QPushButton* ButtonFor(QDialog* dialog, QAction* action, const char* name, const char* hint) {
  auto* button = new QPushButton(action->text(), dialog);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(hint));
  // Without this, Enter pressed in a name box could push the button, as buttons in a dialog are
  // auto-default.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  return button;
}

}  // namespace

TableDialogFrame BuildTableDialogFrame(QDialog* dialog, const QStringList& helpLines) {
  TableDialogFrame frame;
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("RowsScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The panel keeps its own size instead of being squeezed to the viewport, which is what lets it
  // scroll sideways.
  scroll->setWidgetResizable(false);
  frame.rows = new FactorRowsPanel(scroll);
  scroll->setWidget(frame.rows);

  frame.ok = Action(dialog, "OK", "OK", "Define new table");
  frame.abort = Action(dialog, "Abort", "Abort", "Keep current table");

  ui::FitOnScreenWhenShown(dialog);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(scroll, 1);
  for (const QString& line : helpLines) {
    auto* help = new QLabel(line, dialog);
    help->setTextFormat(Qt::PlainText);
    help->setWordWrap(true);
    layout->addWidget(help);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonFor(dialog, frame.ok, "OKButton", "Define new table"));
  buttons->addWidget(ButtonFor(dialog, frame.abort, "AbortButton", "Keep current table"));
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return frame;
}

void FitTableDialog(QDialog* dialog, const FactorRowsPanel* rows, int nFactors) {
  QLayout* layout = dialog->layout();
  const QMargins margins = layout->contentsMargins();
  // The width the user gave it stays; the first fitting starts from the design's.
  const int current = dialog->testAttribute(Qt::WA_Resized) ? dialog->width() : 0;
  const int width = std::max({620, current, rows->narrowestWidth() + margins.left() + margins.right() + 4,
                              layout->totalMinimumSize().width()});
  // Wrapped help lines grow taller as the dialog gets narrower, so the width is settled first and
  // the height asked for at that width.
  const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
  dialog->resize(width, std::max(FactorDialogHeight(nFactors), needed));
  ui::FitOnScreen(dialog);
}

}  // namespace qora
