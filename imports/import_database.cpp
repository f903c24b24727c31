#include "imports/import_database.h"

#include "imports/database_thread.h"
#include "imports/import_data.h"
#include "imports/recent_connections.h"
#include "imports/select_text.h"
#include "ui/busy_cursor.h"
#include "ui/dialog_buttons.h"
#include "ui/dialogs.h"
#include "ui/fit_when_shown.h"
#include "ui/qora_host.h"
#include "ui/settings_store.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

namespace qora {

namespace {

enum SourceKind { TableSource, QuerySource };

// Until the work has run this long, input is only held back; then the progress dialog shows.
constexpr int QuietMilliseconds = 400;

const QString SQLiteFilter = QStringLiteral("SQLite databases (*.db *.sqlite *.sqlite3 *.db3);;All files (*)");

// The program's own settings store, where the recent connections join the other settings.
std::unique_ptr<QSettings> OpenedStore() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QString::fromLatin1(SettingsOrganization), QString::fromLatin1(SettingsApplication));
}

QString ConnectionTitle(const DatabaseConnection& connection) {
  return DriverName(connection.driver) + QStringLiteral(": ") + DatabaseName(connection);
}

// Counts a database source's columns on a thread of its own, over one connection, each when
// the choose-variables dialog asks for it, the latest asked first; the dialog stays in use
// meanwhile. When the dialog goes, the counting is cancelled and nothing waits for it.
class DatabaseCounter final : public VariableCounter {
 public:
  DatabaseCounter(const DatabaseRequest& request, const ImportListing& listing)
      : shared_(std::make_shared<Shared>()),
        thread_([shared = shared_, request, listing](QueryCancel& cancel) { Work(*shared, request, listing, cancel); }) {
    thread_.Start();
  }
  ~DatabaseCounter() override { thread_.LetGo(); }
  DatabaseCounter(const DatabaseCounter&) = delete;
  DatabaseCounter& operator=(const DatabaseCounter&) = delete;

  void Count(int variable) override {
    {
      const std::lock_guard lock(shared_->mutex);
      shared_->asked.push_back(variable);
    }
    shared_->wake.notify_one();
  }

  bool Update(ImportListing& listing) override {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->changed) return false;
    shared_->changed = false;
    for (size_t v = 0; v < listing.variables.size() && v < shared_->counted.variables.size(); ++v) {
      if (shared_->counted.variables[v].counted) listing.variables[v] = shared_->counted.variables[v];
    }
    if (shared_->counted.cases >= 0) listing.cases = shared_->counted.cases;
    return true;
  }

  std::string Problem() const override {
    const std::lock_guard lock(shared_->mutex);
    return shared_->problem;
  }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> asked;  // the latest last
    ImportListing counted;
    bool changed = false;
    std::string problem;
  };

  static void Work(Shared& shared, const DatabaseRequest& request, const ImportListing& listing, QueryCancel& cancel) {
    SourceCounter counter(request, listing, cancel);
    const auto publish = [&](const DatabaseOutcome& outcome) {
      const std::lock_guard lock(shared.mutex);
      if (!outcome.Ok()) {
        if (!outcome.cancelled) shared.problem = outcome.problem;
        return false;
      }
      shared.counted = counter.Listing();
      shared.changed = true;
      return true;
    };
    if (!publish(counter.Open()) || !publish(counter.LookAtFirstRows())) return;
    while (!cancel.Cancelled()) {
      int next = -1;
      {
        std::unique_lock lock(shared.mutex);
        // The cancel comes without a word to this wait: look again now and then.
        shared.wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return !shared.asked.empty() || cancel.Cancelled(); });
        while (next < 0 && !shared.asked.empty()) {
          next = shared.asked.back();
          shared.asked.pop_back();
          const auto& variables = counter.Listing().variables;
          if (next < 0 || next >= static_cast<int>(variables.size()) || variables[static_cast<size_t>(next)].counted) next = -1;
        }
      }
      if (next >= 0 && !publish(counter.CountVariable(next))) return;
    }
  }

  std::shared_ptr<Shared> shared_;
  DatabaseThread thread_;
};

}  // namespace

