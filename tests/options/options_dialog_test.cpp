#include "options/options_dialog.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

#include "core/stat_text.h"
#include "tests/support/gui_test.h"

namespace qora {
namespace {

using test::Find;

QStringList Entries(const QComboBox* box) {
  QStringList entries;
  for (int i = 0; i < box->count(); ++i) entries << box->itemText(i);
  return entries;
}

bool SameSettings(const TQoraSettings& a, const TQoraSettings& b) {
  return a.ConvergeIndex == b.ConvergeIndex && a.Converge == b.Converge && a.MaxIterIndex == b.MaxIterIndex &&
         a.MaxIterations == b.MaxIterations && a.DigitsG2 == b.DigitsG2 && a.DigitsRaw == b.DigitsRaw &&
         a.DigitsAdj == b.DigitsAdj && a.DecSepIndex == b.DecSepIndex && a.HostDecSep == b.HostDecSep &&
         a.WriteLog == b.WriteLog && a.ExactDf == b.ExactDf && a.InfoCriteria == b.InfoCriteria &&
         a.FisherExact == b.FisherExact && a.AssociationMeasures == b.AssociationMeasures &&
         a.ResidualPValues == b.ResidualPValues && a.StratifiedTests == b.StratifiedTests &&
         a.SquareTableTests == b.SquareTableTests && a.ExactPValues == b.ExactPValues;
}

// The process-wide separator is put back after every test.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSeparator_ = DecimalSeparator();
    settings_.HostDecSep = ',';
    settings_.ConvergeIndex = 1;
    settings_.MaxIterIndex = 3;
    settings_.DigitsG2 = 2;
    settings_.DigitsRaw = 3;
    settings_.DigitsAdj = 4;
    settings_.DecSepIndex = 1;
    settings_.WriteLog = true;
    settings_.ApplyIndices();
    SetDecimalSeparator('.');
    dialog_ = std::make_unique<TQORAOptions>(settings_);
  }
  void TearDown() override { SetDecimalSeparator(savedSeparator_); }

  template <typename T>
  T* control(const char* name) {
    return Find<T>(dialog_.get(), QString::fromLatin1(name));
  }
  void choose(const char* box, int index) {
    auto* list = control<QComboBox>(box);
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  void click(const char* button) { control<QPushButton>(button)->click(); }

  char savedSeparator_ = '.';
  TQoraSettings settings_;
  std::unique_ptr<TQORAOptions> dialog_;
};

TEST_F(OptionsDialogTest, ShowsEveryControlWithTheCurrentSettings) {
  EXPECT_EQ(dialog_->objectName(), QStringLiteral("QORAOptions"));
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("QORA options"));
  EXPECT_EQ(Entries(control<QComboBox>("ConvergeBox")),
            (QStringList{QStringLiteral(".01"), QStringLiteral(".05"), QStringLiteral(".10")}));
  EXPECT_EQ(control<QComboBox>("ConvergeBox")->currentIndex(), 1);
  EXPECT_EQ(Entries(control<QComboBox>("MaxIterationsBox")),
            (QStringList{QStringLiteral("10"), QStringLiteral("25"), QStringLiteral("50"), QStringLiteral("100")}));
  EXPECT_EQ(control<QComboBox>("MaxIterationsBox")->currentIndex(), 3);
  EXPECT_EQ(Entries(control<QComboBox>("DecSepBox")),
            (QStringList{QStringLiteral("host"), QStringLiteral(".period"), QStringLiteral(",comma")}));
  EXPECT_EQ(control<QComboBox>("DecSepBox")->currentIndex(), 1);
  for (const char* box : {"ConvergeBox", "MaxIterationsBox", "DecSepBox"}) EXPECT_FALSE(control<QComboBox>(box)->isEditable());
  EXPECT_EQ(control<QSpinBox>("UpDownDigitsG2")->value(), 2);
  EXPECT_EQ(control<QSpinBox>("UpDownDigitsRaw")->value(), 3);
  EXPECT_EQ(control<QSpinBox>("UpDownDigitsAdj")->value(), 4);
  EXPECT_EQ(control<QLineEdit>("EditDigitsAdj")->text(), QStringLiteral("4"));
  EXPECT_EQ(control<QSpinBox>("UpDownDigitsG2")->maximum(), 5);
  EXPECT_EQ(control<QSpinBox>("UpDownDigitsG2")->minimum(), 0);
  EXPECT_TRUE(control<QCheckBox>("CBWriteLog")->isChecked());
  EXPECT_EQ(control<QCheckBox>("CBWriteLog")->text(), QStringLiteral("Write log file?"));
  EXPECT_EQ(control<QPushButton>("ButtonOK")->text(), QStringLiteral("OK"));
  EXPECT_EQ(control<QPushButton>("ButtonCancel")->text(), QStringLiteral("Cancel"));
  QStringList labels;
  for (const QLabel* label : dialog_->findChildren<QLabel*>()) labels << label->text();
  for (const QString& caption :
       {QStringLiteral("Converge"), QStringLiteral("Max # iterations"), QStringLiteral("Digits after decimal for X², G², Q²"),
        QStringLiteral("Digits for exp freqs, raw residuals"), QStringLiteral("Digits for adj residuals, p-values"),
        QStringLiteral("decimal separator character")}) {
    EXPECT_TRUE(labels.contains(caption)) << caption.toStdString();
  }
  EXPECT_GE(dialog_->width(), 274);
  EXPECT_GE(dialog_->height(), 293);
}

