#pragma once
// File > Import data...: the choose-variables dialog and the command that runs the import.

#include "core/contable.h"
#include "imports/import_source.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace qora {

namespace ui {
class QoraHost;
}

// Counts the distinct values of the variables a listing has not counted yet, each when the
// user looks at it, while the dialog stays in use.
class VariableCounter {
 public:
  virtual ~VariableCounter() = default;
  // Count this variable next.
  virtual void Count(int variable) = 0;
  // Brings `listing` up to what was counted since the last call; true when anything was.
  virtual bool Update(ImportListing& listing) = 0;
  // Why the counting stopped, or empty.
  virtual std::string Problem() const = 0;
};

// The variables of a listed file, one row each, read from the listing on demand.
class ImportVariableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // `asked`, when given, says of each variable not counted yet whether it is being counted.
  explicit ImportVariableModel(const ImportListing& listing, const std::vector<bool>* asked = nullptr,
                               QObject* parent = nullptr)
      : QAbstractTableModel(parent), listing_(listing), asked_(asked) {}

  // Every row again, after counts came in.
  void Refresh();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const ImportListing& listing_;
  const std::vector<bool>* asked_;
};

// Lists every variable of a file and lets the user pick the factors, in order, and a weight.
// With a counter, variables not counted yet are counted as the user selects them.
class TImportData : public QDialog {
  Q_OBJECT

 public:
  TImportData(ImportListing listing, const QFont& font, QWidget* parent = nullptr,
              std::unique_ptr<VariableCounter> counter = nullptr);
  ~TImportData() override;

  ImportChoice Choice() const;
  // The listing with what was counted while the dialog was open.
  const ImportListing& Listing() const { return listing_; }

 private:
  void AddFactorClick();
  void RemoveFactorClick();
  void MoveFactor(int step);
  void UpdateState();
  void AskCounts();
  void TakeCounts();
  void FillWeightBox();
  QString SummaryText() const;

  ImportListing listing_;
  std::unique_ptr<VariableCounter> counter_;
  std::vector<bool> asked_;
  QLabel* ImportSummary = nullptr;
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