// ---- the connection and source dialog ----

TImportDatabase::TImportDatabase(std::vector<DatabaseConnection> recent, const DatabaseRequest& start,
                                 const QFont& font, QWidget* parent)
    : QDialog(parent), recent_(std::move(recent)) {
  setObjectName(QStringLiteral("ImportDatabase"));
  setWindowTitle(QStringLiteral("Import from database"));
  setFont(font);

  // At a large font the two parts may be taller than a small screen: they scroll then, while
  // the status line and the buttons stay in sight.
  auto* parts = new QWidget;
  auto* partsLayout = new QVBoxLayout(parts);
  partsLayout->setContentsMargins(0, 0, 0, 0);
  partsLayout->addWidget(BuildConnectionPart());
  partsLayout->addWidget(BuildSourcePart(), 1);
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("ImportDatabaseParts"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidget(parts);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroller, 1);
  ImportStatus = new QLabel(this);
  ImportStatus->setObjectName(QStringLiteral("ImportStatus"));
  ImportStatus->setWordWrap(true);
  QDialogButtonBox* buttons = ui::OkCancelButtons(this);
  OKButton = buttons->button(QDialogButtonBox::Ok);

  layout->addWidget(ImportStatus);
  layout->addWidget(buttons);

  ShowConnection(start.connection);
  PasswordEdit->setText(start.password);
  if (!start.source.table.isEmpty()) {
    AddTableItem(start.source);
    TableList->setCurrentRow(0);
  }
  QueryEdit->setPlainText(start.source.select);
  (start.source.table.isEmpty() && !start.source.select.isEmpty() ? SourceQuery : SourceTable)->setChecked(true);

  // The scroll area asks for less than its parts need; the dialog asks for all of it.
  const QSize partsHint = parts->sizeHint();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  scroller->setMinimumWidth(parts->minimumSizeHint().width() + bar);
  QSize size = sizeHint();
  size.rwidth() = std::max(size.width(), partsHint.width() + bar + layout->contentsMargins().left() + layout->contentsMargins().right());
  size.rheight() += std::max(0, partsHint.height() - scroller->sizeHint().height());
  size = size.expandedTo(QSize(520, 560));
  if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
  resize(size);
  ui::FitOnScreenWhenShown(this);
  UpdateState();
}

