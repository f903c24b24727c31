#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace qora::ui {

namespace {

class QtDialogs final : public Dialogs {
 public:
  void message(QWidget* parent, MsgKind kind, const QString& text) override {
    switch (kind) {
      case MsgKind::Information:
        QMessageBox::information(parent, QStringLiteral("Information"), text);
        break;
      case MsgKind::Warning:
        QMessageBox::warning(parent, QStringLiteral("Warning"), text);
        break;
      case MsgKind::Error:
        QMessageBox::critical(parent, QStringLiteral("Error"), text);
        break;
    }
  }

  Answer confirm(QWidget* parent, const QString& text, Buttons buttons) override {
    QMessageBox::StandardButtons standard = QMessageBox::Yes | QMessageBox::No;
    if (buttons == Buttons::YesNoCancel) standard |= QMessageBox::Cancel;
    if (buttons == Buttons::OkCancel) standard = QMessageBox::Ok | QMessageBox::Cancel;
    const auto chosen = QMessageBox::question(parent, QStringLiteral("Confirm"), text, standard);
    switch (chosen) {
      case QMessageBox::Yes: return Answer::Yes;
      case QMessageBox::No: return Answer::No;
      case QMessageBox::Ok: return Answer::Ok;
      default: return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
  }

  QString openFileName(QWidget* parent, const FileDialogRequest& request) override {
    return QFileDialog::getOpenFileName(parent, request.title, request.fileName, request.filter);
  }

  QString saveFileName(QWidget* parent, const FileDialogRequest& request) override {
    QFileDialog dialog(parent, request.title, request.fileName, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Where the file types differ by extension, the type chosen gives a name typed without
    // one its extension, and the dialog opens on the type of the name it starts with.
    const QStringList filters = request.filter.split(QStringLiteral(";;"));
    const QString suffix = QFileInfo(request.fileName).suffix();
    if (!suffix.isEmpty()) {
      const QRegularExpression pattern(QStringLiteral("[( ]\\*\\.") + QRegularExpression::escape(suffix) +
                                       QStringLiteral("[ )]"));
      for (const QString& filter : filters) {
        if (pattern.match(filter).hasMatch()) {
          dialog.selectNameFilter(filter);
          break;
        }
      }
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
      static const QRegularExpression firstPattern(QStringLiteral("\\(\\*\\.(\\w+)[ )]"));
      const QRegularExpressionMatch match = firstPattern.match(filter);
      if (match.hasMatch()) dialog.setDefaultSuffix(match.captured(1));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }

  std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok) return std::nullopt;
    return font;
  }

  void beep() override { QApplication::beep(); }
};

QtDialogs qtDialogs;
Dialogs* current = &qtDialogs;

}  // namespace

Dialogs& dialogs() { return *current; }

void setDialogs(Dialogs* replacement) { current = replacement != nullptr ? replacement : &qtDialogs; }

}  // namespace qora::ui
