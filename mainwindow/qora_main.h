#pragma once

#include "core/contable.h"
#include "core/settings.h"
#include "mainwindow/table_view_logic.h"
#include "ui/count_grid_edit.h"
#include "ui/grid_selection.h"
#include "ui/qora_host.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace qora {

class TResults;
class CountCellDelegate;
class TableHistory;
namespace ui {
class ElidedLabel;
class GridModel;
}

// The program's first and last window: it owns the current table and the settings, shows
// the table one two-way slice at a time, takes typed counts, and opens the other windows.
class TQORAMain : public QMainWindow, public ui::QoraHost {
  Q_OBJECT

 public:
  explicit TQORAMain(QWidget* parent = nullptr);
  ~TQORAMain() override;

  // What the other windows get through the host interface.
  TCurrentTable& current() override { return current_; }
  const TQoraSettings& settings() const override { return settings_; }
  TQoraSettings& settings() override { return settings_; }
  void addResultsLine(const QString& line) override;
  void addResultsPicture(const QString& title, const QByteArray& png, const QByteArray& svg) override;
  QFont mainFont() const override { return font(); }
  bool saveModifiedDataOK() override { return SaveModifiedDataOK(); }
  // A dialog or an import replaced the table: a step of the history after Define or Modify,
  // else the start of a new history.
  void showConTable() override;
  QString tableFileName() const override { return fileName_; }
  void setTableFileName(const QString& fileName) override { fileName_ = fileName; }

  TResults* results() const { return results_; }
  // One line per save during this run; appended to the log file at exit when logging is on.
  const QStringList& logLines() const { return QORALogLines_; }

  // Offers to save a modified table. False when the user cancelled, and also when the
  // user asked to save and the save did not happen: the caller must then stop.
  bool SaveModifiedDataOK();
  // Rebuilds the whole view for the current table and shows its first slice.
  void ShowConTable();
  void AddLastFile(const QString& fileName);
  void ShowLastFiles();
  // Gives the focus to a visible top-level window of that objectName; false when none.
  bool FocusOpenForm(const QString& formName);
  // The analysis windows: the open one comes to the front, else a new one opens.
  void RunShowTwoWayExecute();
  void RunSpecifyModelsExecute();
  // Replaces the current table by the one in `fileName` (after the save offer).
  void OpenDataFile(const QString& fileName);
  // The file named on the command line, opened as the Open command would open it.
  void OpenStartFile(const QString& fileName);

  // Grid rows and columns count from 1, as the table's levels do; the level names sit in
  // the grid's header row and column, so count row r is the grid widget's row r - 1.
  int32_t GridCellIndex(int row, int col) const;
  QString CellText(int row, int col) const;
  // Whether grid row `row`, column `col` (from 1) lies in the current table and slice.
  bool ShowsCell(int row, int col) const;
  // The level name at a header section of the count grid (sections count from 0).
  QString LevelNameOnAxis(Qt::Orientation orientation, int section) const;
  void FillSlice();
  void ShowTotals();
  // Sizes the window to the slice shown and its font, within the screen.
  void SizeToTable();
  // The current cell's factor levels and count, in the status bar.
  void ShowCellStatus();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void ConnectAnalysisCommands();
  bool FormCloseQuery();
  void FormClose();
  void CreateActions();
  void CreateMenusAndToolBar();
  void CreateTableView();
  void ReadSettings();
  void WriteSettings();
  void WriteLogFile();
  void SetCaption();

  void FileOpen1Accept();
  void FileSave1Execute();
  // True when the table was saved.
  bool FileSaveAs1Accept();
  bool SaveDataFile(const QString& fileName);
  void LastFileClick(int position);
  // Opens a file that no dialog has checked, or says that it is not there.
  void OpenNamedFile(const QString& fileName);
  void RunNewTableExecute();
  void RunModifyTableExecute();
  void RunQoraOptionsExecute();
  void RunChangeFontExecute();
  void HelpUserGuideExecute();
  void HelpAboutExecute();