QGroupBox* TImportDatabase::BuildConnectionPart() {
  auto* box = new QGroupBox(QStringLiteral("Connection"), this);
  auto* form = new QFormLayout(box);
  const auto edit = [box](const char* name) {
    auto* made = new QLineEdit(box);
    made->setObjectName(QString::fromLatin1(name));
    return made;
  };

  RecentConnections = new QComboBox(box);
  RecentConnections->setObjectName(QStringLiteral("RecentConnections"));
  // A long server and database name must not make the dialog wider than the screen: the closed
  // list shortens it, the open list and the tip show it whole.
  RecentConnections->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  RecentConnections->addItem(QStringLiteral("(a new connection)"));
  qsizetype longest = RecentConnections->itemText(0).size();
  for (const DatabaseConnection& connection : recent_) {
    const QString title = ConnectionTitle(connection);
    RecentConnections->addItem(title);
    RecentConnections->setItemData(RecentConnections->count() - 1, title, Qt::ToolTipRole);
    longest = std::max(longest, title.size());
  }
  const QScreen* shown = screen();
  const int room = shown == nullptr ? 600 : shown->availableGeometry().width() * 6 / 10;
  const int charWidth = std::max(1, RecentConnections->fontMetrics().horizontalAdvance(QLatin1Char('x')));
  RecentConnections->setMinimumContentsLength(static_cast<int>(std::min<qsizetype>(longest + 1, room / charWidth)));
  form->addRow(QStringLiteral("&Recent:"), RecentConnections);

  DriverBox = new QComboBox(box);
  DriverBox->setObjectName(QStringLiteral("DriverBox"));
  DriverBox->addItems({QStringLiteral("SQLite file"), QStringLiteral("PostgreSQL server"), QStringLiteral("ODBC data source")});
  form->addRow(QStringLiteral("&Driver:"), DriverBox);

  ConnectionPages = new QStackedWidget(box);
  ConnectionPages->setObjectName(QStringLiteral("ConnectionPages"));
  auto* sqlitePage = new QWidget(ConnectionPages);
  auto* sqliteRow = new QHBoxLayout(sqlitePage);
  sqliteRow->setContentsMargins(0, 0, 0, 0);
  DatabaseFile = edit("DatabaseFile");
  DatabaseFile->setParent(sqlitePage);
  BrowseFile = new QPushButton(QStringLiteral("&Browse..."), sqlitePage);
  BrowseFile->setObjectName(QStringLiteral("BrowseFile"));
  BrowseFile->setAutoDefault(false);
  sqliteRow->addWidget(new QLabel(QStringLiteral("File:"), sqlitePage));
  sqliteRow->addWidget(DatabaseFile, 1);
  sqliteRow->addWidget(BrowseFile);

  auto* serverPage = new QWidget(ConnectionPages);
  auto* serverForm = new QFormLayout(serverPage);
  serverForm->setContentsMargins(0, 0, 0, 0);
  HostEdit = edit("HostEdit");
  HostEdit->setParent(serverPage);
  PortBox = new QSpinBox(serverPage);
  PortBox->setObjectName(QStringLiteral("PortBox"));
  PortBox->setRange(1, 65535);
  DatabaseEdit = edit("DatabaseEdit");
  DatabaseEdit->setParent(serverPage);
  serverForm->addRow(QStringLiteral("&Host:"), HostEdit);
  serverForm->addRow(QStringLiteral("&Port:"), PortBox);
  serverForm->addRow(QStringLiteral("Data&base:"), DatabaseEdit);

  auto* odbcPage = new QWidget(ConnectionPages);
  auto* odbcForm = new QFormLayout(odbcPage);
  odbcForm->setContentsMargins(0, 0, 0, 0);
  DataSourceEdit = edit("DataSourceEdit");
  DataSourceEdit->setParent(odbcPage);
  odbcForm->addRow(QStringLiteral("Data &source:"), DataSourceEdit);

  ConnectionPages->addWidget(sqlitePage);
  ConnectionPages->addWidget(serverPage);
  ConnectionPages->addWidget(odbcPage);
  form->addRow(ConnectionPages);

  UserEdit = edit("UserEdit");
  form->addRow(QStringLiteral("&User:"), UserEdit);
  PasswordEdit = edit("PasswordEdit");
  PasswordEdit->setEchoMode(QLineEdit::Password);
  // The password is asked for each time and never stored: nothing may remember its text.
  PasswordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
  form->addRow(QStringLiteral("Pass&word:"), PasswordEdit);

  connect(RecentConnections, &QComboBox::currentIndexChanged, this, &TImportDatabase::RecentConnectionsChange);
  connect(DriverBox, &QComboBox::currentIndexChanged, this, &TImportDatabase::DriverBoxChange);
  connect(BrowseFile, &QPushButton::clicked, this, &TImportDatabase::BrowseFileClick);
  for (QLineEdit* field : {DatabaseFile, HostEdit, DatabaseEdit, DataSourceEdit, UserEdit, PasswordEdit}) {
    connect(field, &QLineEdit::textEdited, this, &TImportDatabase::ConnectionEdited);
  }
  connect(PortBox, &QSpinBox::valueChanged, this, &TImportDatabase::ConnectionEdited);
  return box;
}

