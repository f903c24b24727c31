#pragma once
// Receives the URLs the program asks the system to open, so no mail program starts.

#include <QObject>
#include <QUrl>

namespace qora::test {

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

}  // namespace qora::test
