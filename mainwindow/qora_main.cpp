#include "mainwindow/qora_main.h"

#include "core/stat_text.h"
#include "core/table_files.h"
#include "imports/import_data.h"
#include "imports/import_database.h"
#include "mainwindow/about_qora.h"
#include "mainwindow/table_history.h"
#include "mainwindow/user_guide.h"
#include "options/options_dialog.h"
#include "results/results_window.h"
#include "tables/define_table.h"
#include "tables/modify_table.h"
#include "ui/busy_cursor.h"
#include "ui/date_time_text.h"
#include "ui/dialogs.h"
#include "ui/fit_when_shown.h"
#include "ui/grid_model.h"
#include "ui/screen_fit.h"
#include "ui/settings_store.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace qora {

namespace {

const QString DataFileFilter =
    QStringLiteral("*.txt; *.qdf (QORA data files) (*.txt *.qdf);;*.* (all files) (*)");
// Case files come from spreadsheets and other programs under several extensions; any other
// file can still be typed or picked under "all files".
const QString OpenFileFilter = QStringLiteral(
    "*.txt; *.qdf; *.tsv; *.tab (QORA data and case files) (*.txt *.qdf *.tsv *.tab);;*.* (all files) (*)");
const QString LogFileName = QStringLiteral("~QORAlog.txt");
const QString CaptionPrefix = QStringLiteral("QORA4 - ");

QString WithoutFolder(const QString& fileName) { return QFileInfo(fileName).fileName(); }

char SystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  return point == QStringLiteral(",") ? ',' : '.';
}

// The folder of a file the user just confirmed in a file dialog becomes the current one.
void EnterFolderOf(const QString& fileName) { QDir::setCurrent(QFileInfo(fileName).absolutePath()); }

}  // namespace

TQORAMain::TQORAMain(QWidget* parent) : QMainWindow(parent) { FormCreate(); }

TQORAMain::~TQORAMain() {
  for (ui::GridModel* model : {countModel_, rowTotalsModel_, colTotalsModel_}) model->detach();
}

void TQORAMain::FormCreate() {
  setObjectName(QStringLiteral("QORAMain"));
  move(90, 30);
  CreateActions();
  ConnectAnalysisCommands();
  CreateMenusAndToolBar();
  CreateTableView();
  history_ = new TableHistory(current_, fileName_, [this](bool newTable) { newTable ? ShowConTable() : FillSlice(); }, this);
  const auto followHistory = [this] {
    findChild<QAction*>(QStringLiteral("EditUndo"))->setEnabled(history_->canUndo());
    findChild<QAction*>(QStringLiteral("EditRedo"))->setEnabled(history_->canRedo());
  };
  connect(history_, &TableHistory::changed, this, followHistory);
  followHistory();
  results_ = new TResults(this);
  connect(results_, &TResults::exitRequested, this, &QWidget::close);
  ReadSettings();
  ShowLastFiles();
  settings_.ApplyIndices();
  settings_.HostDecSep = SystemDecimalSeparator();
  SetDecimalSeparator(settings_.ActiveDecSep());
  current_.ConTable = MakeDefaultTable();
  ShowConTable();
  current_.DataModified = false;
}

void TQORAMain::ReadSettings() {
  const TStoredSettings stored = ReadStoredSettings(QDir::homePath());
  settings_ = stored.settings;
  for (std::size_t i = 0; i < LastFiles.size(); ++i) LastFiles[i] = ui::ss(stored.lastFiles[i]);
  setFont(QFont(stored.mainFontName, stored.mainFontSize));
  results_->setTextFont(QFont(stored.resuFontName, stored.resuFontSize));
  const QDir dataDirectory(stored.dataDirectory);
  const bool usable = !stored.dataDirectory.isEmpty() && dataDirectory.exists();
  QDir::setCurrent(usable ? dataDirectory.absolutePath() : QDir::homePath());
}

void TQORAMain::WriteSettings() {
  TStoredSettings stored;
  stored.settings = settings_;
  stored.dataDirectory = QDir::currentPath();
  for (std::size_t i = 0; i < LastFiles.size(); ++i) stored.lastFiles[i] = ui::qs(LastFiles[i]);
  const auto sizeOf = [](const QFont& f) { return f.pointSize() > 0 ? f.pointSize() : 10; };
  stored.mainFontSize = sizeOf(font());
  stored.mainFontName = font().family();
  stored.resuFontSize = sizeOf(results_->textFont());
  stored.resuFontName = results_->textFont().family();
  const QString problem = WriteStoredSettings(stored);
  if (!problem.isEmpty()) {
    ui::showError(this, problem + QStringLiteral(" The settings of this run are not kept."));
  }
}