QGroupBox* TImportDatabase::BuildSourcePart() {
  auto* box = new QGroupBox(QStringLiteral("Cases from"), this);
  auto* grid = new QVBoxLayout(box);
  SourceGroup = new QButtonGroup(box);
  SourceTable = new QRadioButton(QStringLiteral("a &table or view:"), box);
  SourceTable->setObjectName(QStringLiteral("SourceTable"));
  SourceQuery = new QRadioButton(QStringLiteral("a &SELECT statement (run read-only):"), box);
  SourceQuery->setObjectName(QStringLiteral("SourceQuery"));
  SourceGroup->addButton(SourceTable, TableSource);
  SourceGroup->addButton(SourceQuery, QuerySource);

  ListTables = new QPushButton(QStringLiteral("&List tables"), box);
  ListTables->setObjectName(QStringLiteral("ListTables"));
  ListTables->setAutoDefault(false);
  TableList = new QListWidget(box);
  TableList->setObjectName(QStringLiteral("TableList"));
  QueryEdit = new QPlainTextEdit(box);
  QueryEdit->setObjectName(QStringLiteral("QueryEdit"));
  QueryEdit->setTabChangesFocus(true);

  auto* tableRow = new QHBoxLayout;
  tableRow->addWidget(SourceTable, 1);
  tableRow->addWidget(ListTables);
  grid->addLayout(tableRow);
  grid->addWidget(TableList, 1);
  grid->addWidget(SourceQuery);
  grid->addWidget(QueryEdit, 1);

  connect(ListTables, &QPushButton::clicked, this, &TImportDatabase::ListTablesClick);
  connect(SourceGroup, &QButtonGroup::idClicked, this, &TImportDatabase::UpdateState);
  connect(TableList, &QListWidget::currentRowChanged, this, [this] {
    if (TableList->currentRow() >= 0) SourceTable->setChecked(true);
    UpdateState();
  });
  connect(TableList, &QListWidget::itemDoubleClicked, this, [this] {
    if (OKButton->isEnabled()) accept();
  });
  connect(QueryEdit, &QPlainTextEdit::textChanged, this, [this] {
    if (!QueryEdit->toPlainText().trimmed().isEmpty()) SourceQuery->setChecked(true);
    UpdateState();
  });
  return box;
}

void TImportDatabase::ShowConnection(const DatabaseConnection& connection) {
  const QSignalBlocker blockDriver(DriverBox);
  const QSignalBlocker blockPort(PortBox);
  DriverBox->setCurrentIndex(static_cast<int>(connection.driver));
  ConnectionPages->setCurrentIndex(static_cast<int>(connection.driver));
  DatabaseFile->setText(QDir::toNativeSeparators(connection.file));
  HostEdit->setText(connection.host);
  PortBox->setValue(connection.port);
  DatabaseEdit->setText(connection.database);
  DataSourceEdit->setText(connection.dataSource);
  UserEdit->setText(connection.user);
  PasswordEdit->setEnabled(connection.driver != DatabaseDriver::SQLite);
  UserEdit->setEnabled(connection.driver != DatabaseDriver::SQLite);
}

DatabaseConnection TImportDatabase::Connection() const {
  DatabaseConnection connection;
  connection.driver = static_cast<DatabaseDriver>(DriverBox->currentIndex());
  connection.file = QDir::fromNativeSeparators(DatabaseFile->text().trimmed());
  connection.host = HostEdit->text().trimmed();
  connection.port = PortBox->value();
  connection.database = DatabaseEdit->text().trimmed();
  connection.dataSource = DataSourceEdit->text().trimmed();
  if (connection.driver != DatabaseDriver::SQLite) connection.user = UserEdit->text().trimmed();
  return connection;
}

DatabaseRequest TImportDatabase::Request() const {
  DatabaseRequest request;
  request.connection = Connection();
  if (request.connection.driver != DatabaseDriver::SQLite) request.password = PasswordEdit->text();
  if (SourceGroup->checkedId() == QuerySource) {
    request.source.select = QueryEdit->toPlainText();
  } else if (QListWidgetItem* item = TableList->currentItem()) {
    request.source.schema = item->data(SchemaRole).toString();
    request.source.table = item->data(TableRole).toString();
  }
  return request;
}

