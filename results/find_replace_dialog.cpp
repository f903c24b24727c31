#include "results/find_replace_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qora {

namespace {

QPushButton* AddButton(QVBoxLayout* column, const QString& name, const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  column->addWidget(button);
  return button;
}

}  // namespace

TFindReplaceDialog::TFindReplaceDialog(bool withReplace, QWidget* parent) : QDialog(parent) {
  setObjectName(withReplace ? QStringLiteral("ReplaceDialog1") : QStringLiteral("FindDialog1"));
  setWindowTitle(withReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
  setModal(false);

  auto* fields = new QFormLayout;
  findEdit_ = new QLineEdit;
  findEdit_->setObjectName(QStringLiteral("FindText"));
  fields->addRow(QStringLiteral("Fi&nd what:"), findEdit_);
  if (withReplace) {
    replaceEdit_ = new QLineEdit;
    replaceEdit_->setObjectName(QStringLiteral("ReplaceText"));
    fields->addRow(QStringLiteral("Re&place with:"), replaceEdit_);
  }
  wholeWordBox_ = new QCheckBox(QStringLiteral("Match &whole word only"));
  wholeWordBox_->setObjectName(QStringLiteral("WholeWord"));
  fields->addRow(wholeWordBox_);

  auto* buttons = new QVBoxLayout;
  QPushButton* findNext = AddButton(buttons, QStringLiteral("FindNext"), QStringLiteral("&Find Next"));
  findNext->setDefault(true);
  connect(findNext, &QPushButton::clicked, this, &TFindReplaceDialog::findNextRequested);
  if (withReplace) {
    QPushButton* replaceOne = AddButton(buttons, QStringLiteral("Replace"), QStringLiteral("&Replace"));
    QPushButton* replaceAll = AddButton(buttons, QStringLiteral("ReplaceAll"), QStringLiteral("Replace &All"));
    connect(replaceOne, &QPushButton::clicked, this, [this] { emit replaceRequested(false); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { emit replaceRequested(true); });
  }
  QPushButton* cancel = AddButton(buttons, QStringLiteral("Cancel"), QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);
}

QString TFindReplaceDialog::findText() const { return findEdit_->text(); }

QString TFindReplaceDialog::replaceText() const { return replaceEdit_ != nullptr ? replaceEdit_->text() : QString(); }

bool TFindReplaceDialog::wholeWord() const { return wholeWordBox_->isChecked(); }

void TFindReplaceDialog::setFindText(const QString& text) { findEdit_->setText(text); }

}  // namespace qora
