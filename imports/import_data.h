#pragma once
// File > Import data...: the choose-variables dialog and the command that runs the import.

#include "core/contable.h"
#include "imports/import_source.h"

#include <QAbstractTableModel>
#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace qora {

namespace ui {
class QoraHost;
}

// The variables of a listed file, one row each, read from the listing on demand.
class ImportVariableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ImportVariableModel(const ImportListing& listing, QObject* parent = nullptr)
      : QAbstractTableModel(parent), listing_(listing) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const ImportListing& listing_;
};

// Lists every variable of a file and lets the user pick the factors, in order, and a weight.
class TImportData : public QDialog {
  Q_OBJECT

 public:
  TImportData(const ImportListing& listing, const QFont& font, QWidget* parent = nullptr);

  ImportChoice Choice() const;

 private:
  void AddFactorClick();
  void RemoveFactorClick();
  void MoveFactor(int step);
  void UpdateState();

  const ImportListing& listing_;
  ImportVariableModel* model_ = nullptr;
  QTableView* VariableGrid = nullptr;
  QListWidget* FactorList = nullptr;
  QComboBox* WeightBox = nullptr;
  QLabel* ImportStatus = nullptr;
  QPushButton* AddFactor = nullptr;
  QPushButton* RemoveFactor = nullptr;
  QPushButton* FactorUp = nullptr;
  QPushButton* FactorDown = nullptr;
  QPushButton* OKButton = nullptr;
};

// Asks for a file, lists its variables, lets the user choose, offers to save the table being
// replaced and builds the new one. True when the current table was replaced.
bool ImportDataFile(ui::QoraHost& host, QWidget* parent);

// Makes an imported table the current one: marked changed, without a file name, shown.
void InstallImportedTable(ui::QoraHost& host, TConTableRec table);

}  // namespace qora