void TImportDatabase::RecentConnectionsChange(int index) {
  if (index < 1 || index > static_cast<int>(recent_.size())) return;
  ShowConnection(recent_[static_cast<size_t>(index - 1)]);
  PasswordEdit->clear();
  ConnectionEdited();
  // The choice is made: the box goes back to its first entry, so the same one can be chosen again.
  const QSignalBlocker block(RecentConnections);
  RecentConnections->setCurrentIndex(0);
}

void TImportDatabase::DriverBoxChange(int index) {
  DatabaseConnection connection = Connection();
  connection.driver = static_cast<DatabaseDriver>(index);
  ShowConnection(connection);
  ConnectionEdited();
}

void TImportDatabase::BrowseFileClick() {
  const QString fileName = ui::dialogs().openFileName(
      this, {QStringLiteral("SQLite database"), DatabaseFile->text().isEmpty() ? QDir::currentPath() : DatabaseFile->text(),
             SQLiteFilter, QString()});
  if (fileName.isEmpty()) return;
  DatabaseFile->setText(QDir::toNativeSeparators(fileName));
  ConnectionEdited();
}

void TImportDatabase::ConnectionEdited() {
  // Tables listed for another connection mean nothing for this one.
  TableList->clear();
  listedNone_ = false;
  UpdateState();
}

void TImportDatabase::AddTableItem(const DatabaseSource& table) {
  auto* item = new QListWidgetItem(SourceText(table), TableList);
  item->setData(SchemaRole, table.schema);
  item->setData(TableRole, table.table);
}

void TImportDatabase::ListTablesClick() {
  struct Listed {
    DatabaseOutcome outcome;
    std::vector<DatabaseSource> tables;
  };
  const auto listed = std::make_shared<Listed>();
  const DatabaseConnection connection = Connection();
  const QString password = PasswordEdit->text();
  if (!RunDatabaseWork(this, QStringLiteral("Connecting to %1...").arg(DatabaseName(connection)),
                       [listed, connection, password](QueryCancel& cancel) {
                         listed->outcome = ListDatabaseTables(connection, password, listed->tables, cancel);
                       })) {
    return;
  }
  if (listed->outcome.cancelled) return;
  if (!listed->outcome.Ok()) {
    ui::showError(this, ui::qs(ReportDatabaseRefusal(connection, listed->outcome.problem, nullptr)));
    return;
  }
  TableList->clear();
  for (const DatabaseSource& table : listed->tables) AddTableItem(table);
  listedNone_ = listed->tables.empty();
  if (!listed->tables.empty()) {
    SourceTable->setChecked(true);
    TableList->setFocus();
  }
  UpdateState();
}

std::string TImportDatabase::WhyNotReady() const {
  const DatabaseConnection connection = Connection();
  switch (connection.driver) {
    case DatabaseDriver::SQLite:
      if (connection.file.isEmpty()) return "Choose the database file.";
      break;
    case DatabaseDriver::PostgreSQL:
      if (connection.host.isEmpty() || connection.database.isEmpty()) return "Type the server's host and the database.";
      break;
    case DatabaseDriver::Odbc:
      if (connection.dataSource.isEmpty()) return "Type the name of the ODBC data source.";
      break;
  }
  if (SourceGroup->checkedId() == QuerySource) return WhyNotOneSelect(QueryEdit->toPlainText().toStdString());
  if (listedNone_) return "The database lists no tables or views; type a SELECT statement.";
  if (TableList->currentItem() == nullptr) return "List the tables and choose one, or type a SELECT statement.";
  return {};
}

void TImportDatabase::UpdateState() {
  const std::string why = WhyNotReady();
  ImportStatus->setText(ui::qs(why));
  OKButton->setEnabled(why.empty());
}

