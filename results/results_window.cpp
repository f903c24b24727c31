#include "results/results_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>

#include "core/file_text.h"
#include "core/results_tables.h"
#include "results/find_replace_dialog.h"
#include "results/locate_text.h"
#include "results/results_file.h"
#include "results/results_odt.h"
#include "ui/busy_cursor.h"
#include "ui/date_time_text.h"
#include "ui/dialogs.h"
#include "ui/table_clipboard.h"

namespace qora {

namespace {

const QString OpenFilter = QStringLiteral("*.txt (result files) (*.txt);;*.* (all files) (*)");
const QString SaveFilter = QStringLiteral("*.txt (results files) (*.txt);;*.* (all files) (*)");
const QString ExportFilter = QStringLiteral(
    "HTML (*.html *.htm);;OpenDocument text (*.odt);;Markdown (*.md);;LaTeX with booktabs (*.tex)");

QString WithoutFolder(const QString& fileName) { return QFileInfo(fileName).fileName(); }

// A confirmed file dialog makes the file's folder the current directory.
void EnterFolderOf(const QString& fileName) { QDir::setCurrent(QFileInfo(fileName).absolutePath()); }

}  // namespace

TResults::TResults(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Results"));
  setWindowTitle(QStringLiteral("QORA Results"));
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("Memo1"));
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setFocusPolicy(Qt::ClickFocus);
  memo_->viewport()->installEventFilter(this);
  memo_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(memo_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu* menu = PopupMenu(pos);
    menu->exec(memo_->mapToGlobal(pos));
    delete menu;
  });
  setCentralWidget(memo_);
  // Shows the hint of the command under the pointer.
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  buildCommands();
  placeWindow();
  writeHeaderLine();
  memo_->setFocus();
}

QAction* TResults::addCommand(const QString& name, const QString& caption, const QString& hint,
                              const QKeySequence& key) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  action->setShortcut(key);
  addAction(action);
  return action;
}