void TQORAMain::CreateActions() {
  const auto makeAction = [this](const char* name, const QString& caption, const QString& hint,
                                 const QKeySequence& shortcut = {}) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    return action;
  };
  QStyle* st = style();
  auto* open = makeAction("FileOpen1", QStringLiteral("&Open..."), QStringLiteral("Open an existing data file..."),
                          QKeySequence(Qt::CTRL | Qt::Key_O));
  open->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  connect(open, &QAction::triggered, this, &TQORAMain::FileOpen1Accept);
  auto* save = makeAction("FileSave1", QStringLiteral("&Save"), QStringLiteral("Save the current table"),
                          QKeySequence(Qt::CTRL | Qt::Key_S));
  save->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  connect(save, &QAction::triggered, this, &TQORAMain::FileSave1Execute);
  // Ctrl+A selects all counts in the grid, where the user works; two commands on one key
  // would leave both dead. Save As takes Ctrl+Shift+S, as in the results window.
  auto* saveAs = makeAction("FileSaveAs1", QStringLiteral("Save &As..."), QStringLiteral("Save the current table As..."),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  saveAs->setIcon(st->standardIcon(QStyle::SP_DriveFDIcon));
  connect(saveAs, &QAction::triggered, this, [this] { FileSaveAs1Accept(); });
  auto* importData = makeAction("FileImportData1", QStringLiteral("&Import data..."),
                                QStringLiteral("Import a table from an SPSS, Stata, SAS or CSV file..."));
  connect(importData, &QAction::triggered, this, [this] { ImportDataFile(*this, this); });
  auto* importDatabase =
      makeAction("FileImportDatabase1", QStringLiteral("Import from &database..."),
                 QStringLiteral("Import a table from an SQLite file, a PostgreSQL server or an ODBC data source..."));
  connect(importDatabase, &QAction::triggered, this, [this] { ImportFromDatabase(*this, this); });
  auto* exit = makeAction("FileExit1", QStringLiteral("E&xit"), QStringLiteral("Exit QORA"),
                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X));
  connect(exit, &QAction::triggered, this, &QWidget::close);

  const struct {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    void (TQORAMain::*handler)();
  } editCommands[] = {
      {"EditUndo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &TQORAMain::EditUndoExecute},
      {"EditRedo", "Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TQORAMain::EditRedoExecute},
      {"EditCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), &TQORAMain::EditCutExecute},
      {"EditCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &TQORAMain::EditCopyExecute},
      {"EditPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), &TQORAMain::EditPasteExecute},
      {"EditDelete", "Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete), &TQORAMain::EditDeleteExecute},
      {"EditSelectAll", "Select all", QKeySequence(Qt::CTRL | Qt::Key_A), &TQORAMain::EditSelectAllExecute},
  };
  for (const auto& command : editCommands) {
    const QString caption = QString::fromLatin1(command.caption);
    connect(makeAction(command.name, caption, caption, command.shortcut), &QAction::triggered, this, command.handler);
  }

  const struct {
    const char* name;
    const char* caption;
    QStyle::StandardPixmap icon;
    void (TQORAMain::*handler)();
  } runCommands[] = {
      {"RunNewTable", "&Define a new table", QStyle::SP_FileDialogNewFolder, &TQORAMain::RunNewTableExecute},
      {"RunModifyTable", "&Modify this table", QStyle::SP_FileDialogDetailedView, &TQORAMain::RunModifyTableExecute},
      {"RunShowTwoWay", "Examine as &two-way tables", QStyle::SP_FileDialogContentsView, nullptr},
      {"RunSpecifyModels", "Specify &log-linear models", QStyle::SP_FileDialogListView, nullptr},
  };
  for (const auto& command : runCommands) {
    const QString caption = QString::fromLatin1(command.caption);
    auto* action = makeAction(command.name, caption, QString(caption).remove(QLatin1Char('&')));
    action->setIcon(st->standardIcon(command.icon));
    // The analysis windows are wired in by their own code; until then their commands wait.
    if (command.handler == nullptr) {
      action->setEnabled(false);
    } else {
      connect(action, &QAction::triggered, this, command.handler);
    }
  }
  auto* font = makeAction("RunChangeFont", QStringLiteral("Change QORA &font..."), QStringLiteral("Change QORA font..."));
  connect(font, &QAction::triggered, this, &TQORAMain::RunChangeFontExecute);
  auto* options =
      makeAction("RunQoraOptions", QStringLiteral("Change QORA &options"), QStringLiteral("Change QORA options"));
  connect(options, &QAction::triggered, this, &TQORAMain::RunQoraOptionsExecute);
  auto* guide = makeAction("HelpUserGuide", QStringLiteral("User guide"), QStringLiteral("Open the user guide"),
                           QKeySequence(QKeySequence::HelpContents));
  guide->setIcon(st->standardIcon(QStyle::SP_DialogHelpButton));
  connect(guide, &QAction::triggered, this, &TQORAMain::HelpUserGuideExecute);
  auto* about = makeAction("HelpAbout", QStringLiteral("Info about QORA"), QStringLiteral("Info about QORA"));
  about->setIcon(st->standardIcon(QStyle::SP_MessageBoxInformation));
  connect(about, &QAction::triggered, this, &TQORAMain::HelpAboutExecute);

  for (std::size_t i = 0; i < LastMenus.size(); ++i) {
    auto* item = new QAction(this);
    item->setObjectName(QStringLiteral("LastFile%1").arg(i + 1));
    item->setVisible(false);
    const int position = static_cast<int>(i);
    connect(item, &QAction::triggered, this, [this, position] { LastFileClick(position); });
    LastMenus[i] = item;
  }
}

void TQORAMain::CreateMenusAndToolBar() {
  const auto action = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  file->addActions({action("FileOpen1"), action("FileImportData1"), action("FileImportDatabase1"), action("FileSave1"),
                    action("FileSaveAs1")});
  file->addSeparator();
  for (QAction* item : LastMenus) file->addAction(item);
  file->addSeparator();
  file->addAction(action("FileExit1"));

  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("Edit1"));
  edit->addActions({action("EditUndo"), action("EditRedo")});
  edit->addSeparator();
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  for (QMenu* menu : {edit, PopupMenu1}) {
    menu->addActions({action("EditCut"), action("EditCopy"), action("EditPaste"), action("EditDelete")});
    menu->addSeparator();
    menu->addAction(action("EditSelectAll"));
  }

  QMenu* run = bar->addMenu(QStringLiteral("&Run"));
  run->setObjectName(QStringLiteral("Run1"));
  run->addActions({action("RunNewTable"), action("RunModifyTable"), action("RunShowTwoWay")});
  run->addSeparator();
  run->addAction(action("RunSpecifyModels"));
  run->addSeparator();
  run->addActions({action("RunChangeFont"), action("RunQoraOptions")});

  QMenu* help = bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  help->addActions({action("HelpUserGuide"), action("HelpAbout")});

  QToolBar* tools = addToolBar(QStringLiteral("Tools"));
  tools->setObjectName(QStringLiteral("ToolBar1"));
  tools->setMovable(false);
  tools->setFixedHeight(42);
  tools->setIconSize(QSize(32, 32));
  const auto addButton = [&](const char* actionName, const char* buttonName) {
    QAction* a = action(actionName);
    tools->addAction(a);
    if (QWidget* button = tools->widgetForAction(a)) {
      button->setObjectName(QString::fromLatin1(buttonName));
      button->setFixedSize(39, 38);
    }
  };
  addButton("FileOpen1", "ToolButtonOpen");
  addButton("FileSave1", "ToolButtonSave");
  addButton("FileSaveAs1", "ToolButtonSaveAs");
  tools->addSeparator();
  action("EditUndo")->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  action("EditRedo")->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  addButton("EditUndo", "ToolButtonUndo");
  addButton("EditRedo", "ToolButtonRedo");
  tools->addSeparator();
  addButton("RunNewTable", "ToolButtonDefineTable");
  addButton("RunModifyTable", "ToolButtonModifyTable");
  addButton("RunShowTwoWay", "ToolButtonExamineTwoWay");
  tools->addSeparator();
  addButton("RunSpecifyModels", "ToolButtonMakeModels");
  tools->addSeparator();
  addButton("HelpAbout", "ToolButtonAbout");
}

void TQORAMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The results window follows once this window is drawn, so that the table the user came for
  // is the first thing on the screen; it stays hidden if this window closed meanwhile.
  if (!resultsShown_ && !resultsPending_) {
    resultsPending_ = true;
    ui::AfterFirstDrawn(this, [this] {
      resultsPending_ = false;
      if (resultsShown_ || !isVisible()) return;
      resultsShown_ = true;
      results_->show();
      PlaceResults();
      // A message about the start file may already be up; it stays on top.
      if (QApplication::activeModalWidget() == nullptr) raise();
    });
  }
}

void TQORAMain::PlaceResults() {
  // Once the user has moved or sized the results window, it stays where they put it.
  if (resultsPlaced_ && results_->geometry() != *resultsPlaced_) return;
  // It keeps its own place unless that covers this window; then it goes beside or below it,
  // where the screen has room, made smaller rather than covering it.
  const QScreen* shown = screen();
  if (shown != nullptr && results_->frameGeometry().intersects(frameGeometry())) {
    const QSize border = results_->frameGeometry().size() - results_->size();
    const QSize smallest = results_->minimumSizeHint().expandedTo(QSize(320, 200)) + border;
    const QRect frame =
        ui::BesideOrBelow(frameGeometry(), results_->frameGeometry().size(), shown->availableGeometry(), smallest);
    results_->resize(frame.size() - border);
    results_->move(frame.topLeft());
  }
  resultsPlaced_ = results_->geometry();
}

void TQORAMain::addResultsLine(const QString& line) { results_->AddResultsLine(line); }

void TQORAMain::addResultsPicture(const QString& title, const QByteArray& png, const QByteArray& svg) {
  results_->AddResultsPicture(title, png, svg);
}

void TQORAMain::SetCaption() { setWindowTitle(CaptionPrefix + WithoutFolder(fileName_)); }

// ---- closing ----

void TQORAMain::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  closed_ = true;
  event->accept();
  // The analysis windows are top-level windows of their own: left open, they would keep the
  // program running without its main window.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible()) window->close();
  }
}

bool TQORAMain::FormCloseQuery() { return SaveModifiedDataOK() && results_->SaveModifiedMemoOK(); }

void TQORAMain::FormClose() {
  WriteSettings();
  WriteLogFile();
  QORALogLines_.clear();
  // Hidden, not closed: closing it would ask again whether to leave the program.
  results_->hide();
}

void TQORAMain::WriteLogFile() {
  if (!settings_.WriteLog || QORALogLines_.isEmpty()) return;
  const QString path = QDir::current().absoluteFilePath(LogFileName);
  QByteArray bytes;
  for (const QString& line : QORALogLines_) bytes += line.toUtf8() + QByteArrayLiteral("\r\n");
  const FileOutcome outcome =
      AppendFileAtomically(ui::ss(path), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!outcome.ok) ui::showError(this, ui::qs(outcome.message) + QStringLiteral(" This run's log lines are lost."));
}

bool TQORAMain::SaveModifiedDataOK() {
  if (!current_.DataModified) return true;
  const QString question =
      fileName_.isEmpty()
          ? QStringLiteral("Do you want to save the data to a file?")
          : WithoutFolder(fileName_) + QStringLiteral(" has been modified. Do you want to save it (yes lets you rename)?");
  switch (ui::confirm(this, question, ui::Buttons::YesNoCancel)) {
    case ui::Answer::No: return true;
    // The user asked to keep the table: going on without a save would lose it.
    case ui::Answer::Yes: return FileSaveAs1Accept();
    default: return false;
  }
}

// ---- file commands ----

void TQORAMain::FileOpen1Accept() {
  const QString name = ui::dialogs().openFileName(
      this, {QStringLiteral("Open QORA data file"), QDir::currentPath(), OpenFileFilter, QStringLiteral("txt")});
  if (name.isEmpty()) return;
  EnterFolderOf(name);
  OpenDataFile(name);
}

void TQORAMain::OpenDataFile(const QString& fileName) {
  if (!SaveModifiedDataOK()) return;
  TConTableRec table;
  FileOutcome outcome;
  {
    const ui::BusyCursor busy;  // until the table is read; a box that follows gets the usual pointer
    outcome = OpenTableFile(table, ui::ss(fileName), resultsSink());
  }
  if (!outcome.ok) {
    if (!outcome.message.empty()) ui::showError(this, ui::qs(outcome.message));
    return;
  }
  current_.ConTable = std::move(table);
  fileName_ = fileName;
  SetCaption();
  AddLastFile(fileName);
  current_.DataModified = false;
  current_.TwoWayDataChanged = true;
  current_.ModelsDataChanged = true;
  history_->restart(true);
  const ui::BusyCursor busy;
  ShowConTable();
}

void TQORAMain::FileSave1Execute() {
  if (fileName_.isEmpty()) {
    FileSaveAs1Accept();
  } else {
    SaveDataFile(fileName_);
  }
}

bool TQORAMain::FileSaveAs1Accept() {
  const QString initial = fileName_.isEmpty() ? QDir::currentPath() : fileName_;
  const QString name = ui::dialogs().saveFileName(
      this, {QStringLiteral("Save QORA data file"), initial, DataFileFilter, QStringLiteral("txt")});
  if (name.isEmpty()) return false;
  EnterFolderOf(name);
  return SaveDataFile(name);
}

bool TQORAMain::SaveDataFile(const QString& fileName) {
  FinishCellEdit();  // the count being typed is saved, and its entry comes before the save
  const QString dateTime = ui::DateTimeText();
  FileOutcome outcome;
  {
    const ui::BusyCursor busy;
    outcome = SaveTableFile(current_.ConTable, ui::ss(fileName), ui::ss(dateTime));
  }
  if (!outcome.ok) {
    ui::showError(this, outcome.message.empty()
                            ? QStringLiteral("%1 could not be saved.").arg(QDir::toNativeSeparators(fileName))
                            : ui::qs(outcome.message));
    return false;
  }
  fileName_ = fileName;
  SetCaption();
  AddLastFile(fileName);
  current_.DataModified = false;
  history_->markSaved();
  // Saved at the offer of a dialog that then replaces the table: undoing that returns to
  // this file.
  if (tableBefore_) tableBefore_->second = fileName;
  const QString line = ui::qs(SaveReportLine(ui::ss(fileName), " file edited, ", ui::ss(dateTime)));
  addResultsLine(line);
  QORALogLines_ << line;
  return true;
}

// ---- recent files ----

void TQORAMain::AddLastFile(const QString& fileName) {
  AddRecentFile(LastFiles, ui::ss(fileName));
  ShowLastFiles();
}

void TQORAMain::ShowLastFiles() {
  for (std::size_t i = 0; i < LastMenus.size(); ++i) {
    const QString name = ui::qs(LastFiles[i]);
    LastMenus[i]->setVisible(!name.isEmpty());
    // A menu takes "&" for a shortcut mark; the name is shown as it is.
    LastMenus[i]->setText(WithoutFolder(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
  }
}

void TQORAMain::LastFileClick(int position) {
  OpenNamedFile(ui::qs(LastFiles[static_cast<std::size_t>(position)]));
}

void TQORAMain::OpenNamedFile(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) {
    ui::showError(this, WithoutFolder(fileName) + QStringLiteral(" not found."));
    return;
  }
  OpenDataFile(fileName);
}

void TQORAMain::OpenStartFile(const QString& fileName) {
  // As after the open dialog, the file's folder becomes the one the next dialog starts in.
  if (QFileInfo::exists(fileName)) EnterFolderOf(fileName);
  OpenNamedFile(fileName);
}

// ---- other windows ----

bool TQORAMain::FocusOpenForm(const QString& formName) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() != formName) continue;
    if (!window->isVisible()) return false;
    window->raise();
    window->activateWindow();
    return true;
  }
  return false;
}

