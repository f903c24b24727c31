#pragma once
// A stand-in for the main window: a current table, settings, and the results lines collected.

#include "ui/qora_host.h"

#include <QApplication>
#include <QStringList>

#include <vector>

namespace qora::test {

class FakeHost : public ui::QoraHost {
 public:
  TCurrentTable table;
  TQoraSettings config;
  QStringList results;
  struct Picture {
    QString title;
    QByteArray png;
    QByteArray svg;
  };
  std::vector<Picture> pictures;
  QString fileName;
  bool saveAnswer = true;  // what saveModifiedDataOK returns
  int saveOffers = 0;
  int redraws = 0;

  TCurrentTable& current() override { return table; }
  const TQoraSettings& settings() const override { return config; }
  TQoraSettings& settings() override { return config; }
  void addResultsLine(const QString& line) override { results << line; }
  void addResultsPicture(const QString& title, const QByteArray& png, const QByteArray& svg) override {
    pictures.push_back({title, png, svg});
  }
  QFont mainFont() const override { return QApplication::font(); }
  bool saveModifiedDataOK() override {
    ++saveOffers;
    return saveAnswer;
  }
  void showConTable() override { ++redraws; }
  QString tableFileName() const override { return fileName; }
  void setTableFileName(const QString& name) override { fileName = name; }
};

}  // namespace qora::test
