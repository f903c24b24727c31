#include "mainwindow/about_qora.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace qora {

TAboutQORA::TAboutQORA(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutQORA"));
  setWindowTitle(QStringLiteral("About QORA 3.0"));
  if (parent != nullptr) setFont(parent->font());

  auto* topPanel = new QFrame(this);
  topPanel->setObjectName(QStringLiteral("TopPanel"));
  topPanel->setFrameShape(QFrame::StyledPanel);
  auto* icon = new QLabel(topPanel);
  icon->setObjectName(QStringLiteral("ProgramIcon"));
  const QIcon programIcon =
      QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : QApplication::windowIcon();
  icon->setPixmap(programIcon.pixmap(32, 32));
  auto* version = new QLabel(QStringLiteral("QORA, version 3.0\nLog-linear analysis of contingency tables"), topPanel);
  version->setObjectName(QStringLiteral("VersionLabel"));
  auto* topLayout = new QHBoxLayout(topPanel);
  topLayout->addWidget(icon);
  topLayout->addWidget(version, 1);

  auto* bottomPanel = new QFrame(this);
  bottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  bottomPanel->setFrameShape(QFrame::StyledPanel);
  auto* feedback = new QLabel(
      QStringLiteral("Your feedback, comments, and suggestions\nwill be highly appreciated."), bottomPanel);
  feedback->setObjectName(QStringLiteral("FeedbackLabel"));
  feedback->setAlignment(Qt::AlignCenter);
  emailLabel_ = new QLabel(QStringLiteral("qora-feedback@example.org"), bottomPanel);
  emailLabel_->setObjectName(QStringLiteral("EmailLabel"));
  emailLabel_->setAlignment(Qt::AlignCenter);
  emailLabel_->setCursor(Qt::PointingHandCursor);
  emailLabel_->setToolTip(QStringLiteral("Click here to send mail"));
  QFont linkFont = emailLabel_->font();
  linkFont.setUnderline(true);
  emailLabel_->setFont(linkFont);
  emailLabel_->installEventFilter(this);
  auto* info = new QLabel(
      QStringLiteral("QORA fits log-linear models to multiway tables\nof counts with up to seven factors."),
      bottomPanel);
  info->setObjectName(QStringLiteral("InfoLabel"));
  info->setAlignment(Qt::AlignCenter);
  info->setAutoFillBackground(true);
  auto* bottomLayout = new QVBoxLayout(bottomPanel);
  bottomLayout->addWidget(feedback);
  bottomLayout->addWidget(emailLabel_);
  bottomLayout->addWidget(info);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(topPanel);
  layout->addWidget(bottomPanel);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  move(60, 130);
}

bool TAboutQORA::eventFilter(QObject* watched, QEvent* event) {
  if (watched == emailLabel_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + emailLabel_->text()));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qora