// ---- waiting for the database ----

bool RunDatabaseWork(QWidget* parent, const QString& label, std::function<void(QueryCancel&)> work) {
  DatabaseThread thread(std::move(work));
  QProgressDialog dialog(label, QString(), 0, 0, parent);
  dialog.setObjectName(QStringLiteral("DatabaseProgress"));
  dialog.setWindowTitle(QStringLiteral("Import from database"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancelButton->setObjectName(QStringLiteral("CancelButton"));
  dialog.setCancelButton(cancelButton);
  // It shows when this function says so, not by its own clock.
  dialog.setMinimumDuration(std::numeric_limits<int>::max());
  dialog.reset();
  dialog.hide();

  QEventLoop loop;
  bool finished = false;
  bool cancelled = false;
  QObject::connect(&thread.Thread(), &QThread::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  // The user asked to stop: the window goes on at once, whatever the driver still waits for.
  QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
    cancelled = true;
    loop.quit();
  });

  const ui::BusyCursor busy;
  thread.Start();
  QTimer::singleShot(QuietMilliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!finished) {
    dialog.show();
    loop.exec();
  }
  if (cancelled) thread.LetGo();
  return !cancelled;
}

// ---- the command ----

bool ImportFromDatabase(ui::QoraHost& host, QWidget* parent) {
  // Asked first, so that a Cancel here throws away no choices made in the dialogs.
  if (!host.saveModifiedDataOK()) return false;
  const std::unique_ptr<QSettings> store = OpenedStore();
  const std::vector<DatabaseConnection> recent = ReadRecentConnections(*store);
  DatabaseRequest request;
  if (!recent.empty()) request.connection = recent.front();
  ImportListing listing;
  for (;;) {
    TImportDatabase dialog(recent, request, host.mainFont(), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    request = dialog.Request();
    struct Listed {
      DatabaseOutcome outcome;
      ImportListing listing;
    };
    const auto listed = std::make_shared<Listed>();
    const bool ended = RunDatabaseWork(parent, QStringLiteral("Listing the columns..."), [listed, request](QueryCancel& cancel) {
      listed->outcome = ListDatabaseSource(request, DefaultDistinctLimit, listed->listing, cancel);
    });
    if (ended && listed->outcome.Ok()) {
      listing = std::move(listed->listing);
      break;
    }
    if (ended && !listed->outcome.cancelled) {
      ui::showError(parent, ui::qs(ReportDatabaseRefusal(request.connection, listed->outcome.problem, host.resultsSink())));
    }
    // Back to the dialog with everything as typed, to mend it or cancel.
  }
  WriteRecentConnections(*store, WithRecentConnection(recent, request.connection));

  ImportChoice choice;
  {
    TImportData choose(listing, host.mainFont(), parent, std::make_unique<DatabaseCounter>(request, listing));
    if (choose.exec() != QDialog::Accepted) return false;
    choice = choose.Choice();
    listing = choose.Listing();
  }

  struct Imported {
    DatabaseOutcome outcome;
    DatabaseImport imported;
  };
  const auto imported = std::make_shared<Imported>();
  if (!RunDatabaseWork(parent, QStringLiteral("Counting the cases in %1...").arg(DatabaseName(request.connection)),
                       [imported, request, listing, choice](QueryCancel& cancel) {
                         imported->outcome = ImportDatabaseSource(request, listing, choice, imported->imported, cancel);
                       })) {
    return false;
  }
  if (imported->outcome.cancelled) return false;
  if (!imported->outcome.Ok()) {
    ui::showError(parent, ui::qs(ReportDatabaseRefusal(request.connection, imported->outcome.problem, host.resultsSink())));
    return false;
  }
  ReportDatabaseImport(request, listing, choice, imported->imported, host.resultsSink());
  InstallImportedTable(host, std::move(imported->imported.table));
  return true;
}

}  // namespace qora