void TResults::buildCommands() {
  QAction* open = addCommand(QStringLiteral("FileOpen1"), QStringLiteral("&Open..."),
                             QStringLiteral("Open an existing Results file..."), QKeySequence(QStringLiteral("Ctrl+O")));
  QAction* save = addCommand(QStringLiteral("FileSave1"), QStringLiteral("&Save"), QStringLiteral("Save these results"),
                             QKeySequence(QStringLiteral("Ctrl+S")));
  // Ctrl+A belongs to Select all, as in every text editor; Save As takes the usual Ctrl+Shift+S.
  QAction* saveAs = addCommand(QStringLiteral("FileSaveAs1"), QStringLiteral("Save &As..."),
                               QStringLiteral("Save these results As..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  QAction* exportAs = addCommand(QStringLiteral("FileExportAs1"), QStringLiteral("&Export as..."),
                                 QStringLiteral("Export these results as HTML, OpenDocument text, Markdown or LaTeX..."),
                                 QKeySequence());
  QAction* exit = addCommand(QStringLiteral("FileExit1"), QStringLiteral("E&xit"), QStringLiteral("Exit QORA"),
                             QKeySequence(QStringLiteral("Ctrl+Alt+X")));
  QAction* undo = addCommand(QStringLiteral("EditUndo1"), QStringLiteral("Undo"), QStringLiteral("Undo"),
                             QKeySequence(QStringLiteral("Ctrl+Z")));
  QAction* cut = addCommand(QStringLiteral("EditCut1"), QStringLiteral("Cut"), QStringLiteral("Cut"),
                            QKeySequence(QStringLiteral("Ctrl+X")));
  QAction* copy = addCommand(QStringLiteral("EditCopy1"), QStringLiteral("Copy"), QStringLiteral("Copy"),
                             QKeySequence(QStringLiteral("Ctrl+C")));
  copyAsTable_ = addCommand(QStringLiteral("EditCopyAsTable1"), QStringLiteral("Copy as table"),
                            QStringLiteral("Copy the selected lines, or the table under the caret, as a table"),
                            QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  QAction* paste = addCommand(QStringLiteral("EditPaste1"), QStringLiteral("Paste"), QStringLiteral("Paste"),
                              QKeySequence(QStringLiteral("Ctrl+V")));
  QAction* remove = addCommand(QStringLiteral("EditDelete1"), QStringLiteral("Delete"), QStringLiteral("Delete"),
                               QKeySequence(QStringLiteral("Ctrl+Del")));
  QAction* find = addCommand(QStringLiteral("SearchFind1"), QStringLiteral("Find..."), QStringLiteral("Find..."),
                             QKeySequence(QStringLiteral("Ctrl+F")));
  QAction* replace = addCommand(QStringLiteral("SearchReplace1"), QStringLiteral("Replace..."),
                                QStringLiteral("Replace..."), QKeySequence(QStringLiteral("Ctrl+R")));
  QAction* selectAll = addCommand(QStringLiteral("EditSelectAll1"), QStringLiteral("Select all"),
                                  QStringLiteral("Select all"), QKeySequence(QStringLiteral("Ctrl+A")));
  QAction* font = addCommand(QStringLiteral("ChangeFont1"), QStringLiteral("Change the font..."),
                             QStringLiteral("Change the font..."), QKeySequence());
  QAction* clear = addCommand(QStringLiteral("ClearWindow1"), QStringLiteral("Clear this window"),
                              QStringLiteral("Clear this window"), QKeySequence());

  open->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  saveAs->setIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));

  connect(open, &QAction::triggered, this, &TResults::FileOpenExecute);
  connect(save, &QAction::triggered, this, &TResults::FileSaveExecute);
  connect(saveAs, &QAction::triggered, this, &TResults::FileSaveAsExecute);
  connect(exportAs, &QAction::triggered, this, &TResults::ExportAsExecute);
  connect(copyAsTable_, &QAction::triggered, this, &TResults::CopyAsTableExecute);
  connect(exit, &QAction::triggered, this, &QWidget::close);
  connect(undo, &QAction::triggered, memo_, &QPlainTextEdit::undo);
  connect(cut, &QAction::triggered, memo_, &QPlainTextEdit::cut);
  connect(copy, &QAction::triggered, memo_, &QPlainTextEdit::copy);
  connect(paste, &QAction::triggered, memo_, &QPlainTextEdit::paste);
  connect(remove, &QAction::triggered, this, [this] {
    QTextCursor cursor = memo_->textCursor();
    cursor.removeSelectedText();
    memo_->setTextCursor(cursor);
  });
  connect(find, &QAction::triggered, this, &TResults::FindExecute);
  connect(replace, &QAction::triggered, this, &TResults::ReplaceExecute);
  connect(selectAll, &QAction::triggered, memo_, &QPlainTextEdit::selectAll);
  connect(font, &QAction::triggered, this, &TResults::ChangeFontExecute);
  connect(clear, &QAction::triggered, this, &TResults::ClearWindowExecute);

  QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
  fileMenu->addActions({open, save, saveAs, exportAs});
  fileMenu->addSeparator();
  fileMenu->addAction(exit);
  QMenu* editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
  editMenu->addAction(undo);
  editMenu->addSeparator();
  editMenu->addActions({cut, copy, copyAsTable_, paste, remove});
  editMenu->addSeparator();
  editMenu->addActions({find, replace});
  editMenu->addSeparator();
  editMenu->addAction(selectAll);
  QMenu* windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
  windowMenu->addActions({font, clear});

  QToolBar* toolBar = addToolBar(QStringLiteral("Results"));
  toolBar->setObjectName(QStringLiteral("ToolBar1"));
  toolBar->setMovable(false);
  toolBar->addActions({open, save, saveAs});
}

void TResults::placeWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen != nullptr ? screen->geometry().width() : 1024;
  move(std::max(0, screenWidth - 630), 30);
  resize(592, 446);
}

void TResults::writeHeaderLine() {
  AddResultsLine(QStringLiteral("QORA4, Qorvane, ") + ui::DateTimeText());
  setModified(false);
}

bool TResults::AddResultsLine(const QString& line) {
  // Appended lines are final: the user's undo never takes results back, and a long run does
  // not pile up undo history.
  QTextDocument* document = memo_->document();
  document->setUndoRedoEnabled(false);
  memo_->appendPlainText(line);
  document->setUndoRedoEnabled(true);
  setModified(true);
  return false;
}

QString TResults::text() const {
  QString raw = memo_->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return raw;
}

QFont TResults::textFont() const { return memo_->font(); }

void TResults::setTextFont(const QFont& font) { memo_->setFont(font); }

bool TResults::isModified() const { return memo_->document()->isModified(); }

