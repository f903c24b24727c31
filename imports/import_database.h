#pragma once
// File > Import from database...: the connection and source dialog, the progress dialog that
// can cancel a query, and the command that runs the import.

#include "imports/database_source.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace qora {

namespace ui {
class QoraHost;
}

// Asks for a connection (a recent one, or a driver and its fields, with the password) and the
// source: a table or view the database lists, or a SELECT typed by the user.
class TImportDatabase : public QDialog {
  Q_OBJECT

 public:
  TImportDatabase(std::vector<DatabaseConnection> recent, const DatabaseRequest& start, const QFont& font,
                  QWidget* parent = nullptr);

  DatabaseRequest Request() const;

 private:
  QGroupBox* BuildConnectionPart();
  QGroupBox* BuildSourcePart();
  void ShowConnection(const DatabaseConnection& connection);
  DatabaseConnection Connection() const;
  void RecentConnectionsChange(int index);
  void DriverBoxChange(int index);
  void BrowseFileClick();
  void ConnectionEdited();
  void AddTableItem(const DatabaseSource& table);
  void ListTablesClick();
  void UpdateState();
  std::string WhyNotReady() const;

  // Where a listed table's item keeps its schema and name: its text joins them.
  static constexpr int SchemaRole = Qt::UserRole;
  static constexpr int TableRole = Qt::UserRole + 1;

  std::vector<DatabaseConnection> recent_;
  bool listedNone_ = false;  // the database was asked, and listed no tables
  QComboBox* RecentConnections = nullptr;
  QComboBox* DriverBox = nullptr;
  QStackedWidget* ConnectionPages = nullptr;
  QLineEdit* DatabaseFile = nullptr;
  QPushButton* BrowseFile = nullptr;
  QLineEdit* HostEdit = nullptr;
  QSpinBox* PortBox = nullptr;
  QLineEdit* DatabaseEdit = nullptr;
  QLineEdit* DataSourceEdit = nullptr;
  QLineEdit* UserEdit = nullptr;
  QLineEdit* PasswordEdit = nullptr;
  QPushButton* ListTables = nullptr;
  QButtonGroup* SourceGroup = nullptr;
  QRadioButton* SourceTable = nullptr;
  QRadioButton* SourceQuery = nullptr;
  QListWidget* TableList = nullptr;
  QPlainTextEdit* QueryEdit = nullptr;
  QLabel* ImportStatus = nullptr;
  QPushButton* OKButton = nullptr;
};

// Runs `work` on a thread of its own and returns when it has ended: true. Input to the windows
// is held back meanwhile; after a moment a progress dialog shows `label`, and its Cancel button
// cancels the work and returns at once: false. The thread may then go on a while, so `work`
// must own everything it uses.
bool RunDatabaseWork(QWidget* parent, const QString& label, std::function<void(QueryCancel&)> work);

// Offers to save the table being replaced, asks for the connection and source, lists the
// source's variables, lets the user choose and builds the new table. True when the current
// table was replaced.
bool ImportFromDatabase(ui::QoraHost& host, QWidget* parent);

}  // namespace qora
