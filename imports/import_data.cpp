#include "imports/import_data.h"

#include "imports/data_import.h"
#include "ui/busy_cursor.h"
#include "ui/dialog_buttons.h"
#include "ui/dialogs.h"
#include "ui/qora_host.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qora {

namespace {

enum Column { NameColumn, LabelColumn, TypeColumn, DistinctColumn, ValueLabelsColumn, NoteColumn, ColumnCount };

// How often the dialog takes in what its counter has counted.
constexpr int CountsTickMilliseconds = 100;

const QString FileFilter = QStringLiteral(
    "Data files (*.sav *.zsav *.por *.dta *.sas7bdat *.xpt *.csv);;SPSS files (*.sav *.zsav *.por);;"
    "Stata files (*.dta);;SAS files (*.sas7bdat *.xpt);;CSV files (*.csv);;All files (*)");

using ui::BusyCursor;

// Shows how far a read has come, once it takes a while, with a Cancel button that stops it.
class ReadProgress {
 public:
  ReadProgress(QWidget* parent, const QString& text)
      : dialog_(text, QStringLiteral("Cancel"), 0, Steps, parent) {
    dialog_.setObjectName(QStringLiteral("ImportProgress"));
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(500);
    dialog_.setAutoReset(false);
  }

  ImportProgress Callback() {
    return [this](double fraction) {
      const int step = static_cast<int>(fraction * Steps);
      // The readers report often; only a visible step is worth the repaint.
      if (step != shown_) {
        shown_ = step;
        dialog_.setValue(step);
      }
      return !dialog_.wasCanceled();
    };
  }

 private:
  static constexpr int Steps = 1000;
  QProgressDialog dialog_;
  int shown_ = -1;
};

}  // namespace

// ---- the variable grid's model ----

int ImportVariableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(listing_.variables.size());
}

int ImportVariableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ImportVariableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ImportVariable& variable = listing_.variables[static_cast<size_t>(index.row())];
  if (role == Qt::TextAlignmentRole && index.column() == DistinctColumn) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case NameColumn: return ui::qs(variable.name);
    case LabelColumn: return ui::qs(variable.label);
    case TypeColumn: return variable.type == ImportValueType::String ? QStringLiteral("text") : QStringLiteral("numeric");
    case DistinctColumn:
      if (!variable.counted) {
        const bool asked = asked_ != nullptr && static_cast<size_t>(index.row()) < asked_->size() && (*asked_)[static_cast<size_t>(index.row())];
        if (asked) return QStringLiteral("counting...");
        return role == Qt::ToolTipRole ? QStringLiteral("counted when the variable is selected") : QString();
      }
      return variable.overLimit ? QStringLiteral("> %1").arg(listing_.distinctLimit) : QString::number(variable.distinctValues);
    case ValueLabelsColumn: return variable.hasValueLabels ? QStringLiteral("yes") : QStringLiteral("no");
    case NoteColumn: {
      const std::string why = WhyNotFactor(variable, listing_.distinctLimit);
      return why.empty() ? QString() : QStringLiteral("can't be a factor: ") + ui::qs(why);
    }
    default: return {};
  }
}

void ImportVariableModel::Refresh() {
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

QVariant ImportVariableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  static const std::array<const char*, ColumnCount> titles = {"Name", "Label", "Type", "Distinct values", "Value labels",
                                                               "Note"};
  return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[static_cast<size_t>(section)]) : QVariant();
}

Qt::ItemFlags ImportVariableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const ImportVariable& variable = listing_.variables[static_cast<size_t>(index.row())];
  // A variable that can't be a factor is shown, greyed, with the reason in its note.
  return WhyNotFactor(variable, listing_.distinctLimit).empty() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                                : Qt::NoItemFlags;
}

// ---- the dialog ----