void TResults::setModified(bool modified) { memo_->document()->setModified(modified); }

bool TResults::SaveModifiedMemoOK() {
  if (text().isEmpty() || !isModified()) return true;
  const QString question =
      resultsFileName_.isEmpty()
          ? QStringLiteral("Save results to a text file?")
          : WithoutFolder(resultsFileName_) + QStringLiteral(" has been modified. Save? (yes lets you rename)");
  switch (ui::confirm(this, question, ui::Buttons::YesNoCancel)) {
    case ui::Answer::Yes:
      return saveAsWithDialog();
    case ui::Answer::No:
      setModified(false);
      return true;
    default:
      return false;
  }
}

void TResults::FileOpenExecute() {
  const QString fileName = ui::dialogs().openFileName(
      this, {QStringLiteral("Open results text file"), QString(), OpenFilter, QStringLiteral("txt")});
  if (fileName.isEmpty()) return;
  EnterFolderOf(fileName);
  OpenResultsFile(fileName);
}

bool TResults::OpenResultsFile(const QString& fileName) {
  if (!SaveModifiedMemoOK()) return false;
  const ResultsFileText read = ReadResultsFile(fileName);
  if (!read.error.isEmpty()) {
    ui::showError(this, QStringLiteral("Cannot open ") + WithoutFolder(fileName) + QStringLiteral(": ") + read.error);
    return false;
  }
  memo_->setPlainText(read.text);
  pictures_.clear();
  resultsFileName_ = fileName;
  marked_ = read.marked;
  setWindowTitle(QStringLiteral("QORA results - ") + WithoutFolder(fileName));
  setModified(false);
  return true;
}

void TResults::FileSaveExecute() {
  if (!isModified()) return;
  if (resultsFileName_.isEmpty()) {
    saveAsWithDialog();
    return;
  }
  writeTo(resultsFileName_);
}

void TResults::FileSaveAsExecute() { saveAsWithDialog(); }

bool TResults::saveAsWithDialog() {
  const QString fileName = ui::dialogs().saveFileName(
      this, {QStringLiteral("Save results text file"), resultsFileName_, SaveFilter, QStringLiteral("txt")});
  if (fileName.isEmpty()) return false;
  EnterFolderOf(fileName);
  if (!writeTo(fileName)) return false;
  resultsFileName_ = fileName;
  setWindowTitle(QStringLiteral("QORA results - ") + WithoutFolder(fileName));
  return true;
}

bool TResults::writeTo(const QString& fileName) {
  const QString error = WriteResultsFile(fileName, text(), marked_);
  if (!error.isEmpty()) {
    ui::showError(this, error);
    return false;
  }
  setModified(false);
  return true;
}

void TResults::ClearWindowExecute() {
  if (!SaveModifiedMemoOK()) return;
  memo_->clear();
  pictures_.clear();
  setModified(false);
  resultsFileName_.clear();
  marked_.reset();
  setWindowTitle(QStringLiteral("QORA results"));
}

int TResults::AddResultsPicture(const QString& title, const QByteArray& png, const QByteArray& svg) {
  // A number no marker in the text uses yet, also one typed or opened from a file.
  int id = lastPictureId_;
  for (const QString& line : text().split(QLatin1Char('\n'))) {
    if (const auto used = PictureMarkerId(ui::ss(line))) id = std::max(id, *used);
  }
  lastPictureId_ = id + 1;
  pictures_[lastPictureId_] = ResultsPicture{.Title = ui::ss(title), .Svg = svg.toStdString(), .Png = png.toStdString()};
  AddResultsLine(ui::qs(PictureMarkerLine(lastPictureId_, ui::ss(title))));
  return lastPictureId_;
}

void TResults::ExportAsExecute() {
  const QString base = resultsFileName_.isEmpty() ? QDir::current().filePath(QStringLiteral("results"))
                                                  : QFileInfo(resultsFileName_).path() + QLatin1Char('/') +
                                                        QFileInfo(resultsFileName_).completeBaseName();
  const QString fileName = ui::dialogs().saveFileName(
      this, {QStringLiteral("Export results"), base + QLatin1Char('.') + exportSuffix_, ExportFilter, exportSuffix_});
  if (fileName.isEmpty()) return;
  EnterFolderOf(fileName);
  ExportResults(fileName);
}

