// The import dialogs fit a 1024 x 768 screen with nothing cut off, at the usual font and at
// small and large ones, for a short and for a long variable list.

#include "tests/fit/window_fit.h"

#include "imports/import_data.h"
#include "imports/import_database.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace qora::test {
namespace {

ImportListing Listing(int variables) {
  ImportListing listing;
  listing.fileName = "General social survey, wave 2024 (weighted).sav";
  listing.cases = 2'538'000;
  for (int i = 1; i <= variables; ++i) {
    ImportVariable variable;
    variable.name = i == 1 ? "respondent_highest_degree_completed" : "v" + std::to_string(i);
    variable.label = i == 1 ? "Highest degree the respondent completed, as coded by the interviewer"
                            : "Variable " + std::to_string(i);
    variable.distinctValues = i % 7 + 2;
    variable.overLimit = i % 11 == 0;
    variable.hasValueLabels = i % 2 == 0;
    listing.variables.push_back(variable);
  }
  listing.fileWeight = 2;
  return listing;
}

void ShowAndCheck(QWidget* dialog) {
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  ExpectFits(dialog);
}

// 0 stands for the usual font.
class ImportDialogsFit : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() > 0) font_ = std::make_unique<AppFont>(GetParam());
  }

 private:
  std::unique_ptr<AppFont> font_;
};

TEST_P(ImportDialogsFit, ChooseVariablesWithAFewVariables) {
  const ImportListing listing = Listing(4);
  TImportData dialog(listing, QApplication::font());
  ShowAndCheck(&dialog);
}

TEST_P(ImportDialogsFit, ChooseVariablesWithHundredsOfVariables) {
  const ImportListing listing = Listing(400);
  TImportData dialog(listing, QApplication::font());
  ShowAndCheck(&dialog);
}

TEST_P(ImportDialogsFit, DatabaseConnection) {
  DatabaseConnection recent;
  recent.driver = DatabaseDriver::PostgreSQL;
  recent.host = QStringLiteral("survey-archive.example.org");
  recent.database = QStringLiteral("household_panel");
  recent.user = QStringLiteral("analyst");
  DatabaseRequest start;
  start.connection = recent;
  TImportDatabase dialog({recent}, start, QApplication::font());
  if (GetParam() < 20) {
    ShowAndCheck(&dialog);
    return;
  }
  // At 20 pt a title this long cannot show whole in a dialog that fits the screen: the closed
  // list shortens it (the open list and its tip show it whole). Nothing else may be cut.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  std::string cut;
  for (const std::string& part : ClippedParts(&dialog)) {
    if (part.rfind("RecentConnections ", 0) != 0) cut += part + "\n";
  }
  EXPECT_EQ(cut, "");
  EXPECT_EQ(OffScreen(&dialog), "");
}

INSTANTIATE_TEST_SUITE_P(Fonts, ImportDialogsFit, ::testing::Values(0, 8, 20));

}  // namespace
}  // namespace qora::test