TEST_F(OptionsDialogTest, OkWithoutChangesKeepsEverySetting) {
  const TQoraSettings before = settings_;
  click("ButtonOK");
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_TRUE(SameSettings(settings_, before));
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(OptionsDialogTest, OkWritesEveryChoice) {
  choose("ConvergeBox", 2);
  choose("MaxIterationsBox", 1);
  control<QSpinBox>("UpDownDigitsG2")->setValue(0);
  control<QSpinBox>("UpDownDigitsRaw")->setValue(5);
  control<QSpinBox>("UpDownDigitsAdj")->setValue(9);  // held within 0 to 5
  control<QCheckBox>("CBWriteLog")->setChecked(false);
  click("ButtonOK");
  EXPECT_EQ(settings_.ConvergeIndex, 2);
  EXPECT_DOUBLE_EQ(settings_.Converge, 0.10);
  EXPECT_EQ(settings_.MaxIterIndex, 1);
  EXPECT_EQ(settings_.MaxIterations, 25);
  EXPECT_EQ(settings_.DigitsG2, 0);
  EXPECT_EQ(settings_.DigitsRaw, 5);
  EXPECT_EQ(settings_.DigitsAdj, 5);
  EXPECT_FALSE(settings_.WriteLog);
}

TEST_F(OptionsDialogTest, MoreStatisticsAreOffByDefaultAndOkTakesThem) {
  const TQoraSettings defaults;
  EXPECT_FALSE(defaults.ExactDf || defaults.InfoCriteria || defaults.FisherExact);
  EXPECT_EQ(Find<QGroupBox>(dialog_.get(), QStringLiteral("MoreStatisticsGroup"))->title(), QStringLiteral("More statistics"));
  const std::pair<const char*, QString> boxes[] = {{"CBExactDf", QStringLiteral("Exact df (rank)")},
                                                   {"CBInfoCriteria", QStringLiteral("AIC and BIC")},
                                                   {"CBFisherExact", QStringLiteral("Fisher's exact test")}};
  for (const auto& [name, caption] : boxes) {
    EXPECT_EQ(control<QCheckBox>(name)->text(), caption);
    EXPECT_FALSE(control<QCheckBox>(name)->isChecked()) << name;
  }
  control<QCheckBox>("CBExactDf")->setChecked(true);
  control<QCheckBox>("CBFisherExact")->setChecked(true);
  click("ButtonCancel");
  EXPECT_FALSE(settings_.ExactDf || settings_.FisherExact);

  TQORAOptions again(settings_);
  Find<QCheckBox>(&again, QStringLiteral("CBExactDf"))->setChecked(true);
  Find<QCheckBox>(&again, QStringLiteral("CBFisherExact"))->setChecked(true);
  Find<QPushButton>(&again, QStringLiteral("ButtonOK"))->click();
  EXPECT_TRUE(settings_.ExactDf && settings_.FisherExact);
  EXPECT_FALSE(settings_.InfoCriteria);
  TQORAOptions shown(settings_);
  EXPECT_TRUE(Find<QCheckBox>(&shown, QStringLiteral("CBFisherExact"))->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&shown, QStringLiteral("CBInfoCriteria"))->isChecked());
}

