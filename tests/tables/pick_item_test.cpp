/*
 * Checks how the pick dialog turns its list selection into an answer for the caller. The tag
 * selects one of three modes, each writing through its own pointers, which the caller sets before
 * the dialog is answered. OK writes the answer; Cancel and Esc leave the caller's variables as
 * they were.
 */
#include "tables/pick_item.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "tests/support/gui_test.h"

namespace qora {
namespace {

using test::Find;

QStringList FiveEntries() {
  return {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
}

void Click(TPickItem& pick, const char* button) { Find<QPushButton>(&pick, QString::fromLatin1(button))->click(); }

TEST(PickItemTest, ModeOneAnswersTheOneBasedEntryOrZero) {
  int pickIndex = 0;
  TPickItem pick;
  pick.setTag(TPickItem::PickOne);
  pick.setEntries(FiveEntries());
  pick.PickIndex = &pickIndex;
  Click(pick, "ButtonOK");
  EXPECT_EQ(pickIndex, 0) << "no selection answers 0";

  TPickItem second;
  second.setTag(TPickItem::PickOne);
  second.setEntries(FiveEntries());
  second.PickIndex = &pickIndex;
  // Row 3 counts from 0 and the answer from 1, hence 4. That leaves 0 free to mean no selection.
  second.listBox()->item(3)->setSelected(true);
  Click(second, "ButtonOK");
  EXPECT_EQ(pickIndex, 4);
}

TEST(PickItemTest, ModeTwoSetsFlagsAndCancelAnswersNothing) {
  std::array<bool, 8> flags{};
  TPickItem pick;
  pick.setTag(TPickItem::PickSeveral);
  pick.setMultiSelect(true);
  pick.setEntries(FiveEntries());
  pick.PickFlags = &flags;
  pick.listBox()->item(0)->setSelected(true);
  pick.listBox()->item(2)->setSelected(true);
  Click(pick, "ButtonCancel");
  EXPECT_EQ(flags, (std::array<bool, 8>{}));

  TPickItem again;
  again.setTag(TPickItem::PickSeveral);
  again.setMultiSelect(true);
  again.setEntries(FiveEntries());
  again.PickFlags = &flags;
  again.listBox()->item(0)->setSelected(true);
  again.listBox()->item(2)->setSelected(true);
  Click(again, "ButtonOK");
  // Flags are indexed from 1 like the single answer: rows 0 and 2 set flags 1 and 3.
  EXPECT_TRUE(flags[1]);
  EXPECT_FALSE(flags[2]);
  EXPECT_TRUE(flags[3]);
}

TEST(PickItemTest, ModeThreeCountsSelectedEntriesAndEscWritesNothing) {
  std::vector<bool> selected;
  int count = 0;
  TPickItem pick;
  pick.setTag(TPickItem::PickCounted);
  pick.setMultiSelect(true);
  pick.setEntries(FiveEntries());
  pick.TermSelected = &selected;
  pick.NSelectedTerms = &count;
  for (const int i : {0, 2, 4}) pick.listBox()->item(i)->setSelected(true);
  pick.show();
  QTest::keyClick(&pick, Qt::Key_Escape);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(selected.empty());

  // Esc left the selection in place, so OK on the same dialog still finds rows 0, 2 and 4.
  Click(pick, "ButtonOK");
  EXPECT_EQ(count, 3);
  // Unlike the flags above, this vector counts from 0 and is sized to the five entries.
  EXPECT_EQ(selected, (std::vector<bool>{true, false, true, false, true}));
}

TEST(PickItemTest, EmptyListLeavesNoChoice) {
  int pickIndex = 0;
  TPickItem pick;
  pick.setTag(TPickItem::PickOne);
  pick.setEntries({});
  pick.PickIndex = &pickIndex;
  Click(pick, "ButtonOK");
  EXPECT_EQ(pickIndex, 0);
}

}  // namespace
}  // namespace qora