// The dialogs replace the current table themselves on OK and ask for the redraw.
template <typename Dialog>
void TQORAMain::RunTableDialog() {
  FinishCellEdit();
  tableBefore_.emplace(current_.ConTable, fileName_);
  Dialog dialog(*this, this);
  dialog.exec();
  tableBefore_.reset();
}

void TQORAMain::RunNewTableExecute() { RunTableDialog<TDefineTable>(); }

void TQORAMain::RunModifyTableExecute() { RunTableDialog<TModifyTable>(); }

void TQORAMain::showConTable() {
  if (tableBefore_) {
    history_->recordTable(std::move(tableBefore_->first), std::move(tableBefore_->second));
    tableBefore_.reset();
  } else {
    history_->restart(!current_.DataModified);
  }
  ShowConTable();
}

void TQORAMain::RunQoraOptionsExecute() {
  TQORAOptions dialog(settings_, this);
  dialog.setFont(font());
  dialog.exec();
}

void TQORAMain::RunChangeFontExecute() {
  if (const auto chosen = ui::dialogs().chooseFont(this, font())) setFont(*chosen);
}

void TQORAMain::HelpUserGuideExecute() {
  if (FocusOpenForm(QStringLiteral("UserGuide"))) return;
  // A window of the main window's, so that it goes when the program ends.
  (new TUserGuide(this))->show();
}

void TQORAMain::HelpAboutExecute() {
  TAboutQORA about(this);
  about.exec();
}

}  // namespace qora
