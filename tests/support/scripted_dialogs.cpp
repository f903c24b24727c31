#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace qora::test {

namespace {
const char* KindName(ScriptedDialogs::Kind kind) {
  switch (kind) {
    case ScriptedDialogs::Kind::Message: return "message box";
    case ScriptedDialogs::Kind::Confirm: return "confirmation";
    case ScriptedDialogs::Kind::OpenFile: return "open dialog";
    case ScriptedDialogs::Kind::SaveFile: return "save dialog";
    case ScriptedDialogs::Kind::Font: return "font dialog";
  }
  return "dialog";
}
}  // namespace

ScriptedDialogs::ScriptedDialogs() { ui::setDialogs(this); }

ScriptedDialogs::~ScriptedDialogs() {
  ui::setDialogs(nullptr);
  for (const Step& step : queue_) ADD_FAILURE() << "expected " << KindName(step.kind) << " was never shown";
}

void ScriptedDialogs::expectMessage() { queue_.push_back({Kind::Message, ui::Answer::Ok, {}, {}}); }
void ScriptedDialogs::expectConfirm(ui::Answer answer) { queue_.push_back({Kind::Confirm, answer, {}, {}}); }
void ScriptedDialogs::expectOpenFile(const QString& fileName) { queue_.push_back({Kind::OpenFile, ui::Answer::Ok, fileName, {}}); }
void ScriptedDialogs::expectSaveFile(const QString& fileName) { queue_.push_back({Kind::SaveFile, ui::Answer::Ok, fileName, {}}); }
void ScriptedDialogs::expectFont(std::optional<QFont> font) { queue_.push_back({Kind::Font, ui::Answer::Ok, {}, std::move(font)}); }

QStringList ScriptedDialogs::texts() const {
  QStringList result;
  for (const Shown& s : shown_) result << s.text;
  return result;
}

QString ScriptedDialogs::lastText() const { return shown_.empty() ? QString() : shown_.back().text; }

std::optional<ScriptedDialogs::Step> ScriptedDialogs::next(Kind kind, const QString& text) {
  if (queue_.empty()) {
    ADD_FAILURE() << "unexpected " << KindName(kind) << ": " << text.toStdString();
    return std::nullopt;
  }
  Step step = queue_.front();
  queue_.pop_front();
  if (step.kind != kind) {
    ADD_FAILURE() << "expected " << KindName(step.kind) << " but got " << KindName(kind) << ": " << text.toStdString();
    return std::nullopt;
  }
  return step;
}

void ScriptedDialogs::message(QWidget*, ui::MsgKind kind, const QString& text) {
  shown_.push_back({Kind::Message, kind, text, {}});
  next(Kind::Message, text);
}

ui::Answer ScriptedDialogs::confirm(QWidget*, const QString& text, ui::Buttons buttons) {
  shown_.push_back({Kind::Confirm, ui::MsgKind::Information, text, {}});
  const auto step = next(Kind::Confirm, text);
  if (step) return step->answer;
  return buttons == ui::Buttons::YesNo ? ui::Answer::No : ui::Answer::Cancel;
}

QString ScriptedDialogs::openFileName(QWidget*, const ui::FileDialogRequest& request) {
  shown_.push_back({Kind::OpenFile, ui::MsgKind::Information, request.title, request});
  const auto step = next(Kind::OpenFile, request.title);
  return step ? step->fileName : QString();
}

QString ScriptedDialogs::saveFileName(QWidget*, const ui::FileDialogRequest& request) {
  shown_.push_back({Kind::SaveFile, ui::MsgKind::Information, request.title, request});
  const auto step = next(Kind::SaveFile, request.title);
  return step ? step->fileName : QString();
}

std::optional<QFont> ScriptedDialogs::chooseFont(QWidget*, const QFont&) {
  shown_.push_back({Kind::Font, ui::MsgKind::Information, QStringLiteral("font"), {}});
  const auto step = next(Kind::Font, QStringLiteral("font"));
  return step ? step->font : std::nullopt;
}

}  // namespace qora::test
