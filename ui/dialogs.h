#pragma once
// The one seam through which the program shows message boxes, confirmations, file and
// font dialogs and beeps. The program uses Qt's real dialogs; tests install a scripted
// answerer, so no test ever blocks on a modal box.

#include <QFont>
#include <QString>

#include <optional>

class QWidget;

namespace qora::ui {

enum class MsgKind { Information, Warning, Error };
enum class Buttons { YesNo, YesNoCancel, OkCancel };
enum class Answer { Yes, No, Cancel, Ok };

struct FileDialogRequest {
  QString title;
  QString fileName;  // initial name or folder
  QString filter;    // Qt filter text, entries separated by ";;"
  QString defaultSuffix;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void message(QWidget* parent, MsgKind kind, const QString& text) = 0;
  virtual Answer confirm(QWidget* parent, const QString& text, Buttons buttons) = 0;
  // An empty result means the user cancelled.
  virtual QString openFileName(QWidget* parent, const FileDialogRequest& request) = 0;
  virtual QString saveFileName(QWidget* parent, const FileDialogRequest& request) = 0;
  virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) = 0;
  virtual void beep() = 0;
};

// The dialogs in force: Qt's, unless a test installed others.
Dialogs& dialogs();
// Installs `replacement` (not owned); nullptr brings Qt's dialogs back.
void setDialogs(Dialogs* replacement);

// Shorthands used throughout the windows.
inline void showError(QWidget* parent, const QString& text) { dialogs().message(parent, MsgKind::Error, text); }
inline void showInfo(QWidget* parent, const QString& text) { dialogs().message(parent, MsgKind::Information, text); }
inline void showWarning(QWidget* parent, const QString& text) { dialogs().message(parent, MsgKind::Warning, text); }
inline Answer confirm(QWidget* parent, const QString& text, Buttons buttons) {
  return dialogs().confirm(parent, text, buttons);
}

// UTF-8 conversions between the logic's std::string and Qt's QString.
inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

}  // namespace qora::ui