TEST_F(OptionsDialogTest, TwoWayStatisticsAreOffByDefaultAndEachBoxSetsItsOwnSetting) {
  using Flag = bool TQoraSettings::*;
  const std::tuple<const char*, QString, Flag> boxes[] = {
      {"CBAssociationMeasures", QStringLiteral("Association measures"), &TQoraSettings::AssociationMeasures},
      {"CBResidualPValues", QStringLiteral("Residual p-values"), &TQoraSettings::ResidualPValues},
      {"CBStratifiedTests", QStringLiteral("Stratified tests"), &TQoraSettings::StratifiedTests},
      {"CBSquareTableTests", QStringLiteral("Square-table tests"), &TQoraSettings::SquareTableTests},
      {"CBExactPValues", QStringLiteral("Exact p-values"), &TQoraSettings::ExactPValues}};
  EXPECT_EQ(Find<QGroupBox>(dialog_.get(), QStringLiteral("TwoWayStatisticsGroup"))->title(),
            QStringLiteral("Two-way statistics"));
  for (const auto& [name, caption, flag] : boxes) {
    SCOPED_TRACE(name);
    const TQoraSettings before = settings_;
    EXPECT_FALSE(before.*flag);
    TQORAOptions dialog(settings_);
    EXPECT_EQ(Find<QCheckBox>(&dialog, QString::fromLatin1(name))->text(), caption);
    EXPECT_FALSE(Find<QCheckBox>(&dialog, QString::fromLatin1(name))->isChecked());
    Find<QCheckBox>(&dialog, QString::fromLatin1(name))->setChecked(true);
    Find<QPushButton>(&dialog, QStringLiteral("ButtonOK"))->click();
    TQoraSettings expected = before;
    expected.*flag = true;
    EXPECT_TRUE(SameSettings(settings_, expected));
    TQORAOptions shown(settings_);
    EXPECT_TRUE(Find<QCheckBox>(&shown, QString::fromLatin1(name))->isChecked());
    settings_ = before;
  }
}

TEST_F(OptionsDialogTest, ChoosingCommaRebuildsConvergeButCancelChangesNothing) {
  const TQoraSettings before = settings_;
  choose("DecSepBox", 2);
  EXPECT_EQ(Entries(control<QComboBox>("ConvergeBox")),
            (QStringList{QStringLiteral(",01"), QStringLiteral(",05"), QStringLiteral(",10")}));
  EXPECT_EQ(control<QComboBox>("ConvergeBox")->currentIndex(), 0);
  EXPECT_EQ(DecimalSeparator(), '.');
  control<QSpinBox>("UpDownDigitsG2")->setValue(5);
  click("ButtonCancel");
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_TRUE(SameSettings(settings_, before));
  EXPECT_EQ(DecimalSeparator(), '.');
  EXPECT_EQ(FixedText(0.5, 1), "0.5");
}

TEST_F(OptionsDialogTest, EscapeIsCancel) {
  const TQoraSettings before = settings_;
  choose("DecSepBox", 2);
  dialog_->show();
  ASSERT_TRUE(dialog_->isVisible());
  QTest::keyClick(dialog_.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_TRUE(SameSettings(settings_, before));
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(OptionsDialogTest, OkWithCommaSwitchesTheSeparatorForEveryNumber) {
  choose("DecSepBox", 2);
  choose("ConvergeBox", 1);
  click("ButtonOK");
  EXPECT_EQ(settings_.DecSepIndex, 2);
  EXPECT_EQ(settings_.ConvergeIndex, 1);
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_EQ(FixedText(0.5, 1), "0,5");
}

TEST_F(OptionsDialogTest, OkWithHostRestoresTheHostSeparator) {
  SetDecimalSeparator('.');
  choose("DecSepBox", 0);
  EXPECT_EQ(Entries(control<QComboBox>("ConvergeBox")).first(), QStringLiteral(",01"));  // the host's comma
  click("ButtonOK");
  EXPECT_EQ(settings_.DecSepIndex, 0);
  EXPECT_EQ(DecimalSeparator(), ',');
}

TEST(OptionsDialogOpening, ConvergeEntriesUseAPeriodWhateverTheSeparator) {
  const char saved = DecimalSeparator();
  TQoraSettings settings;
  settings.DecSepIndex = 2;
  SetDecimalSeparator(',');
  TQORAOptions dialog(settings);
  EXPECT_EQ(Find<QComboBox>(&dialog, QStringLiteral("ConvergeBox"))->itemText(0), QStringLiteral(".01"));
  SetDecimalSeparator(saved);
}

TEST(OptionsDialogOpening, TakesTheMainWindowFont) {
  QWidget mainWindow;
  QFont font = mainWindow.font();
  font.setPointSize(17);
  mainWindow.setFont(font);
  TQoraSettings settings;
  TQORAOptions dialog(settings, &mainWindow);
  EXPECT_EQ(dialog.font().pointSize(), 17);
}

}  // namespace
}  // namespace qora