bool TResults::ExportResults(const QString& fileName) {
  const auto format = ExportFormatOfName(ui::ss(fileName));
  if (!format) {
    ui::showError(this, QStringLiteral("Cannot export to ") + WithoutFolder(fileName) +
                            QStringLiteral(": choose a name ending in .html, .odt, .md or .tex."));
    return false;
  }
  QByteArray bytes;
  {
    const ui::BusyCursor busy;
    bytes = exportedDocument(*format);
  }
  if (bytes.isEmpty()) {
    ui::showError(this, QStringLiteral("Cannot export to ") + WithoutFolder(fileName) +
                            QStringLiteral(": the document could not be written."));
    return false;
  }
  const FileOutcome outcome =
      WriteFileAtomically(ui::ss(fileName), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (!outcome.ok) {
    ui::showError(this, ui::qs(outcome.message));
    return false;
  }
  exportSuffix_ = QFileInfo(fileName).suffix().toLower();
  return true;
}

QByteArray TResults::exportedDocument(ExportFormat format) const {
  const QString lines = text();
  switch (format) {
    case ExportFormat::Html:
      return QByteArray::fromStdString(ResultsHtml(ui::ss(lines), pictures_, ui::ss(windowTitle())));
    case ExportFormat::OpenDocument:
      return ResultsOdt(lines, pictures_);
    case ExportFormat::Markdown:
      return QByteArray::fromStdString(ResultsMarkdown(ui::ss(lines)));
    case ExportFormat::Latex:
      return QByteArray::fromStdString(ResultsLatex(ui::ss(lines)));
  }
  return {};
}

void TResults::CopyAsTableExecute() {
  const QStringList lines = text().split(QLatin1Char('\n'));
  const QTextCursor cursor = memo_->textCursor();
  qsizetype first = 0;
  qsizetype last = 0;
  if (cursor.hasSelection()) {
    const QTextBlock start = memo_->document()->findBlock(cursor.selectionStart());
    const QTextBlock end = memo_->document()->findBlock(cursor.selectionEnd());
    first = start.blockNumber();
    last = end.blockNumber();
    // A selection of whole lines ends at the start of the next one, which it does not hold.
    if (last > first && cursor.selectionEnd() == end.position()) --last;
  } else {
    const auto piece = PieceAroundLine(ui::ss(text()), static_cast<std::size_t>(cursor.blockNumber()));
    if (!piece) return;
    first = static_cast<qsizetype>(piece->first);
    last = static_cast<qsizetype>(piece->second);
  }
  const QStringList chosen = lines.mid(first, last - first + 1);
  QString plain;
  for (const QString& line : chosen) plain += line + QStringLiteral("\r\n");
  const std::string html = ResultsHtml(ui::ss(chosen.join(QLatin1Char('\n'))), pictures_, ui::ss(windowTitle()));
  ui::SetClipboardTable(plain, ui::qs(html));
}

QMenu* TResults::PopupMenu(const QPoint& pos) {
  QMenu* menu = memo_->createStandardContextMenu(pos);
  menu->setObjectName(QStringLiteral("ResultsPopupMenu"));
  const QList<QAction*> actions = menu->actions();
  const auto copy = std::find_if(actions.begin(), actions.end(),
                                 [](const QAction* a) { return a->objectName() == QStringLiteral("edit-copy"); });
  QAction* before = nullptr;
  if (copy != actions.end() && copy + 1 != actions.end()) before = *(copy + 1);
  menu->insertAction(before, copyAsTable_);
  return menu;
}

void TResults::ChangeFontExecute() {
  if (const auto font = ui::dialogs().chooseFont(this, memo_->font())) memo_->setFont(*font);
}

void TResults::closeEvent(QCloseEvent* event) {
  // Closing this window is a way of leaving the program; the window itself always stays.
  event->ignore();
  if (!SaveModifiedMemoOK()) return;
  if (ui::confirm(this, QStringLiteral("Exit QORA?"), ui::Buttons::YesNo) == ui::Answer::Yes) emit exitRequested();
}

bool TResults::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_->viewport() && event->type() == QEvent::MouseButtonDblClick) toggleWordWrap();
  return QMainWindow::eventFilter(watched, event);
}

