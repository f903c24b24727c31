#include "mainwindow/qora_main.h"

#include <gtest/gtest.h>

#include "tests/support/gui_test.h"

namespace qora {
namespace {

TEST(MainWindowTest, StartsWithCaptionAndCloses) {
  TQORAMain window;
  window.show();
  EXPECT_EQ(window.objectName(), QStringLiteral("QORAMain"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("QORA4 - "));
  EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace qora
