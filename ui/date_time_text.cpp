#include "ui/date_time_text.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace qora::ui {

QString DateTimeText() {
  const QLocale locale = QLocale::system();
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QLatin1Char('t'));
  return locale.toString(QDate::currentDate(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(QTime::currentTime(), timeFormat.trimmed());
}

}  // namespace qora::ui
