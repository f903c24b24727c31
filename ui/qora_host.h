#pragma once
// What the analysis windows and table dialogs need from the main window. The main window
// implements it; tests use a small fake, so every window can be tested on its own.

#include "core/contable.h"
#include "core/settings.h"

#include <QByteArray>
#include <QFont>
#include <QString>

namespace qora::ui {

class QoraHost {
 public:
  virtual ~QoraHost() = default;

  // The one current table with its three change flags.
  virtual TCurrentTable& current() = 0;
  // The settings every analysis reads whenever it computes; the options dialog, which any
  // window may open, changes them in place.
  virtual const TQoraSettings& settings() const = 0;
  virtual TQoraSettings& settings() = 0;
  // Appends one whole line at the end of the results window.
  virtual void addResultsLine(const QString& line) = 0;
  // Keeps a picture beside the results and appends the line that marks its place; a host
  // without a results window keeps none.
  virtual void addResultsPicture(const QString& /*title*/, const QByteArray& /*png*/, const QByteArray& /*svg*/) {}
  // The main window's font, given to windows and dialogs when they are created.
  virtual QFont mainFont() const = 0;
  // Offers to save a modified table; false means the user cancelled.
  virtual bool saveModifiedDataOK() = 0;
  // Redraws the main window for a replaced or changed current table.
  virtual void showConTable() = 0;
  // The current table's file name (the save dialog's name); empty when there is none.
  virtual QString tableFileName() const = 0;
  virtual void setTableFileName(const QString& fileName) = 0;

  // A results sink for logic that writes lines (returns false, like AddResultsLine).
  ResultsSink resultsSink() {
    return [this](const std::string& line) {
      addResultsLine(QString::fromStdString(line));
      return false;
    };
  }
};

}  // namespace qora::ui