  // The grid's cells and headers at the window's font: the usual 80 x 21, or what the level
  // names and the largest number shown need.
  struct GridSizes {
    int column = 0;
    int row = 0;
    int rowHeader = 0;
    int header = 0;
    int totals = 0;
    bool operator==(const GridSizes&) const = default;
  };
  GridSizes NeededGridSizes(int64_t grandTotal) const;
  void ApplyGridSizes(int64_t grandTotal);
  // The results window beside or below this one, where the screen has room, until the user
  // moves it.
  void PlaceResults();

  integer7 SliceLevels() const;
  void SelectSlice(const integer7& levels);
  void ComboBoxSelect();
  void JumpFirstClick();
  void JumpPriorClick();
  void JumpNextClick();
  void JumpLastClick();
  // True when the key is discarded. `editor` is the open cell editor, if any.
  bool TableGridKeyPress(QKeyEvent* event, QLineEdit* editor);
  void TableGridSetEditText(int row, int col, const QString& text, QLineEdit* editor);

  // A count entry runs from the opening of a cell editor to its closing; it is one step of
  // the history. Escape gives the cell back the count, and the table the flags, it began with.
  void BeginCountEntry(int row, int col);
  void EndCountEntry();
  void CancelCountEntry();
  // Runs an Edit command that changes the selected counts, and records what it changed.
  void ChangeSelectedCounts(bool (*command)(const ui::CountGridView&, TCurrentTable&));
  // Runs a dialog that may replace the table; a replacement becomes one step of the history.
  template <typename Dialog>
  void RunTableDialog();
  void EditUndoExecute();
  void EditRedoExecute();

  // The Edit commands act on the grid's selection of the slice shown.
  ui::CountGridView CountView();
  // Ends an open cell edit, keeping what was typed, so that the commands see the cells as
  // they are stored.
  void FinishCellEdit();
  void EditCutExecute();
  void EditCopyExecute();
  void EditPasteExecute();
  void EditDeleteExecute();
  void EditSelectAllExecute();

  TCurrentTable current_;
  TQoraSettings settings_;
  QString fileName_;
  QStringList QORALogLines_;
  RecentFiles LastFiles;
  std::array<QAction*, 5> LastMenus{};
  TResults* results_ = nullptr;
  bool closed_ = false;
  bool resultsShown_ = false;
  bool resultsPending_ = false;  // shown at the next turn of the event loop
  // Where PlaceResults last put the results window.
  std::optional<QRect> resultsPlaced_;

  // Index 1..7 as the factors; entries 0 (and 1, 2 of the lists) stay empty.
  std::array<QLabel*, MaxFactors + 1> FactorLabels{};
  std::array<QComboBox*, MaxFactors + 1> LevelNameBoxes{};
  QTableView* TableGrid = nullptr;
  QTableView* RowTotalsGrid = nullptr;
  QTableView* ColTotalsGrid = nullptr;
  ui::GridModel* countModel_ = nullptr;
  ui::GridModel* rowTotalsModel_ = nullptr;
  ui::GridModel* colTotalsModel_ = nullptr;
  SliceTotals totals_;
  bool selectingAll_ = false;
  QLabel* TableTotalPanel = nullptr;
  QWidget* slicePanel_ = nullptr;
  QWidget* namesStrip_ = nullptr;
  QWidget* buttonStrip_ = nullptr;
  GridSizes gridSizes_;
  // The widest level names of the column and row factors, measured once per table.
  QString widestColumnName_;
  QString widestRowName_;
  QPushButton* JumpFirst = nullptr;
  QPushButton* JumpPrior = nullptr;
  QPushButton* JumpNext = nullptr;
  QPushButton* JumpLast = nullptr;
  CountCellDelegate* countDelegate_ = nullptr;
  QMenu* PopupMenu1 = nullptr;
  ui::GridDragState drag_;
  ui::ElidedLabel* cellStatus_ = nullptr;

  struct CountEntry {
    int32_t cell = 0;
    int32_t before = 0;
    bool dataModified = false;
    bool twoWayDataChanged = false;
    bool modelsDataChanged = false;
  };
  std::optional<CountEntry> entry_;
  TableHistory* history_ = nullptr;
  // The table, and its file name, that a define or modify dialog under way may replace.
  std::optional<std::pair<TConTableRec, QString>> tableBefore_;
};

}  // namespace qora
