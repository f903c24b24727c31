#pragma once

#include <QWidget>

class QTextBrowser;

namespace qora {

// The user guide, shown as a document of its own beside the main window. The guide is built
// into the program, so the text always matches the program that shows it.
class TUserGuide : public QWidget {
  Q_OBJECT

 public:
  // Where the guide's text sits among the program's resources.
  static const QString GuideSource;

  explicit TUserGuide(QWidget* parent = nullptr);

  QTextBrowser* browser() const { return GuideBrowser; }

 private:
  void FitToScreen();

  QTextBrowser* GuideBrowser = nullptr;
};

}  // namespace qora