void TResults::toggleWordWrap() {
  const bool wrap = memo_->lineWrapMode() == QPlainTextEdit::NoWrap;
  memo_->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

TFindReplaceDialog* TResults::findDialog(bool withReplace) {
  TFindReplaceDialog*& dialog = withReplace ? replaceDialog_ : findDialog_;
  if (dialog == nullptr) {
    dialog = new TFindReplaceDialog(withReplace, this);
    TFindReplaceDialog* created = dialog;
    connect(created, &TFindReplaceDialog::findNextRequested, this,
            [this, created] { FindAndSelect(created->findText(), created->wholeWord()); });
    connect(created, &TFindReplaceDialog::replaceRequested, this, [this, created](bool all) {
      ReplaceDialog1Replace(created->findText(), created->replaceText(), created->wholeWord(), all);
    });
  }
  return dialog;
}

void TResults::FindExecute() {
  TFindReplaceDialog* dialog = findDialog(false);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void TResults::ReplaceExecute() {
  TFindReplaceDialog* dialog = findDialog(true);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

std::optional<std::size_t> TResults::LocateText(const QString& find, bool wholeWord) const {
  const std::u16string lines = text().toStdU16String();
  const auto selectionEnd = static_cast<std::size_t>(memo_->textCursor().selectionEnd());
  return qora::LocateText(WithCrLf(lines), find.toStdU16String(), wholeWord, CrLfOffset(lines, selectionEnd) + 1);
}

void TResults::selectControlRange(std::size_t from, std::size_t to) {
  QTextCursor cursor(memo_->document());
  cursor.setPosition(static_cast<int>(from));
  cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
  memo_->setTextCursor(cursor);
}

bool TResults::FindAndSelect(const QString& find, bool wholeWord) {
  const auto found = LocateText(find, wholeWord);
  if (!found) {
    ui::showInfo(this, QLatin1Char('\'') + find + QStringLiteral("' not found."));
    return false;
  }
  const std::u16string lines = text().toStdU16String();
  const std::size_t begin = *found - 1;
  memo_->setFocus();
  selectControlRange(LfOffset(lines, begin), LfOffset(lines, begin + WithCrLf(find.toStdU16String()).size()));
  return true;
}

int TResults::ReplaceDialog1Replace(const QString& find, const QString& replacement, bool wholeWord, bool all) {
  const std::u16string lines = text().toStdU16String();
  const QTextCursor before = memo_->textCursor();
  // Kept as CR LF positions and put back as plain numbers after several replacements.
  const std::size_t savedStart = CrLfOffset(lines, static_cast<std::size_t>(before.selectionStart()));
  const std::size_t savedEnd = CrLfOffset(lines, static_cast<std::size_t>(before.selectionEnd()));
  // A selected occurrence (as Find Next leaves it) is itself the first one replaced.
  selectControlRange(static_cast<std::size_t>(before.selectionStart()), static_cast<std::size_t>(before.selectionStart()));

  if (!all) {
    const auto found = LocateText(find, wholeWord);
    if (!found) {
      ui::showInfo(this, QLatin1Char('\'') + find + QStringLiteral("' not found."));
      return 0;
    }
    const std::size_t begin = *found - 1;
    selectControlRange(LfOffset(lines, begin), LfOffset(lines, begin + WithCrLf(find.toStdU16String()).size()));
    QTextCursor cursor = memo_->textCursor();
    cursor.insertText(replacement);
    memo_->setTextCursor(cursor);
    ui::showInfo(this, QStringLiteral("1 replacement made."));
    return 1;
  }

  const ReplaceAllResult result = ReplaceAllText(WithCrLf(lines), find.toStdU16String(),
                                                 replacement.toStdU16String(), wholeWord, savedStart + 1);
  if (result.count == 0) {
    ui::showInfo(this, QLatin1Char('\'') + find + QStringLiteral("' not found."));
    return 0;
  }
  const std::u16string changed = WithoutCrLf(result.text);
  QTextCursor edit(memo_->document());
  edit.beginEditBlock();
  edit.select(QTextCursor::Document);
  edit.insertText(QString::fromStdU16String(changed));
  edit.endEditBlock();
  if (result.count == 1) {
    const std::size_t caret = LfOffset(changed, result.caret);
    selectControlRange(caret, caret);
    ui::showInfo(this, QStringLiteral("1 replacement made."));
  } else {
    selectControlRange(LfOffset(changed, savedStart), LfOffset(changed, savedEnd));
    ui::showInfo(this, QString::number(result.count) + QStringLiteral(" replacements made."));
  }
  return result.count;
}

}  // namespace qora
