#include "tables/table_dialog_frame.h"

#include "tables/factor_rows.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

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

QPushButton* ButtonFor(QDialog* dialog, QAction* action, const char* name, const char* hint) {
  auto* button = new QPushButton(action->text(), dialog);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(hint));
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
  scroll->setWidgetResizable(false);
  frame.rows = new FactorRowsPanel(scroll);
  scroll->setWidget(frame.rows);

  frame.ok = Action(dialog, "OK", "OK", "Define new table");
  frame.abort = Action(dialog, "Abort", "Abort", "Keep current table");

  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(scroll, 1);
  for (const QString& line : helpLines) {
    auto* help = new QLabel(line, dialog);
    help->setTextFormat(Qt::PlainText);
    layout->addWidget(help);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ButtonFor(dialog, frame.ok, "OKButton", "Define new table"));
  buttons->addWidget(ButtonFor(dialog, frame.abort, "AbortButton", "Keep current table"));
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return frame;
}

}  // namespace qora
