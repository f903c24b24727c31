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
  void ListTablesClick();
  void UpdateState();
  std::string WhyNotReady() const;

  std::vector<DatabaseConnection> recent_;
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

// Runs `work` on a thread of its own and returns when it has ended. Input to the windows is
// held back meanwhile; after a moment a progress dialog shows `label`, refreshed by `progress`
// when given, and its Cancel button cancels through `cancel`.
void RunDatabaseWork(QWidget* parent, const QString& label, QueryCancel& cancel, const std::function<void()>& work,
                     const std::function<QString()>& progress = {});

// Asks for the connection and source, lists the source's variables, lets the user choose,
// offers to save the table being replaced and builds the new one. True when the current table
// was replaced.
bool ImportFromDatabase(ui::QoraHost& host, QWidget* parent);

}  // namespace qora