TImportData::TImportData(ImportListing listing, const QFont& font, QWidget* parent,
                         std::unique_ptr<VariableCounter> counter)
    : QDialog(parent), listing_(std::move(listing)), counter_(std::move(counter)), asked_(listing_.variables.size(), false) {
  setObjectName(QStringLiteral("ImportData"));
  setWindowTitle(QStringLiteral("Import data"));
  setFont(font);

  ImportSummary = new QLabel(SummaryText(), this);
  ImportSummary->setObjectName(QStringLiteral("ImportSummary"));
  ImportSummary->setWordWrap(true);

  model_ = new ImportVariableModel(listing_, &asked_, this);
  VariableGrid = new QTableView(this);
  VariableGrid->setObjectName(QStringLiteral("VariableGrid"));
  VariableGrid->setModel(model_);
  VariableGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  VariableGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VariableGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  VariableGrid->verticalHeader()->hide();
  VariableGrid->horizontalHeader()->setStretchLastSection(true);
  VariableGrid->resizeColumnsToContents();
  connect(VariableGrid, &QAbstractItemView::doubleClicked, this, [this] { AddFactorClick(); });

  const auto button = [this](const char* name, const QString& caption) {
    auto* made = new QPushButton(caption, this);
    made->setObjectName(QString::fromLatin1(name));
    made->setAutoDefault(false);
    return made;
  };
  AddFactor = button("AddFactor", QStringLiteral("&Add as factor"));
  RemoveFactor = button("RemoveFactor", QStringLiteral("&Remove"));
  FactorUp = button("FactorUp", QStringLiteral("&Up"));
  FactorDown = button("FactorDown", QStringLiteral("&Down"));
  connect(AddFactor, &QPushButton::clicked, this, &TImportData::AddFactorClick);
  connect(RemoveFactor, &QPushButton::clicked, this, &TImportData::RemoveFactorClick);
  connect(FactorUp, &QPushButton::clicked, this, [this] { MoveFactor(-1); });
  connect(FactorDown, &QPushButton::clicked, this, [this] { MoveFactor(1); });

  FactorList = new QListWidget(this);
  FactorList->setObjectName(QStringLiteral("FactorList"));
  connect(FactorList, &QListWidget::currentRowChanged, this, &TImportData::UpdateState);

  WeightBox = new QComboBox(this);
  WeightBox->setObjectName(QStringLiteral("WeightBox"));
  FillWeightBox();
  if (listing_.fileWeight) WeightBox->setCurrentIndex(std::max(WeightBox->findData(*listing_.fileWeight), 0));
  connect(WeightBox, &QComboBox::currentIndexChanged, this, [this] {
    AskCounts();
    UpdateState();
  });

  ImportStatus = new QLabel(this);
  ImportStatus->setObjectName(QStringLiteral("ImportStatus"));
  ImportStatus->setWordWrap(true);

  QDialogButtonBox* buttons = ui::OkCancelButtons(this);
  OKButton = buttons->button(QDialogButtonBox::Ok);

  auto* chosen = new QGridLayout;
  chosen->addWidget(new QLabel(QStringLiteral("Factors, in order:"), this), 0, 0, 1, 2);
  chosen->addWidget(FactorList, 1, 0, 4, 1);
  chosen->addWidget(AddFactor, 1, 1);
  chosen->addWidget(RemoveFactor, 2, 1);
  chosen->addWidget(FactorUp, 3, 1);
  chosen->addWidget(FactorDown, 4, 1);
  chosen->addWidget(new QLabel(QStringLiteral("Weight (frequency) variable:"), this), 5, 0, 1, 2);
  chosen->addWidget(WeightBox, 6, 0, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ImportSummary);
  layout->addWidget(VariableGrid, 3);
  layout->addLayout(chosen, 2);
  layout->addWidget(ImportStatus);
  layout->addWidget(buttons);

  // As wide as the grid's columns want, within the screen.
  const int wanted = VariableGrid->horizontalHeader()->length() + 2 * VariableGrid->frameWidth() + 40;
  QSize size(std::max(wanted, 560), 560);
  if (const QScreen* shown = screen()) size = size.boundedTo(shown->availableGeometry().size() * 9 / 10);
  resize(size);

  if (counter_) {
    // A variable is counted when the user looks at it: selects it, adds it or weighs by it.
    connect(VariableGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TImportData::AskCounts);
    auto* tick = new QTimer(this);
    tick->setInterval(CountsTickMilliseconds);
    connect(tick, &QTimer::timeout, this, &TImportData::TakeCounts);
    tick->start();
  }
  UpdateState();
}

// The counter goes with the dialog: what it still counts is cancelled.
TImportData::~TImportData() = default;

QString TImportData::SummaryText() const {
  const QString source = QDir::toNativeSeparators(ui::qs(listing_.fileName));
  if (listing_.cases < 0) {
    return QStringLiteral("%1: %2 variables, each counted when it is selected").arg(source).arg(listing_.variables.size());
  }
  return QStringLiteral("%1: %2 cases, %3 variables").arg(source).arg(listing_.cases).arg(listing_.variables.size());
}

void TImportData::FillWeightBox() {
  const QVariant chosen = WeightBox->count() > 0 ? WeightBox->currentData() : QVariant(-1);
  const QSignalBlocker block(WeightBox);
  WeightBox->clear();
  WeightBox->addItem(QStringLiteral("(none: each case counts 1)"), -1);
  for (size_t v = 0; v < listing_.variables.size(); ++v) {
    if (WhyNotWeight(listing_.variables[v]).empty()) WeightBox->addItem(ui::qs(listing_.variables[v].name), static_cast<int>(v));
  }
  WeightBox->setCurrentIndex(std::max(WeightBox->findData(chosen), 0));
}

