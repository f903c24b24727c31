#pragma once
// Shared set-up of the main window tests: an empty settings store, a temporary current
// folder, and small helpers to build tables and reach the window's widgets.

#include "mainwindow/qora_main.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

class QLineEdit;
class QTableView;

namespace qora::test {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes one value into the settings store as the program would find it at start-up.
  static void Store(const QString& name, const QString& value);
  static QString Stored(const QString& name);
  // A fresh main window, as at program start.
  std::unique_ptr<TQORAMain> Start();
  QString TempPath(const QString& name) const { return folder_.filePath(name); }
  QString Folder() const { return folder_.path(); }

  static QAction* Action(TQORAMain& window, const char* name);

 private:
  QTemporaryDir folder_;
};

// The main window shown and active, its count grid at hand.
class ShownMainWindowTest : public MainWindowTest {
 protected:
  void SetUp() override;
  // The open cell editor of the count grid; closed ones linger hidden until deleted.
  QLineEdit* Editor() const;

  std::unique_ptr<TQORAMain> window;
  QTableView* grid = nullptr;
};

// A table with factors named "A", "B", ... of the given level counts; level j of factor X is
// named "Xj"; counts 0.
TConTableRec MakeTable(std::initializer_list<int32_t> levels);

// True when the table files are read and written for real (not the stand-in that fails).
bool TableFilesAvailable();

}  // namespace qora::test
