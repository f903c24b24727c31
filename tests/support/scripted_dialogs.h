#pragma once
// A scripted answerer for the dialogs seam: each test queues the boxes it expects, in order,
// with their answers. Every box shown is recorded; a box that was not expected fails the test
// and is answered as if cancelled, so nothing ever blocks.

#include "ui/dialogs.h"

#include <QStringList>

#include <deque>
#include <optional>

namespace qora::test {

class ScriptedDialogs final : public ui::Dialogs {
 public:
  enum class Kind { Message, Confirm, OpenFile, SaveFile, Font };

  struct Shown {
    Kind kind;
    ui::MsgKind messageKind = ui::MsgKind::Information;
    QString text;  // the message or question, or the file dialog's title
    ui::FileDialogRequest request;
  };

  ScriptedDialogs();   // installs itself
  ~ScriptedDialogs() override;  // uninstalls; fails if expected boxes never came

  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // Queue the next box expected and its answer.
  void expectMessage();
  void expectConfirm(ui::Answer answer);
  void expectOpenFile(const QString& fileName);   // empty: the user cancels
  void expectSaveFile(const QString& fileName);   // empty: the user cancels
  void expectFont(std::optional<QFont> font);

  const std::vector<Shown>& shown() const { return shown_; }
  QStringList texts() const;       // texts of every box shown, in order
  QString lastText() const;
  int beeps() const { return beeps_; }
  bool allAnswered() const { return queue_.empty(); }

  void message(QWidget* parent, ui::MsgKind kind, const QString& text) override;
  ui::Answer confirm(QWidget* parent, const QString& text, ui::Buttons buttons) override;
  QString openFileName(QWidget* parent, const ui::FileDialogRequest& request) override;
  QString saveFileName(QWidget* parent, const ui::FileDialogRequest& request) override;
  std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override;
  void beep() override { ++beeps_; }

 private:
  struct Step {
    Kind kind;
    ui::Answer answer = ui::Answer::Ok;
    QString fileName;
    std::optional<QFont> font;
  };
  std::optional<Step> next(Kind kind, const QString& text);

  std::deque<Step> queue_;
  std::vector<Shown> shown_;
  int beeps_ = 0;
};

}  // namespace qora::test
