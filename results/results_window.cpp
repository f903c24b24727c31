#include "results/results_window.h"

#include <QPlainTextEdit>

namespace qora {

TResults::TResults(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Results"));
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("Memo1"));
  setCentralWidget(memo_);
}

bool TResults::AddResultsLine(const QString& line) {
  memo_->appendPlainText(line);
  return false;
}

bool TResults::SaveModifiedMemoOK() { return true; }

QString TResults::text() const { return memo_->toPlainText(); }

QFont TResults::textFont() const { return memo_->font(); }

void TResults::setTextFont(const QFont& font) { memo_->setFont(font); }

}  // namespace qora