void TImportData::AskCounts() {
  if (!counter_) return;
  std::vector<int> looked;
  for (const QModelIndex& index : VariableGrid->selectionModel()->selectedRows()) looked.push_back(index.row());
  if (const int weight = WeightBox->currentData().toInt(); weight >= 0) looked.push_back(weight);
  bool asked = false;
  for (const int v : looked) {
    const auto slot = static_cast<size_t>(v);
    if (slot >= listing_.variables.size() || listing_.variables[slot].counted || asked_[slot]) continue;
    asked_[slot] = true;
    counter_->Count(v);
    asked = true;
  }
  if (asked) model_->Refresh();
}

void TImportData::TakeCounts() {
  const bool changed = counter_->Update(listing_);
  if (changed) {
    model_->Refresh();
    FillWeightBox();
    ImportSummary->setText(SummaryText());
  }
  if (changed || !counter_->Problem().empty()) UpdateState();
}

ImportChoice TImportData::Choice() const {
  ImportChoice choice;
  for (int row = 0; row < FactorList->count(); ++row) choice.factors.push_back(FactorList->item(row)->data(Qt::UserRole).toInt());
  if (const int weight = WeightBox->currentData().toInt(); weight >= 0) choice.weight = weight;
  return choice;
}

void TImportData::AddFactorClick() {
  QModelIndexList rows = VariableGrid->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  const ImportChoice choice = Choice();
  for (const QModelIndex& index : rows) {
    const int v = index.row();
    if (FactorList->count() >= MaxImportFactors) break;
    if (std::find(choice.factors.begin(), choice.factors.end(), v) != choice.factors.end()) continue;
    if (!WhyNotFactor(listing_.variables[static_cast<size_t>(v)], listing_.distinctLimit).empty()) continue;
    auto* item = new QListWidgetItem(ui::qs(listing_.variables[static_cast<size_t>(v)].name), FactorList);
    item->setData(Qt::UserRole, v);
  }
  VariableGrid->clearSelection();
  UpdateState();
}

void TImportData::RemoveFactorClick() {
  delete FactorList->takeItem(FactorList->currentRow());
  UpdateState();
}

void TImportData::MoveFactor(int step) {
  const int row = FactorList->currentRow();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= FactorList->count()) return;
  QListWidgetItem* item = FactorList->takeItem(row);
  FactorList->insertItem(to, item);
  FactorList->setCurrentRow(to);
}

void TImportData::UpdateState() {
  std::string why = WhyNotImportable(listing_, Choice());
  if (counter_ && !counter_->Problem().empty()) why = "The distinct values could not be counted: " + counter_->Problem();
  ImportStatus->setText(ui::qs(why));
  OKButton->setEnabled(why.empty());
  const int row = FactorList->currentRow();
  RemoveFactor->setEnabled(row >= 0);
  FactorUp->setEnabled(row > 0);
  FactorDown->setEnabled(row >= 0 && row + 1 < FactorList->count());
  AddFactor->setEnabled(FactorList->count() < MaxImportFactors);
}

// ---- the command ----

bool ImportDataFile(ui::QoraHost& host, QWidget* parent) {
  const QString fileName = ui::dialogs().openFileName(
      parent, {QStringLiteral("Import data"), QDir::currentPath(), FileFilter, QString()});
  if (fileName.isEmpty()) return false;
  ImportListing listing;
  FileOutcome outcome;
  {
    BusyCursor busy;
    ReadProgress progress(parent, QStringLiteral("Reading %1...").arg(QFileInfo(fileName).fileName()));
    outcome = ListImportVariables(ui::ss(fileName), DefaultDistinctLimit, listing, host.resultsSink(), progress.Callback());
  }
  if (!outcome.ok) {
    if (!outcome.message.empty()) ui::showError(parent, ui::qs(outcome.message));
    return false;
  }
  TImportData dialog(listing, host.mainFont(), parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (!host.saveModifiedDataOK()) return false;
  TConTableRec table;
  {
    BusyCursor busy;
    ReadProgress progress(parent, QStringLiteral("Importing %1...").arg(QFileInfo(fileName).fileName()));
    outcome = ImportChosenVariables(listing, dialog.Choice(), table, host.resultsSink(), progress.Callback());
  }
  if (!outcome.ok) {
    if (!outcome.message.empty()) ui::showError(parent, ui::qs(outcome.message));
    return false;
  }
  InstallImportedTable(host, std::move(table));
  return true;
}

void InstallImportedTable(ui::QoraHost& host, TConTableRec table) {
  TCurrentTable& current = host.current();
  current.ConTable = std::move(table);
  // The imported table lives in no file of the program's own yet: a save asks for a name.
  host.setTableFileName(QString());
  current.MarkChanged();
  host.showConTable();
}

}  // namespace qora
