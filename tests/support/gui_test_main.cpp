// Entry point of every GUI test executable: the offscreen platform and throw-away settings
// and runtime folders are in place before the QApplication exists. An executable built with
// QORA_TEST_SCREEN_CONFIG runs on the offscreen screen that file describes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

int main(int argc, char* argv[]) {
#ifdef QORA_TEST_SCREEN_CONFIG
  const std::string platform = std::string("offscreen:configfile=") + QORA_TEST_SCREEN_CONFIG;
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
#else
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  QTemporaryDir configHome;
  QTemporaryDir runtimeDir;
  setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
  setenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit().constData(), 1);
  QLocale::setDefault(QLocale::c());

  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
