#include "tests/mainwindow/main_window_fixture.h"

#include "core/table_files.h"
#include "tests/support/gui_test.h"
#include "ui/settings_store.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>

namespace qora::test {

namespace {
QSettings* OpenStore() {
  return new QSettings(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(SettingsOrganization),
                       QString::fromLatin1(SettingsApplication));
}
}  // namespace

void MainWindowTest::SetUp() {
  ASSERT_TRUE(folder_.isValid());
  std::unique_ptr<QSettings>(OpenStore())->clear();
  QDir::setCurrent(folder_.path());
}

void MainWindowTest::TearDown() {
  std::unique_ptr<QSettings>(OpenStore())->clear();
  QDir::setCurrent(QDir::tempPath());
}

void MainWindowTest::Store(const QString& name, const QString& value) {
  std::unique_ptr<QSettings> store(OpenStore());
  store->setValue(name, value);
  store->sync();
}

QString MainWindowTest::Stored(const QString& name) {
  return std::unique_ptr<QSettings>(OpenStore())->value(name).toString();
}

std::unique_ptr<TQORAMain> MainWindowTest::Start() { return std::make_unique<TQORAMain>(); }

QAction* MainWindowTest::Action(TQORAMain& window, const char* name) {
  auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
  if (action == nullptr) ADD_FAILURE() << "no action named " << name;
  return action;
}

void ShownMainWindowTest::SetUp() {
  MainWindowTest::SetUp();
  window = Start();
  window->show();
  QApplication::setActiveWindow(window.get());
  grid = Find<QTableView>(window.get(), QStringLiteral("TableGrid"));
  grid->setFocus();
}

QLineEdit* ShownMainWindowTest::Editor() const {
  for (QLineEdit* editor : grid->findChildren<QLineEdit*>(QStringLiteral("TableGridEditor"))) {
    if (editor->isVisible()) return editor;
  }
  return nullptr;
}

TConTableRec MakeTable(std::initializer_list<int32_t> levels) {
  TConTableRec table;
  table.NFactors = static_cast<int32_t>(levels.size());
  std::size_t i = 1;
  table.NCells = 1;
  for (int32_t count : levels) {
    const std::string name = DefaultFactorNames[i - 1];
    table.FactorNames[i] = name;
    table.FactorIDs[i] = name;
    table.NLevels[i] = count;
    table.LevelNames[i].assign(1, std::string());
    for (int32_t j = 1; j <= count; ++j) table.LevelNames[i].push_back(name + std::to_string(j));
    table.NCells *= count;
    ++i;
  }
  table.OBS.assign(static_cast<std::size_t>(table.NCells) + 1, 0);
  return table;
}

bool TableFilesAvailable() {
  QTemporaryDir dir;
  const FileOutcome outcome =
      SaveTableFile(MakeTable({2, 2}), dir.filePath(QStringLiteral("probe.qdf")).toStdString(), "1/1/20 10:00:00");
  return outcome.message.find("not available yet") == std::string::npos;
}

}  // namespace qora::test
