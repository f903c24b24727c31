#include "mainwindow/user_guide.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace qora {

const QString TUserGuide::GuideSource = QStringLiteral("qrc:/guide/user-guide.md");

TUserGuide::TUserGuide(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("UserGuide"));
  setWindowTitle(QStringLiteral("QORA user guide"));
  setAttribute(Qt::WA_DeleteOnClose);
  if (parent != nullptr) setFont(parent->font());

  GuideBrowser = new QTextBrowser(this);
  GuideBrowser->setObjectName(QStringLiteral("GuideBrowser"));
  // Links to the references leave the program; links within the guide stay in it.
  GuideBrowser->setOpenExternalLinks(true);
  GuideBrowser->setSource(QUrl(GuideSource), QTextDocument::MarkdownResource);

  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GuideBrowser, 1);
  layout->addWidget(close, 0, Qt::AlignRight);
  FitToScreen();
}

// About 100 characters by 45 lines of the window's font, as much of it as the screen holds.
void TUserGuide::FitToScreen() {
  const QFontMetrics metrics(font());
  const QSize wanted(metrics.averageCharWidth() * 100, metrics.lineSpacing() * 45);
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QApplication::primaryScreen();
  if (screen == nullptr) {
    resize(wanted);
    return;
  }
  const QRect available = screen->availableGeometry();
  resize(wanted.boundedTo(available.size() * 9 / 10));
  move(available.topLeft() + QPoint((available.width() - width()) / 2, (available.height() - height()) / 2));
}

}  // namespace qora
