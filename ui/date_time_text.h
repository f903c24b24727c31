#pragma once
// The one form of "now" every window writes: the system's short date and long time.

#include <QString>

namespace qora::ui {

// The system's short date and long time, without the time zone that Qt's long time format
// adds, so that the results header and every save line read alike ("12/14/18 10:30:00").
QString DateTimeText();

}  // namespace qora::ui
