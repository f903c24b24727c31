#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>

#include "tests/support/gui_test.h"

namespace qora::test {
namespace {

TEST(ScriptedDialogsTest, AnswersQueuedBoxesInOrderAndRecordsTexts) {
  ScriptedDialogs script;
  script.expectConfirm(ui::Answer::No);
  script.expectMessage();
  script.expectSaveFile(QStringLiteral("/tmp/x.qdf"));
  EXPECT_EQ(ui::confirm(nullptr, QStringLiteral("Save?"), ui::Buttons::YesNoCancel), ui::Answer::No);
  ui::showError(nullptr, QStringLiteral("Bad"));
  EXPECT_EQ(ui::dialogs().saveFileName(nullptr, {QStringLiteral("Save As"), {}, {}, {}}), QStringLiteral("/tmp/x.qdf"));
  ui::dialogs().beep();
  EXPECT_EQ(script.texts(), (QStringList{QStringLiteral("Save?"), QStringLiteral("Bad"), QStringLiteral("Save As")}));
  EXPECT_EQ(script.beeps(), 1);
}

TEST(ScriptedDialogsTest, UnexpectedBoxFailsAndIsCancelled) {
  ScriptedDialogs script;
  ui::Answer answer = ui::Answer::Yes;
  EXPECT_NONFATAL_FAILURE(answer = ui::confirm(nullptr, QStringLiteral("Sure?"), ui::Buttons::YesNoCancel),
                          "unexpected confirmation: Sure?");
  EXPECT_EQ(answer, ui::Answer::Cancel);
}

TEST(ScriptedDialogsTest, WhenModalReachesOwnDialogs) {
  QDialog dialog;
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  WhenModal([](QWidget* modal) { Find<QPushButton>(modal, QStringLiteral("ButtonOK"))->click(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace qora::test
